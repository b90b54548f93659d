// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing an output file of the log (the contest entry, the ADIF export,
// the Cabrillo log) whole, through a temporary file renamed over the old
// one, or into the pipe or printer the name leads to.

#include <string>
#include <string_view>

#include "system_fwd.h"

namespace varno {

// The version both outputs name; E1h is the sharp s.
inline constexpr std::string_view kVarnoVersion = "4.3\xE1";

// count characters of text from position from (1-based), as far as the
// text has them.
std::string_view CharactersAt(std::string_view text, size_t from, size_t count);

// Replaces the file name with data; a named pipe or a device (a printer)
// is written in place. A file the system refuses (a folder of that name,
// a full disk, a printer off line) never ends the run: the check area says
// what was not written and where the log stands, OutputState::refused holds
// it, and QSOs a failing disk has kept in memory are tried again first.
void WriteOutputFile(System& s, const std::string& name, std::string_view data);

}  // namespace varno
