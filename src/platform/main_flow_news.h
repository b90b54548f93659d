// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main flow waits for and hears between keys, behind one lock: the
// BIOS type-ahead queue, the radio's frequency and faults, a device's fault,
// the paddle taken during a text device's sending, the hang-up, the power
// switch and the next whole minute. The input thread, the rig client, the
// signal watcher and the timer post; the main flow takes and waits. The Pc
// holds one and forwards to it (platform/pc.h says what each call means).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/thread_safety.h"

namespace varno {

// Key codes as GetKey gives them: an ordinary key is its character code
// (1-255), an extended key its scan code times 256.
using KeyCode = uint16_t;

// Thrown out of a wait of the main flow once the machine is switched off.
struct PoweredOff {};

// The frequency the radio was on when the main flow last asked, and the
// one it is on now.
struct RadioMove {
  uint64_t from_hz;
  uint64_t to_hz;
};

class MainFlowNews {
 public:
  // What the waits need of the machine around them. Called without the
  // news lock.
  class Machine {
   public:
    // The main flow rests from its flush before a wait to the wait's end.
    virtual void Rest() = 0;
    virtual void Resume() = 0;
    virtual int64_t ProgramNanoseconds() const = 0;
    // A keying device latched a failure that waits to be taken.
    virtual bool LineFaultLatched() const = 0;
    // The host's wait service, cut short by a key (WaitForKeyUntil).
    virtual void HostSleep(uint32_t ms) = 0;

   protected:
    ~Machine() = default;
  };

  explicit MainFlowNews(Machine& machine) : machine_(machine) {}
  MainFlowNews(const MainFlowNews&) = delete;
  MainFlowNews& operator=(const MainFlowNews&) = delete;

  void PushKey(KeyCode code) EXCLUDES(mutex_);
  void PushKeys(const std::vector<KeyCode>& codes) EXCLUDES(mutex_);
  bool KeyWaiting() EXCLUDES(mutex_);
  KeyCode ReadKey() EXCLUDES(mutex_);
  void Sleep(uint32_t ms) EXCLUDES(mutex_);
  void WaitForKeyUntil(std::chrono::steady_clock::time_point deadline) EXCLUDES(mutex_);

  void RequestHangup() EXCLUDES(mutex_);
  void SetHangupHook(std::function<void()> hook) EXCLUDES(mutex_);
  void PowerOff() EXCLUDES(mutex_);

  void PostRadioFrequency(uint64_t hz) EXCLUDES(mutex_);
  uint64_t RadioFrequency() const EXCLUDES(mutex_);
  std::optional<RadioMove> TakeRadioMove() EXCLUDES(mutex_);
  void SetRadioQuietSpan(uint64_t low_hz, uint64_t high_hz) EXCLUDES(mutex_);
  void PostRadioFault(std::string fault) EXCLUDES(mutex_);
  std::string TakeRadioFault() EXCLUDES(mutex_);
  void PostDeviceFault(std::string fault) EXCLUDES(mutex_);
  std::string TakeDeviceFault() EXCLUDES(mutex_);
  void PostPaddleBreakIn() EXCLUDES(mutex_);
  bool TakePaddleBreakIn() EXCLUDES(mutex_);
  void SideWorkQueued() EXCLUDES(mutex_);
  void SideWorkDone(int jobs, bool news) EXCLUDES(mutex_);
  bool TakeSideNews() EXCLUDES(mutex_);

  bool WaitKeyOrNews() EXCLUDES(mutex_);
  // The next WaitKeyOrNews also ends, as news, when the program's clock
  // reaches program_ns (once).
  void WakeAt(int64_t program_ns) EXCLUDES(mutex_);
  void ClockMoved() EXCLUDES(mutex_);
  // A keying device failed in a tick: a key wait looks at the line again.
  void TellLineFault() EXCLUDES(mutex_);

  bool Idle() const EXCLUDES(mutex_);
  bool WaitUntilIdle(const std::atomic<bool>& done, int timeout_ms) EXCLUDES(mutex_);

 private:
  // std::mutex as the analysis sees it, and its holder, which can let go
  // and take it again around a call that must not run under it.
  class CAPABILITY("mutex") Mutex {
   public:
    std::mutex& native() { return mutex_; }

   private:
    std::mutex mutex_;
  };
  class SCOPED_CAPABILITY Lock {
   public:
    explicit Lock(Mutex& mutex) ACQUIRE(mutex) NO_THREAD_SAFETY_ANALYSIS : lock_(mutex.native()) {}
    ~Lock() RELEASE() NO_THREAD_SAFETY_ANALYSIS {}
    void Release() RELEASE() NO_THREAD_SAFETY_ANALYSIS { lock_.unlock(); }
    void Reacquire() ACQUIRE() NO_THREAD_SAFETY_ANALYSIS { lock_.lock(); }
    std::unique_lock<std::mutex>& native() { return lock_; }

   private:
    std::unique_lock<std::mutex> lock_;
  };

  void RunHangupHookIfAsked() EXCLUDES(mutex_);
  void SetSleeping(bool sleeping) EXCLUDES(mutex_);
  bool HangupDue() const REQUIRES(mutex_);
  // A key, the power switch or a hang-up ends any wait of the main flow.
  bool KeyWaitEnds() const REQUIRES(mutex_);
  bool NewsLocked() const REQUIRES(mutex_);
  bool ClockMovedLocked() const REQUIRES(mutex_);
  bool IdleLocked() const REQUIRES(mutex_);

  Machine& machine_;
  mutable Mutex mutex_;
  std::condition_variable cv_;
  std::deque<KeyCode> keys_ GUARDED_BY(mutex_);
  bool waiting_for_key_ GUARDED_BY(mutex_) = false;
  bool sleeping_ GUARDED_BY(mutex_) = false;
  bool hangup_ GUARDED_BY(mutex_) = false;
  bool hangup_hook_running_ GUARDED_BY(mutex_) = false;
  std::function<void()> hangup_hook_ GUARDED_BY(mutex_);
  bool powered_off_ GUARDED_BY(mutex_) = false;
  bool waiting_for_news_ GUARDED_BY(mutex_) = false;  // in WaitKeyOrNews
  bool radio_news_ GUARDED_BY(mutex_) = false;        // not yet seen by WaitKeyOrNews
  uint64_t radio_hz_ GUARDED_BY(mutex_) = 0;
  uint64_t radio_hz_seen_ GUARDED_BY(mutex_) = 0;  // as TakeRadioMove last told
  uint64_t radio_quiet_low_ GUARDED_BY(mutex_) = 0;
  uint64_t radio_quiet_high_ GUARDED_BY(mutex_) = 0;
  std::string radio_fault_ GUARDED_BY(mutex_);
  std::string device_fault_ GUARDED_BY(mutex_);
  bool paddle_break_in_ GUARDED_BY(mutex_) = false;  // not yet taken
  int side_work_ GUARDED_BY(mutex_) = 0;             // handed over, not yet done
  bool side_news_ GUARDED_BY(mutex_) = false;        // not yet taken
  int64_t minute_wake_ns_ GUARDED_BY(mutex_) = 0;    // 0, or the program time to wake at
  bool clock_moved_ GUARDED_BY(mutex_) = false;      // since WaitKeyOrNews last read the clock
};

}  // namespace varno
