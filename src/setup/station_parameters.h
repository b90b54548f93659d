// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station's own data and the settings kept between runs in the
// parameter file: 22 text lines beside the log.

#include <string>

#include "base/counted_string.h"
#include "system_fwd.h"

namespace varno {

struct StationParameters {
  CountedString<35> own_call{};  // with "/" and the own county letter
  CountedString<1> own_county_letter{};
  CountedString<3> own_county_abbrev{};
  CountedString<35> operator_name{};
  CountedString<35> home_address{};
  CountedString<35> portable_address{};
  CountedString<12> station_class{};
  // CHK: the calls of the log and the history that match the call typed are
  // listed as it is typed.
  bool check_calls = false;
};

// The 22 lines from the current values, as the file holds them.
std::string ParameterFileText(System& s);
// Writes the 22 lines from the current values (temporary file, renamed).
void WriteParameterFile(System& s);
// Reads the file; a number line that holds no number, or one out of the
// range its setting takes, ends the run naming the line. Lines missing at
// the end leave their values as they were.
void ReadParameterFile(System& s);
// Binds the keying of the port at KeyingPort and gives its name ("COM4",
// "LPT1"), empty when the machine has no such port.
std::string IdentifyKeyingPort(System& s);

}  // namespace varno
