// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stations that take part in a practice contest: from the call history
// when there is one, else made up as Norwegian calls go, each with a county
// of the county table.

#include <cstdint>
#include <string>
#include <vector>

#include "logbook/call_history.h"
#include "scoring/county_table.h"

namespace varno {

struct Station {
  std::string call;    // as logged: LA3QQ/F, or JW5XX alone
  std::string county;  // its abbreviation (code page 865)
};

// At most `size` stations, never the operator's own (own_call), the same
// for the same seed and history. Without a history (or one that gives too
// few usable calls) they are generated: LA-LN, a digit, one to three
// letters; JW and JX rare, with their fixed counties.
std::vector<Station> MakePopulation(uint64_t seed, const CountyTable& counties, const CallHistory* history,
                                    const std::string& own_call, size_t size);

// Whether station n is on the air in this part and on this band: most are,
// in every part and on both bands, as in the contest itself.
bool StationOnAir(uint64_t seed, size_t n, uint8_t part, uint8_t band);

}  // namespace varno
