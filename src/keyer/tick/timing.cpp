// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/tick/timing.h"

#include <algorithm>

#include "keyer/tick/tap_feed.h"

namespace varno {

void SetTimingLocked(KeyerState& k, uint8_t speed) {
  const unsigned s = std::max<unsigned>(speed, 1);
  k.dot_ticks = static_cast<uint16_t>(300 / s);
  k.dash_ticks = static_cast<uint16_t>(k.dash_factor / s);
  // The dot/space ratio x 200 / s, rounded with halves upwards.
  k.element_gap_ticks = static_cast<uint16_t>((40u * k.space_ratio + s) / (2 * s));
  k.char_gap_ticks = k.dash_ticks;
  k.timing_speed = speed;
}

void SetTimingLocked(KeyerState& k, Pc& pc, uint8_t speed) {
  SetTimingLocked(k, speed);
  TapSpeedLocked(k, pc, false);
}

}  // namespace varno
