// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/scripted.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/civil_date.h"

namespace varno {

namespace {

// Events recorded from any thread into room reserved beforehand: a slot is
// claimed by one atomic step and published by another, so a tick records
// without a lock and without an allocation. Read back in order up to the
// first slot still being written.
template <typename Event>
class EventRecorder {
 public:
  explicit EventRecorder(size_t capacity) : slots_(capacity) {}

  void Record(const Event& event) {
    const size_t i = claimed_.fetch_add(1, std::memory_order_relaxed);
    if (i >= slots_.size()) return;  // told when read
    slots_[i].event = event;
    slots_[i].ready.store(true, std::memory_order_release);
  }

  template <typename Out, typename Pick>
  std::vector<Out> Read(Pick pick) const {
    const size_t claimed = claimed_.load(std::memory_order_acquire);
    if (claimed > slots_.size()) {
      std::fprintf(stderr, "ScriptedMachine: %zu events recorded, room for %zu; reserve more\n", claimed,
                   slots_.size());
      std::abort();
    }
    std::vector<Out> out;
    out.reserve(claimed);
    for (size_t i = 0; i < claimed && slots_[i].ready.load(std::memory_order_acquire); ++i)
      out.push_back(pick(slots_[i].event));
    return out;
  }

 private:
  struct Slot {
    Event event{};
    std::atomic<bool> ready{false};
  };
  std::vector<Slot> slots_;
  std::atomic<size_t> claimed_{0};
};

struct TimedWrite {
  ScriptedMachine::PortWrite write;
  int64_t timer_ns;  // the timer clock of TickOnGrid when it was made
};

}  // namespace

class ScriptedMachine::Backends : public DisplayBackend,
                                  public ClockBackend,
                                  public TimerBackend,
                                  public LineBackend,
                                  public SpeakerBackend,
                                  public HostBackend {
 public:
  void Flush(const ScreenFrame&) override { flushes.fetch_add(1); }
  void ScreenChanged() override { screen_changes.fetch_add(1); }
  void Wake() override {
    wakes.fetch_add(1);
    woken.store(true);
  }
  // The deadline of the last IRQ0 fired into the stretch slept across: the
  // holds take every one that has come.
  int64_t NowNs() override { return sleep_now_ns.load(); }
  int64_t UtcNanoseconds() override { return utc_ns.load(); }
  void SetDivisor(uint32_t divisor) override {
    {
      std::lock_guard lock(mutex);
      divisors.push_back(divisor);
    }
    // A stretch slept across was planned at the old rate: it ends, as the
    // Linux timer's does.
    woken.store(true);
  }
  std::string Select(uint16_t port, uint8_t value) override {
    const uint64_t irq0 = pc ? pc->Irq0Count() : 0;
    std::lock_guard lock(mutex);
    if (!select_failure.empty()) return std::exchange(select_failure, std::string());
    line_events.push_back({true, port, value, irq0});
    return "";
  }
  void Release() override {
    const uint64_t irq0 = pc ? pc->Irq0Count() : 0;
    std::lock_guard lock(mutex);
    line_events.push_back({false, 0, 0, irq0});
  }
  void WriteRegister(uint16_t port, uint8_t value) override {
    const uint64_t irq0 = pc ? pc->Irq0Count() : 0;
    port_writes.Record({{port, value, irq0}, timer_ns.load()});
    // The failure armed for the next write is latched: its text waits in
    // line_failure for TakeFault.
    if (line_failure_armed.exchange(false)) fault_pending.store(true);
  }
  std::string TakeFault() override {
    std::lock_guard lock(mutex);
    if (!fault_pending.exchange(false)) return "";
    return std::exchange(line_failure, std::string());
  }
  bool FaultPending() const override { return fault_pending.load(); }
  void ToneOn(uint32_t hz) override { tones.Record({true, hz, pc ? pc->Irq0Count() : 0}); }
  void ToneOff() override { tones.Record({false, 0, pc ? pc->Irq0Count() : 0}); }
  uint32_t LargestFreeBlock() override {
    std::lock_guard lock(mutex);
    return free_memory;
  }
  void Sleep(uint32_t ms) override {
    std::unique_lock lock(mutex);
    ++sleeps;
    // Only a key that waits now or comes during the sleep ends it, not one
    // pushed before and taken since. (The program is counted as sleeping,
    // so it is idle exactly when no key waits.)
    if (pc) key_pushed = !pc->Idle();
    // A release that came before this point (the program was already
    // counted as sleeping) is kept for this sleep, not lost.
    sleep_cv.wait(lock, [&] { return releases > 0 || stopped || key_pushed; });
    if (releases > 0) --releases;
    key_pushed = false;
    utc_ns.fetch_add(static_cast<int64_t>(ms) * 1'000'000);
  }

  // Counted from any thread, the timer's under the interrupt lock: atomics.
  std::atomic<uint64_t> flushes{0};
  std::atomic<uint64_t> screen_changes{0};
  std::atomic<uint64_t> wakes{0};
  // The stretch slept across (kAsleep): the timer clock on its grid, and
  // whether the timer was woken since it began. Written by Tick's thread
  // and by the main flow's holds.
  std::atomic<int64_t> sleep_now_ns{-1};
  std::atomic<bool> woken{false};
  std::atomic<bool> line_failure_armed{false};  // the next register write fails
  std::atomic<bool> fault_pending{false};       // a failure latched, its text not yet taken
  std::atomic<int64_t> utc_ns{0};
  EventRecorder<TimedWrite> port_writes{kRecordedEvents};
  EventRecorder<ToneEvent> tones{kRecordedEvents};
  // The timer clock of TickOnGrid: written by Tick's thread, read by the
  // port writes of its ticks.
  std::atomic<int64_t> timer_ns{0};
  mutable std::mutex mutex;
  std::condition_variable sleep_cv;
  Pc* pc = nullptr;
  uint32_t free_memory = 640 * 1024;
  uint64_t releases = 0;  // releases not yet taken by a sleep
  uint64_t sleeps = 0;
  bool stopped = false;
  bool key_pushed = false;
  std::vector<uint32_t> divisors;
  std::vector<LineEvent> line_events;
  std::string select_failure;  // for the next Select
  std::string line_failure;    // for the next register write, then until TakeFault
};

ScriptedMachine::ScriptedMachine(std::string folder, FileSystem* fs)
    : backends_(std::make_unique<Backends>()) {
  if (!fs) {
    own_files_ = std::make_unique<PosixFileSystem>(std::move(folder));
    fs = own_files_.get();
  }
  Pc::Backends b;
  b.display = backends_.get();
  b.clock = backends_.get();
  b.timer = backends_.get();
  b.lines = backends_.get();
  b.speaker = backends_.get();
  b.host = backends_.get();
  b.files = fs;
  b.tap = tap_.get();
  pc_ = std::make_unique<Pc>(b);
  backends_->pc = pc_.get();
  SetUtc(2026, 12, 22, 12, 0, 0);
}

ScriptedMachine::~ScriptedMachine() = default;

void ScriptedMachine::SetUtc(int year, int month, int day, int hour, int minute, int second, int ms) {
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  backends_->utc_ns.store(((days * 86400 + hour * 3600LL + minute * 60LL + second) * 1000 + ms) * 1'000'000);
}

void ScriptedMachine::AdvanceClock(int64_t nanoseconds) {
  backends_->utc_ns.fetch_add(nanoseconds);
  pc_->ClockMoved();
}

int64_t ScriptedMachine::UtcNanoseconds() const { return backends_->UtcNanoseconds(); }

void ScriptedMachine::SetFreeMemory(uint32_t bytes) {
  std::lock_guard lock(backends_->mutex);
  backends_->free_memory = bytes;
}

void ScriptedMachine::PushKey(KeyCode key) { PushKeys({key}); }

void ScriptedMachine::PushKeys(const std::vector<KeyCode>& keys) {
  {
    // The keys and the flag together, as a sleep beginning sees them.
    std::lock_guard lock(backends_->mutex);
    pc_->PushKeys(keys);
    backends_->key_pushed = true;
  }
  backends_->sleep_cv.notify_all();
}

void ScriptedMachine::ReleaseSleep() {
  {
    std::lock_guard lock(backends_->mutex);
    ++backends_->releases;
  }
  backends_->sleep_cv.notify_all();
}

void ScriptedMachine::Tick(int n) {
  uint32_t left = n > 0 ? static_cast<uint32_t>(n) : 0;
  while (left > 0) {
    if (sleep_planned_ > 0) {
      // Asleep: the next IRQ0 comes into the stretch, unless the stretch
      // is over or the timer was woken meanwhile.
      if (backends_->woken.load() || sleep_fired_ == sleep_planned_) {
        EndSleep();
        continue;
      }
      backends_->sleep_now_ns.store(sleep_grid_.DeadlineAfter(sleep_fired_, sleep_divisor_));
      ++sleep_fired_;
      --left;
      continue;
    }
    uint32_t skippable = 0;
    if (idle_skipping_ == IdleSkipping::kAsleep) {
      // The flag before the question, as the Linux timer reads its word;
      // the stretch's first deadline is still to come.
      backends_->woken.store(false);
      backends_->sleep_now_ns.store(-1);
      sleep_divisor_ = pc_->TimerDivisor();
      skippable = pc_->SkippableIrq0s(sleep_grid_, sleep_divisor_);
    } else if (idle_skipping_ == IdleSkipping::kAtOnce) {
      skippable = pc_->SkippableIrq0s();
    }
    if (skippable == 0) {
      pc_->DeliverIrq0();
      ++delivered_;
      --left;
    } else if (idle_skipping_ == IdleSkipping::kAtOnce) {
      const uint32_t skip = std::min(skippable, left);
      pc_->SkipIrq0s(skip);
      left -= skip;
    } else {
      sleep_planned_ = skippable;
      sleep_fired_ = 0;
    }
  }
}

void ScriptedMachine::EndSleep() {
  const uint32_t fired = sleep_fired_;
  const uint32_t accounted = pc_->SkipIrq0s(fired);
  sleep_planned_ = 0;
  // Those the main flow's work made unskippable come now, late.
  for (uint32_t i = accounted; i < fired; ++i, ++delivered_) pc_->DeliverIrq0();
}

void ScriptedMachine::TickOnGrid(int n, uint64_t late_irq0, int64_t late_ns) {
  for (int i = 0; i < n; ++i) {
    int64_t now = std::max(grid_.deadline_ns(), backends_->timer_ns.load());
    if (pc_->Irq0Count() + 1 == late_irq0) now += late_ns;
    backends_->timer_ns.store(now);
    const bool keyed = pc_->DeliverIrq0();
    ++delivered_;
    grid_.Delivered(now, pc_->TimerDivisor(), keyed);
  }
}

std::vector<int64_t> ScriptedMachine::PortWriteTimes() const {
  return backends_->port_writes.Read<int64_t>([](const TimedWrite& w) { return w.timer_ns; });
}

void ScriptedMachine::SetIdleSkipping(IdleSkipping mode) { idle_skipping_ = mode; }

uint64_t ScriptedMachine::SkippedIrq0s() const { return pc_->Irq0Count() - delivered_; }

uint64_t ScriptedMachine::Flushes() const { return backends_->flushes.load(); }

uint64_t ScriptedMachine::ScreenChanges() const { return backends_->screen_changes.load(); }

uint64_t ScriptedMachine::TimerWakes() const { return backends_->wakes.load(); }

void ScriptedMachine::PowerOff() {
  pc_->PowerOff();
  {
    std::lock_guard lock(backends_->mutex);
    backends_->stopped = true;
  }
  backends_->sleep_cv.notify_all();
}

void ScriptedMachine::SetRadioFrequency(uint64_t hz) { pc_->PostRadioFrequency(hz); }

void ScriptedMachine::FailRadio(std::string fault) { pc_->PostRadioFault(std::move(fault)); }

std::vector<ScriptedMachine::PortWrite> ScriptedMachine::PortWrites() const {
  return backends_->port_writes.Read<PortWrite>([](const TimedWrite& w) { return w.write; });
}

void ScriptedMachine::FailNextLineSelect(std::string why) {
  std::lock_guard lock(backends_->mutex);
  backends_->select_failure = std::move(why);
}

void ScriptedMachine::FailLine(std::string why) {
  {
    std::lock_guard lock(backends_->mutex);
    backends_->line_failure = std::move(why);
  }
  backends_->line_failure_armed.store(true);
}

std::vector<ScriptedMachine::LineEvent> ScriptedMachine::LineEvents() const {
  std::lock_guard lock(backends_->mutex);
  return backends_->line_events;
}

std::vector<ScriptedMachine::ToneEvent> ScriptedMachine::Tones() const {
  return backends_->tones.Read<ToneEvent>([](const ToneEvent& e) { return e; });
}

std::vector<uint32_t> ScriptedMachine::DivisorChanges() const {
  std::lock_guard lock(backends_->mutex);
  return backends_->divisors;
}

uint64_t ScriptedMachine::SleepCount() const {
  std::lock_guard lock(backends_->mutex);
  return backends_->sleeps;
}

}  // namespace varno
