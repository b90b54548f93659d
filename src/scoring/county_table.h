// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The counties of the contest: each with the letter that follows "/" in a
// call, a display name and the three-letter abbreviation exchanged as the
// message. From "VAZIDI.DAT" when present, else the built-in 21.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/counted_string.h"
#include "system_fwd.h"

namespace varno {

struct CountyEntry {
  CountedString<1> letter;
  CountedString<20> name;
  CountedString<3> abbreviation;
};

struct CountyTable {
  static constexpr int kRoom = 40;
  std::array<CountyEntry, kRoom + 1> entries{};  // 1 .. count; 0 unused
  uint8_t count = 0;
};

inline constexpr std::string_view kNoCounty = "0";
inline constexpr std::string_view kCountyFileName = "VAZIDI.DAT";

void FillBuiltInCounties(CountyTable& table);
// One county line of the county data file: letter "<" name ">" abbreviation.
CountyEntry ParseCountyLine(std::string_view line);
// Fills the table from the county data file, or the built-in rows when
// there is none. Lines after the 40th county are ignored.
void LoadCountyTable(System& s);
bool IsCountyLetter(const CountyTable& table, std::string_view text);
// The county letter of a call, or "0" when it cannot be told.
std::string CountyOfCall(const CountyTable& table, std::string_view call);

}  // namespace varno
