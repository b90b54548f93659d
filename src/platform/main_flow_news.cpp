// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/main_flow_news.h"

#include <algorithm>
#include <utility>

namespace varno {

namespace {

// The main flow rests from its flush before a wait to the wait's end, also
// when the wait ends by a throw.
class Resting {
 public:
  explicit Resting(MainFlowNews::Machine& machine) : machine_(machine) { machine_.Rest(); }
  ~Resting() { machine_.Resume(); }
  Resting(const Resting&) = delete;
  Resting& operator=(const Resting&) = delete;

 private:
  MainFlowNews::Machine& machine_;
};

}  // namespace

// --- Keyboard -------------------------------------------------------------

void MainFlowNews::PushKey(KeyCode code) {
  {
    Lock lock(mutex_);
    keys_.push_back(code);
  }
  cv_.notify_all();
}

void MainFlowNews::PushKeys(const std::vector<KeyCode>& codes) {
  {
    Lock lock(mutex_);
    keys_.insert(keys_.end(), codes.begin(), codes.end());
  }
  cv_.notify_all();
}

bool MainFlowNews::KeyWaiting() {
  RunHangupHookIfAsked();
  Lock lock(mutex_);
  if (powered_off_) throw PoweredOff{};
  return !keys_.empty();
}

void MainFlowNews::PowerOff() {
  {
    Lock lock(mutex_);
    powered_off_ = true;
  }
  cv_.notify_all();
}

bool MainFlowNews::HangupDue() const { return hangup_ && !hangup_hook_running_ && hangup_hook_; }

bool MainFlowNews::KeyWaitEnds() const { return !keys_.empty() || powered_off_ || HangupDue(); }

void MainFlowNews::RunHangupHookIfAsked() {
  std::function<void()> hook;
  {
    Lock lock(mutex_);
    if (!HangupDue()) return;
    hangup_hook_running_ = true;
    hook = hangup_hook_;
  }
  hook();
}

KeyCode MainFlowNews::ReadKey() {
  RunHangupHookIfAsked();
  {
    // Keys typed ahead are taken without a picture between them: the
    // screen is shown once the queue is empty and the program waits.
    Lock lock(mutex_);
    if (!keys_.empty()) {
      const KeyCode key = keys_.front();
      keys_.pop_front();
      return key;
    }
  }
  Resting resting(machine_);
  Lock lock(mutex_);
  while (keys_.empty()) {
    waiting_for_key_ = true;
    cv_.notify_all();
    while (!KeyWaitEnds()) cv_.wait(lock.native());
    waiting_for_key_ = false;
    if (powered_off_) throw PoweredOff{};
    if (keys_.empty()) {
      lock.Release();
      machine_.Resume();
      RunHangupHookIfAsked();
      lock.Reacquire();
    }
  }
  const KeyCode key = keys_.front();
  keys_.pop_front();
  return key;
}

void MainFlowNews::SetSleeping(bool sleeping) {
  Lock lock(mutex_);
  sleeping_ = sleeping;
}

void MainFlowNews::Sleep(uint32_t ms) {
  RunHangupHookIfAsked();
  Resting resting(machine_);
  {
    Lock lock(mutex_);
    if (powered_off_) throw PoweredOff{};
    if (!keys_.empty()) return;
    sleeping_ = true;
  }
  cv_.notify_all();
  struct Awake {  // also when a hang-up unwinds out of the sleep
    MainFlowNews& news;
    ~Awake() { news.SetSleeping(false); }
  } awake{*this};
  machine_.HostSleep(ms);
  {
    Lock lock(mutex_);
    if (powered_off_) throw PoweredOff{};
  }
  machine_.Resume();
  RunHangupHookIfAsked();
}

void MainFlowNews::WaitForKeyUntil(std::chrono::steady_clock::time_point deadline) {
  Lock lock(mutex_);
  while (!KeyWaitEnds())
    if (cv_.wait_until(lock.native(), deadline) == std::cv_status::timeout) break;
}

void MainFlowNews::RequestHangup() {
  {
    Lock lock(mutex_);
    hangup_ = true;
  }
  cv_.notify_all();
}

void MainFlowNews::SetHangupHook(std::function<void()> hook) {
  Lock lock(mutex_);
  hangup_hook_ = std::move(hook);
}

// --- The radio and the devices ----------------------------------------------

void MainFlowNews::PostRadioFrequency(uint64_t hz) {
  {
    Lock lock(mutex_);
    if (hz == radio_hz_) return;
    radio_hz_ = hz;
    if (hz >= radio_quiet_low_ && hz < radio_quiet_high_) return;
    radio_news_ = true;
  }
  cv_.notify_all();
}

uint64_t MainFlowNews::RadioFrequency() const {
  Lock lock(mutex_);
  return radio_hz_;
}

std::optional<RadioMove> MainFlowNews::TakeRadioMove() {
  Lock lock(mutex_);
  if (radio_hz_ == radio_hz_seen_) return std::nullopt;
  return RadioMove{std::exchange(radio_hz_seen_, radio_hz_), radio_hz_};
}

void MainFlowNews::SetRadioQuietSpan(uint64_t low_hz, uint64_t high_hz) {
  Lock lock(mutex_);
  radio_quiet_low_ = low_hz;
  radio_quiet_high_ = high_hz;
  // Posted between the take and now, into the span before this one.
  if (radio_hz_ != radio_hz_seen_ && (radio_hz_ < low_hz || radio_hz_ >= high_hz)) radio_news_ = true;
}

void MainFlowNews::PostRadioFault(std::string fault) {
  {
    Lock lock(mutex_);
    radio_fault_ = std::move(fault);
    radio_news_ = true;
  }
  cv_.notify_all();
}

std::string MainFlowNews::TakeRadioFault() {
  Lock lock(mutex_);
  return std::exchange(radio_fault_, std::string());
}

void MainFlowNews::PostDeviceFault(std::string fault) {
  {
    Lock lock(mutex_);
    device_fault_ = std::move(fault);
  }
  cv_.notify_all();
}

std::string MainFlowNews::TakeDeviceFault() {
  Lock lock(mutex_);
  return std::exchange(device_fault_, std::string());
}

void MainFlowNews::PostPaddleBreakIn() {
  {
    Lock lock(mutex_);
    paddle_break_in_ = true;
  }
  cv_.notify_all();
}

bool MainFlowNews::TakePaddleBreakIn() {
  Lock lock(mutex_);
  return std::exchange(paddle_break_in_, false);
}

void MainFlowNews::SideWorkQueued() {
  Lock lock(mutex_);
  ++side_work_;
}

void MainFlowNews::SideWorkDone(int jobs, bool news) {
  {
    Lock lock(mutex_);
    side_work_ -= jobs;
    side_news_ = side_news_ || news;
  }
  cv_.notify_all();
}

bool MainFlowNews::TakeSideNews() {
  Lock lock(mutex_);
  return std::exchange(side_news_, false);
}

void MainFlowNews::TellLineFault() {
  // Under the lock, so a wait between its look at the line and its sleep
  // cannot miss the wake-up.
  { Lock lock(mutex_); }
  cv_.notify_all();
}

// --- The key wait with news ------------------------------------------------

bool MainFlowNews::NewsLocked() const {
  return radio_news_ || !device_fault_.empty() || paddle_break_in_ || side_news_ ||
         machine_.LineFaultLatched();
}

// The clock is read with the lock let go: a clock may take locks of its own
// that are held while the keyboard is asked.
bool MainFlowNews::ClockMovedLocked() const { return minute_wake_ns_ != 0 && clock_moved_; }

void MainFlowNews::WakeAt(int64_t program_ns) {
  Lock lock(mutex_);
  minute_wake_ns_ = program_ns;
}

void MainFlowNews::ClockMoved() {
  {
    Lock lock(mutex_);
    clock_moved_ = true;
  }
  cv_.notify_all();
}

bool MainFlowNews::WaitKeyOrNews() {
  RunHangupHookIfAsked();
  {
    Lock lock(mutex_);
    if (powered_off_) throw PoweredOff{};
    if (!keys_.empty()) return true;
  }
  Resting resting(machine_);
  Lock lock(mutex_);
  for (;;) {
    if (!keys_.empty()) return true;
    // News that came while the program waited elsewhere is for this wait.
    if (NewsLocked()) {
      radio_news_ = false;
      return false;
    }
    int64_t until_minute_ns = 0;  // how long the wait may sleep; 0: until woken
    if (minute_wake_ns_ != 0) {
      const int64_t wake = minute_wake_ns_;
      clock_moved_ = false;
      lock.Release();
      const int64_t now = machine_.ProgramNanoseconds();
      lock.Reacquire();
      if (!keys_.empty()) return true;
      if (now >= wake) {
        minute_wake_ns_ = 0;
        return false;
      }
      if (clock_moved_) continue;
      until_minute_ns = wake - now;
    }
    waiting_for_key_ = true;
    waiting_for_news_ = true;
    cv_.notify_all();
    // A line fault latched in a tick is told by the timer thread once the
    // tick is over (TellLineFault), under this lock, so no wake-up is missed
    // and an idle wait costs none of its own; the clock's next minute, when
    // asked for, ends the sleep (a clock set by hand wakes it at once).
    if (until_minute_ns > 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(until_minute_ns) +
                            std::chrono::milliseconds(1);
      while (!KeyWaitEnds() && !NewsLocked() && !ClockMovedLocked())
        if (cv_.wait_until(lock.native(), deadline) == std::cv_status::timeout) break;
    } else {
      while (!KeyWaitEnds() && !NewsLocked() && !ClockMovedLocked()) cv_.wait(lock.native());
    }
    waiting_for_key_ = false;
    waiting_for_news_ = false;
    if (powered_off_) throw PoweredOff{};
    if (keys_.empty() && !NewsLocked() && !ClockMovedLocked()) {
      lock.Release();
      machine_.Resume();
      RunHangupHookIfAsked();
      lock.Reacquire();
    }
  }
}

// --- For the scripted harness ------------------------------------------------

bool MainFlowNews::IdleLocked() const {
  const bool waiting = waiting_for_key_ && !(waiting_for_news_ && (NewsLocked() || ClockMovedLocked()));
  return (waiting || sleeping_) && keys_.empty() && side_work_ == 0;
}

bool MainFlowNews::Idle() const {
  Lock lock(mutex_);
  return IdleLocked();
}

bool MainFlowNews::WaitUntilIdle(const std::atomic<bool>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  Lock lock(mutex_);
  while (!done.load()) {
    if (IdleLocked()) return true;
    if (cv_.wait_until(lock.native(),
                       std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5))) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= deadline)
      return false;
  }
  return true;
}

}  // namespace varno
