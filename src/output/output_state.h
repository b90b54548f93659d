// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the log outputs keep for the run: the answers of the printing
// dialog, asked again at every PRINTLOG, the contest the Cabrillo log
// names, and whether the last output file was refused by the disk.

#include <cstdint>
#include <string>

#include "base/counted_string.h"

namespace varno {

struct OutputState {
  CountedString<35> rig_tx_rx{};
  CountedString<35> rig_antenna{};
  CountedString<6> max_power{};  // watts, as typed
  uint8_t lines_per_page = 0;    // QSO lines per log page, 30-70 once asked
  bool power_asked = false;      // max_power was answered in this run
  // The CONTEST: of the Cabrillo log as the run was started with it (the
  // host's text, not code page 865); empty for the county contest's own.
  std::string cabrillo_contest;
  // Empty when the last output file (entry, ADIF, Cabrillo) was written;
  // else what the system said of it (see WriteOutputFile).
  std::string refused;
};

}  // namespace varno
