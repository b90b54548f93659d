// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The contest entry sent to the contest manager: a summary sheet (station,
// score table per part, claimed score, multiplier check list, declaration)
// and then the log in pages, as one text file beside the log.

#include <string>

#include "platform/pc.h"
#include "system_fwd.h"

namespace varno {

// Asks for the rig, the antenna, the power and the lines per page in a
// popup, then writes the log name + ".FIL" whole with WriteContestEntry,
// dated by the program's clock. A refused file is reported as
// WriteOutputFile says.
void PrintContestLog(System& s);

// The bytes of the contest entry: code page 865 text, CR LF line ends, a
// form feed on a line of its own between pages. Reads the log as
// committed, the score, the station and the dialog's answers in s.output;
// today gives the date on the sheet.
std::string WriteContestEntry(const System& s, const DosDate& today);

// The log name followed by ".FIL".
std::string ContestEntryFileName(const System& s);

}  // namespace varno
