// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The deadlines of the interval timer's channel 0, as the timer thread
// keeps them and the scripted machine replays them.

#include <cstdint>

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

  // The first deadline is start_ns.
  explicit TickGrid(int64_t start_ns) : deadline_ns_(start_ns) {}

  // The deadline of the coming IRQ0.
  int64_t deadline_ns() const { return deadline_ns_; }

  // The deadline n IRQ0s after the coming one, each a period of `divisor`
  // (1..65536); n = 0 is deadline_ns().
  int64_t DeadlineAfter(uint32_t n, uint32_t divisor) const;
  // Moves n deadlines on.
  void Advance(uint32_t n, uint32_t divisor);
  // How many of the next `limit` deadlines, from the coming one on, are at
  // or before now_ns.
  uint32_t DueBy(int64_t now_ns, uint32_t limit, uint32_t divisor) const;

  // After delivering the coming IRQ0 at now_ns: moves to the next deadline
  // on the same grid, so late ticks that only count are caught up. After a
  // stall of more than kResyncNs the grid starts afresh one period after
  // now_ns. When the IRQ0 `keyed` (changed the key or the tone) more than
  // half a period late, the grid moves by that lateness: the element begun
  // or ended late keeps its length, rather than the next edge coming on
  // the old grid. True when the grid moved either way.
  bool Delivered(int64_t now_ns, uint32_t divisor, bool keyed = false);

 private:
  int64_t deadline_ns_;
  int64_t fraction_ = 0;  // of a nanosecond, in units of 1 / kPitHz
};

}  // namespace varno
