// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The interval timer's channel 0 on Linux: a thread that delivers IRQ0 to
// the Pc at 1193182 / divisor Hz, so the keyer's elements have the same
// length as on the PC, and that sleeps across the interrupts the keyer says
// would only count while it has nothing to send.

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/backends.h"
#include "platform/pc.h"
#include "platform/tick_grid.h"

namespace varno {

// Runs the timer thread. The thread tries SCHED_FIFO (priority 10) and
// falls back quietly to ordinary scheduling with a timer slack of 1 ns.
// SetDivisor may be called from any thread, before or after Start; the
// new rate applies from the deadline after the one being waited for.
//
// While Pc::SkippableIrq0s says the coming IRQ0s would only count, the
// thread sleeps until the deadline of the first one that must be delivered
// and accounts for the others with Pc::SkipIrq0s. The grid it plans with
// goes to the Pc, so the main flow's holds of the interrupt lock find the
// counters as delivered ticks would have left them. Wake (the stretch no
// longer stands) cuts that sleep short: the IRQ0s whose deadlines have
// passed are accounted, the Pc is asked again, and new work starts on the
// very next deadline of the same grid.
class LinuxTimer final : public TimerBackend {
 public:
  LinuxTimer() = default;
  LinuxTimer(const LinuxTimer&) = delete;
  LinuxTimer& operator=(const LinuxTimer&) = delete;
  ~LinuxTimer() override;  // stops the thread

  void SetDivisor(uint32_t divisor) override;  // 0 is taken as 65536
  uint32_t Divisor() const { return divisor_.load(); }
  void Wake() override;
  int64_t NowNs() override;  // CLOCK_MONOTONIC

  // Starts delivering IRQ0 to `pc`, the first one period from now. The Pc
  // must outlive Stop. Does nothing while already running.
  void Start(Pc& pc);
  // Stops the thread at once and joins it. No IRQ0 is delivered after it
  // returns. Must not be called while holding the interrupt lock
  // (InterruptsOff): the thread may be waiting for it. Safe to call more
  // than once.
  void Stop();
  // Tells the thread to end and returns at once; Stop() then waits for it.
  // At the quit every thread is told first, so their wake-ups overlap.
  void AskStop();

  // True once the running thread got SCHED_FIFO.
  bool RealTime() const { return real_time_.load(); }
  // How often the grid moved since construction: a key edge woken more
  // than half a period late, or a stall of more than TickGrid::kResyncNs.
  uint64_t GridMoves() const { return grid_moves_.load(std::memory_order_relaxed); }

 private:
  void Run(Pc& pc);
  // Sleeps until the deadline, or until wake_word_ moves from `seen` (a
  // Wake or Stop). False once stopping.
  bool SleepUntil(int64_t deadline_ns, uint32_t seen);
  void Notify();

  std::atomic<uint32_t> divisor_{65536};  // written by the main flow, read per tick
  std::atomic<bool> real_time_{false};    // for reports only
  std::atomic<uint64_t> grid_moves_{0};   // for reports only
  // The futex the thread sleeps on: moved by every wake-up, read by the
  // thread before it decides how long to sleep, so none is lost.
  std::atomic<uint32_t> wake_word_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;  // touched by Start and Stop only
};

// Locks the process's pages in memory (mlockall, now and to come), so a
// page fault never delays a tick; only where the memlock limit has no
// bound (or the process may exceed it), since a locked process past its
// limit would find later allocations refused. Quietly skipped otherwise,
// and in sanitizer builds, whose shadow memory is terabytes. True when
// locked.
bool LockProcessMemory();

}  // namespace varno
