// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The call history on the entry line: the county proposed when the call
// field is left, and the history's calls in the instant call check.

#include <string_view>

#include "system_fwd.h"

namespace varno {

struct CallHistory;

// The history once its thread has loaded it; nullptr before, or without one.
const CallHistory* LoadedHistory(const System& s);

// When the current QSO's call has no "/", is no JW or JX call and the
// history knows its county, appends "/" and the letter and shows the call
// in the history's colour. True when it did.
bool ProposeCounty(System& s);

// Lists the history's calls that begin with text in the check area from
// (column, row) on, in the history's colour, as the instant call check
// lists the log's; calls the log already holds are left out.
void ListHistoryCalls(System& s, std::string_view text, int& column, int& row);

}  // namespace varno
