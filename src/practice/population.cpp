// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/population.h"

#include <algorithm>
#include <set>

#include "practice/random_stream.h"
#include "scoring/dupe_check.h"

namespace varno {

namespace {

// Builds the stations of a practice from a seed and decides when each is on the air.
// MakePopulation tries the call history first, in shuffled order, and falls back to made-up calls
// when that yields too few; both ways check the county and the dupe key. Random draws come from
// numbered streams of the seed, so changing the order or number of draws gives other stations for
// the same seed.
constexpr uint64_t kPopulationStream = 0xC0FFEE;
constexpr uint64_t kOnAirStream = 0x0A1A0000;

// Entries are numbered from 1 up to and including count. A letter without an entry gives an empty
// string, on which MakePopulation drops the station.
std::string AbbreviationOf(const CountyTable& counties, char letter) {
  for (int n = 1; n <= counties.count; ++n) {
    const CountyEntry& e = counties.entries[static_cast<size_t>(n)];
    if (e.letter.size() == 1 && e.letter.view()[0] == letter) return e.abbreviation.str();
  }
  return {};
}

// The call as it is logged: the county letter after "/", JW and JX alone.
std::string LoggedCall(const std::string& call, char letter) {
  if (call.starts_with("JW") || call.starts_with("JX")) return call;
  return call + "/" + letter;
}

std::string MadeUpCall(RandomStream& r, char& letter, const std::vector<char>& mainland) {
  // LA most of all, then the other blocks less and less.
  static constexpr const char* kPrefixes[] = {"LA", "LA", "LA", "LA", "LA", "LA", "LB", "LB", "LC", "LD",
                                              "LE", "LF", "LG", "LH", "LI", "LJ", "LK", "LL", "LM", "LN"};
  std::string call;
  const double kind = r.Uniform();
  if (kind < 0.01) {
    call = "JW";
    letter = '1';
  } else if (kind < 0.015) {
    call = "JX";
    letter = '2';
  } else {
    call = kPrefixes[r.Below(static_cast<int>(std::size(kPrefixes)))];
    letter = mainland[static_cast<size_t>(r.Below(static_cast<int>(mainland.size())))];
  }
  call += static_cast<char>(r.Chance(0.05) ? '0' : '1' + r.Below(9));
  // One letter in 15% of the calls, two in 45% of the other 85% (about 38%), three in the rest.
  const int letters = r.Chance(0.15) ? 1 : (r.Chance(0.45) ? 2 : 3);
  for (int n = 0; n < letters; ++n) call += static_cast<char>('A' + r.Below(26));
  return call;
}

}  // namespace

std::vector<Station> MakePopulation(uint64_t seed, const CountyTable& counties, const CallHistory* history,
                                    const std::string& own_call, size_t size) {
  std::vector<Station> stations;
  // Holding the operator's own key from the start makes insert refuse that call like any
  // duplicate.
  std::set<std::string> keys{DupeKey(own_call)};
  RandomStream r(seed, kPopulationStream);
  if (history) {
    std::vector<size_t> order(history->calls.size());
    for (size_t n = 0; n < order.size(); ++n) order[n] = n;
    for (size_t n = order.size(); n > 1; --n)
      std::swap(order[n - 1], order[static_cast<size_t>(r.Below(static_cast<int>(n)))]);
    for (size_t n : order) {
      if (stations.size() >= size) break;
      const std::string call(history->calls[n].first);
      // Svalbard and Jan Mayen have their counties by their prefixes.
      const char letter = call.starts_with("JW")   ? '1'
                          : call.starts_with("JX") ? '2'
                                                   : history->LetterOf(call, counties);
      const std::string county = AbbreviationOf(counties, letter);
      if (county.empty() || call.size() < 3 || call.size() > 12) continue;
      const std::string logged = LoggedCall(call, letter);
      if (CountyOfCall(counties, logged) == kNoCounty || !keys.insert(DupeKey(logged)).second) continue;
      stations.push_back({logged, county});
    }
    // Fewer than 8 usable calls are dropped, not topped up; keys is then reset so that the dropped
    // calls do not block made-up ones.
    if (stations.size() >= 8) return stations;
    stations.clear();
    keys = {DupeKey(own_call)};
  }
  std::vector<char> mainland;
  for (int n = 1; n <= counties.count; ++n) {
    const std::string_view letter = counties.entries[static_cast<size_t>(n)].letter.view();
    if (letter.size() == 1 && letter != "1" && letter != "2") mainland.push_back(letter[0]);
  }
  if (mainland.empty()) return stations;
  // The cap on tries ends the loop when new calls run out, so fewer than size stations may come
  // back.
  for (int tries = 0; stations.size() < size && tries < 100000; ++tries) {
    char letter = 0;
    const std::string call = MadeUpCall(r, letter, mainland);
    const std::string county = AbbreviationOf(counties, letter);
    const std::string logged = LoggedCall(call, letter);
    if (county.empty() || CountyOfCall(counties, logged) == kNoCounty) continue;
    if (!keys.insert(DupeKey(logged)).second) continue;
    stations.push_back({logged, county});
  }
  return stations;
}

bool StationOnAir(uint64_t seed, size_t n, uint8_t part, uint8_t band) {
  // With part and band each 1 or 2 the last term is 0 to 3, so no two stations share a stream:
  // station 5 in part 2 on band 1 adds 40 + 2 = 42. Nothing is stored, and asking again gives the
  // same answer.
  RandomStream r(seed, kOnAirStream + n * 8 + static_cast<uint64_t>((part - 1) * 2 + (band - 1)));
  return r.Chance(0.85);
}

}  // namespace varno
