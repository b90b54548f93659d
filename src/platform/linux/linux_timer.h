#pragma once
// The interval timer's channel 0 on Linux: a thread that delivers IRQ0 to
// the Pc at 1193182 / divisor Hz, so the keyer's elements have the same
// length as on the PC.

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/backends.h"
#include "platform/pc.h"

namespace varno {

// The deadlines of IRQ0 on CLOCK_MONOTONIC. Periods are kept exact to the
// fraction of a nanosecond, so 200.30 Hz stays 200.30 Hz over a whole
// contest and the clock on the top line does not drift from the chained
// ticks. A pure value, so the arithmetic is tested without waiting.
class TickGrid {
 public:
  static constexpr int64_t kPitHz = 1'193'182;
  // Further behind than this (a suspended machine, a stopped process) the
  // missed interrupts are dropped: a burst of them would key a burst of
  // elements.
  static constexpr int64_t kResyncNs = 100'000'000;

  explicit TickGrid(int64_t start_ns) : deadline_ns_(start_ns) {}

  int64_t deadline_ns() const { return deadline_ns_; }

  // Moves to the next deadline, one period of `divisor` (1..65536) on. When
  // `now_ns` is more than kResyncNs past the current deadline the grid
  // starts afresh from `now_ns`.
  void Advance(int64_t now_ns, uint32_t divisor);

 private:
  int64_t deadline_ns_;
  int64_t fraction_ = 0;  // of a nanosecond, in units of 1 / kPitHz
};

// Runs the timer thread. The thread tries SCHED_FIFO (priority 10) and
// falls back quietly to ordinary scheduling with a timer slack of 1 ns.
// SetDivisor may be called from any thread, before or after Start; the
// new rate applies from the deadline after the one being waited for.
class LinuxTimer final : public TimerBackend {
 public:
  LinuxTimer() = default;
  LinuxTimer(const LinuxTimer&) = delete;
  LinuxTimer& operator=(const LinuxTimer&) = delete;
  ~LinuxTimer() override;  // stops the thread

  void SetDivisor(uint32_t divisor) override;  // 0 is taken as 65536
  uint32_t Divisor() const { return divisor_.load(); }

  // Starts delivering IRQ0 to `pc`, the first one period from now. The Pc
  // must outlive Stop. Does nothing while already running.
  void Start(Pc& pc);
  // Stops the thread and joins it; returns within one period (at most
  // 55 ms). No IRQ0 is delivered after it returns. Must not be called while
  // holding the interrupt lock (InterruptsOff): the thread may be waiting
  // for it. Safe to call more than once.
  void Stop();

  // True once the running thread got SCHED_FIFO.
  bool RealTime() const { return real_time_.load(); }

 private:
  void Run(Pc& pc);

  std::atomic<uint32_t> divisor_{65536};  // written by the main flow, read per tick
  std::atomic<bool> stop_{false};         // read by the thread at every wake-up
  std::atomic<bool> real_time_{false};    // for reports only
  std::thread thread_;                    // touched by Start and Stop only
};

}  // namespace varno
