// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tick_grid.h"

namespace varno {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

// A period in units of 1 / kPitHz ns is divisor * 1e9; n of them at the
// largest divisor overflow 64 bits beyond about 140000 periods.
using Wide = __int128;

Wide Periods(uint32_t n, uint32_t divisor) { return Wide{n} * divisor * kNsPerSecond; }

}  // namespace

int64_t TickGrid::DeadlineAfter(uint32_t n, uint32_t divisor) const {
  return deadline_ns_ + static_cast<int64_t>((fraction_ + Periods(n, divisor)) / kPitHz);
}

void TickGrid::Advance(uint32_t n, uint32_t divisor) {
  const Wide total = fraction_ + Periods(n, divisor);
  deadline_ns_ += static_cast<int64_t>(total / kPitHz);
  fraction_ = static_cast<int64_t>(total % kPitHz);
}

uint32_t TickGrid::DueBy(int64_t now_ns, uint32_t limit, uint32_t divisor) const {
  if (now_ns < deadline_ns_ || limit == 0) return 0;
  // Deadline j is deadline_ns_ + floor((fraction_ + j * P) / kPitHz); it is
  // due while fraction_ + j * P < (now - deadline + 1) * kPitHz.
  const Wide room = Wide{now_ns - deadline_ns_ + 1} * kPitHz - fraction_;
  const Wide period = Periods(1, divisor);
  const Wide due = (room + period - 1) / period;
  return due >= limit ? limit : static_cast<uint32_t>(due);
}

bool TickGrid::Delivered(int64_t now_ns, uint32_t divisor, bool keyed) {
  const int64_t late_ns = now_ns - deadline_ns_;
  bool moved = false;
  if (late_ns > kResyncNs) {
    deadline_ns_ = now_ns;
    fraction_ = 0;
    moved = true;
  } else if (keyed && Wide{late_ns} * 2 * kPitHz > Periods(1, divisor)) {
    // The edge is already out late: what follows it is timed from it.
    deadline_ns_ = now_ns;
    moved = true;
  }
  Advance(1, divisor);
  return moved;
}

}  // namespace varno
