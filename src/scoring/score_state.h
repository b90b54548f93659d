// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running score as the System keeps it: points and QSOs per part and
// the counties worked per part and band. The operations on it and the
// score panel are in scoring/score.h.

#include <array>
#include <cstdint>

#include "base/counted_string.h"
#include "base/qso.h"

namespace varno {

struct Score {
  // Wider than the 8 bits the counts once had: a part may hold more than
  // 255 QSOs.
  std::array<uint16_t, kParts + 1> part_qsos{};                            // [part]
  std::array<uint16_t, kParts + 1> part_points{};                          // [part]
  std::array<std::array<uint8_t, kBands + 1>, kParts + 1> worked_count{};  // [part][band]
  std::array<std::array<std::array<CountedString<1>, 41>, kBands + 1>, kParts + 1> worked_counties{};
};

}  // namespace varno
