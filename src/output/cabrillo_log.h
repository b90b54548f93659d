// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log as a Cabrillo 3.0 entry, the form contest managers' checkers
// read today: header tags for the station, its categories and the claimed
// score, then one QSO line per QSO in log order (a wiped QSO as X-QSO, so
// the checker leaves it out), all in plain ASCII with CR LF line ends.

#include <string>
#include <string_view>

#include "logbook/qso_record.h"
#include "system_fwd.h"

namespace varno {

// The CONTEST: tag when no other contest is named.
inline constexpr std::string_view kCabrilloContest = "VARNOS-TEST";

// Code page 865 text as ASCII. Æ Ø Å and æ ø å are spelled AE OE AA and
// ae oe aa, so ØST stays apart from OST; the case of the letters around
// one decides its spelling: before a small letter a capital is spelled
// Ae Oe Aa (Aasen), a small one in a word of capitals is spelled in
// capitals (FøRDE is FOERDE, Førde Foerde). The other letters lose their
// accents (é e, Ä A, ñ n), ß is ss; every other byte outside 20h-7Eh (box
// drawing, symbols, control bytes) becomes "?".
std::string CabrilloText(std::string_view cp865);

// The CATEGORY-POWER: value of a power answer in watts (blanks around it,
// a decimal point or comma, a "W" behind it allowed): "HIGH" above 100 W,
// "LOW" above 5 W, "QRP" up to 5 W. Empty when the answer is no number
// of watts, so that no category is claimed on a guess.
std::string_view PowerCategory(std::string_view watts);

// The CATEGORY-STATION: value of the own call: "PORTABLE" with a /P
// after the call, "MOBILE" with a /M, else "FIXED" (the county letter
// after a slash is neither).
std::string_view StationCategory(std::string_view own_call);

// One QSO as its line (without CR LF), in the Cabrillo columns: the band
// edge in kHz (3500, 7000), CW, the date as YYYY-MM-DD, the time, the own
// call, RST and county sent, the call, RST and county received. A value
// wider than its column pushes the rest of the line on; blanks inside a
// value are dropped, so every column stays one word.
std::string CabrilloQsoLine(const QsoRecord& qso, std::string_view own_call, uint64_t hz = 0);

// The bytes of the Cabrillo file of the log as committed; version is the
// program's own, for CREATED-BY.
std::string WriteCabrilloLog(const System& s, std::string_view version);

// The log name followed by ".CBR".
std::string CabrilloFileName(const System& s);

// Writes the log name + ".CBR" whole. A refused file is reported as
// WriteOutputFile says.
void ExportCabrillo(System& s);

}  // namespace varno
