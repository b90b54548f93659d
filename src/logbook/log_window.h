// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The seven rows of the log window around the entry line, moving through
// the log, and the list of logged calls that begin with what is typed.

#include <cstdint>
#include <string_view>

#include "system_fwd.h"

namespace varno {

void DrawLogLine(System& s, uint16_t qso, int row);
// Rows 1-7 show QSOs current .. current + 6 (stopping at the last slot).
void RedrawLogWindowTop(System& s);
// Rows 1-7 show QSOs current - 6 .. current.
void RedrawLogWindowBottom(System& s);
void StepToPreviousQso(System& s);
void StepToNextQso(System& s);
void PageUp(System& s);
void PageDown(System& s);
void RunToFirstQso(System& s);
void RunToNewestQso(System& s);
// Alt-B and Alt-E: true when done (the log holds at least six QSOs).
bool ToBeginningOfLog(System& s);
bool ToEndOfLog(System& s);
// Takes the entry line back to the new QSO, whatever the size of the log.
void BackToNewQso(System& s);
void JumpToQso(System& s);
void ShowMatchingCalls(System& s, std::string_view text);
void ShowLogTail(System& s);
// Wipes QSO n, the one in the entry line.
void WipeQso(System& s, uint16_t n);

}  // namespace varno
