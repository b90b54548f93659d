// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time of day from the BIOS tick count: the count runs 1 573 040 ticks
// from midnight to midnight (18.2065 a second), so the QSO stamps, the clock
// on the top line, the contest periods and the rate read the same second.

#include <cstdint>

namespace varno {

constexpr uint32_t kBiosTicksPerDay = 1'573'040;

struct BiosTimeOfDay {
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
};

// The count goes a tick or two past a day's worth before it wraps; those
// ticks stay on the day's last second.
constexpr BiosTimeOfDay TimeOfDayOfTicks(uint32_t ticks) {
  const uint64_t seconds = uint64_t{ticks} * 86'400 / kBiosTicksPerDay;
  if (seconds >= 86'400) return BiosTimeOfDay{23, 59, 59};
  const auto s = static_cast<unsigned>(seconds);
  return BiosTimeOfDay{s / 3600, s / 60 % 60, s % 60};
}

}  // namespace varno
