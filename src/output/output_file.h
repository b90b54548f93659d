#pragma once
// Writing an output file of the log (the contest entry, the ADIF export)
// whole, through a temporary file renamed over the old one.

#include <string>
#include <string_view>

namespace varno {

struct System;

// The version both outputs name; E1h is the sharp s.
inline constexpr std::string_view kVarnoVersion = "4.3\xE1";

// count characters of text from position from (1-based), as far as the
// text has them.
std::string_view CharactersAt(std::string_view text, size_t from, size_t count);

// Replaces the file name with data. A disk error ends the run with a
// run-time error naming the file, but only once every committed QSO is on
// disk: QSOs a failing disk has kept in memory are written first, and when
// the disk takes them neither, the run goes on (the QSOs stay in memory
// for the next commit and the quit), the check area says what was not
// written and OutputState::refused holds it.
void WriteOutputFile(System& s, const std::string& name, std::string_view data);

}  // namespace varno
