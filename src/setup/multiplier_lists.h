// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Two views of the multipliers during the contest: the counties worked in
// every part and band ("MULT"), and the whole county table in a popup that
// scrolls ("LIST").

#include "system_fwd.h"

namespace varno {

// Writes the eight rows of part and band, each with its worked county
// letters in the order they were worked and their count, into the current
// console window (the "MULT" command gives it the check area in blue).
void ShowMultiplierChecklist(System& s);

// Opens " RUDURUDADOV " with 21 counties at a time; the arrows and
// PgUp/PgDn scroll it one county. Returns after Escape with the popup still
// open: the caller closes it.
void ShowCountyList(System& s);

}  // namespace varno
