// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The duplicate check: the same station in the same part on the same band.

#include <cstdint>
#include <string>
#include <string_view>

#include "system_fwd.h"

namespace varno {

// The call without its county or portable suffix and without a "/" after a
// short prefix: LA1ABC/A gives LA1ABC, DL/LA1ABC/P gives DLLA1ABC.
std::string DupeKey(std::string_view call);

// Whether a dupe found cuts what is being sent for "SRI QSO B4": only for
// the station in front, the new QSO whose call the operator just typed.
enum class DupeAnswer : uint8_t { kQuiet, kInterrupt };

// True when a QSO before the entry line's is a duplicate of call in part
// and band. Lists the QSOs that match in the check area (dupes in light
// red, partial matches in white) and marks the call red on a duplicate, on
// the entry line at row of the log window.
bool CheckDupe(System& s, std::string_view call, uint8_t part, uint8_t band, int row,
               DupeAnswer answer = DupeAnswer::kQuiet);

}  // namespace varno
