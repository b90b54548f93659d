// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole log in the Amateur Data Interchange Format, for other logging
// programs: a header line, then two lines per QSO, every QSO in log order
// (wiped QSOs and dupes too), all as CW.

#include <cstdint>
#include <string>
#include <string_view>

#include "system_fwd.h"

namespace varno {

// One field: the tag (it ends in ":"), the value's length in bytes, ":"
// and the data type when one is given ("d" for a date), ">", the value and
// a blank. "<call:", "LA1ABC/A" gives "<call:8>LA1ABC/A ".
std::string AdifField(std::string_view tag, std::string_view value, std::string_view type = {});

// A stored DDMMYY date as YYYYMMDD; years 91-99 are of the 1900s, 00-90
// of the 2000s.
std::string AdifDate(std::string_view date);

// A frequency in hertz as ADIF's megahertz: 3512345 gives "3.512345".
std::string AdifMegahertz(uint64_t hz);

// The bytes of the export of the log as committed, wiped QSOs left out;
// today is the date of the header as DDMMYY.
std::string WriteAdifExport(const System& s, std::string_view today);

// Writes the log name + ".ADI" whole, the header dated by the real-time
// clock. A refused file is reported as WriteOutputFile says.
void ExportAdif(System& s);

// The log name followed by ".ADI".
std::string AdifFileName(const System& s);

}  // namespace varno
