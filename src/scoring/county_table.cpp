// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/county_table.h"

#include <algorithm>
#include <array>

#include "system.h"

namespace varno {

namespace {

struct BuiltInRow {
  std::string_view letter, name, abbreviation;
};

// Names centred in 20 columns as the county menu and the summary sheet show
// them; 9Dh is the capital O with stroke and 9Bh the small one.
// clang-format off
constexpr std::array<BuiltInRow, 21> kBuiltInCounties = {{
    {"A", "       OSLO         ", "OSL"},
    {"B", "      \x9Dstfold       ", "\x9DST"},
    {"C", "      Akershus      ", "AKE"},
    {"D", "      Hedmark       ", "HED"},
    {"E", "      Oppland       ", "OPP"},
    {"F", "      Buskerud      ", "BUS"},
    {"H", "      Telemark      ", "TEL"},
    {"I", "      Aust-Adger    ", "AAG"},
    {"K", "      Vest_Adger    ", "VAG"},
    {"L", "      Rogaland      ", "ROG"},
    {"R", "      Hordaland     ", "HOR"},
    {"S", "  Sogn og Fjordane  ", "SOG"},
    {"T", "   More og Romsdal  ", "M\x9DR"},
    {"U", "    S\x9Br-Trondelag   ", "S\x9DR"},
    {"V", "    Nord-Trondelag  ", "TR\x9D"},
    {"W", "       Nordland     ", "NOR"},
    {"X", "         Troms      ", "TRO"},
    {"Y", "        Finmark     ", "FIN"},
    {"Z", "        Vestfold    ", "VES"},
    {"1", "   Svalbard/Bj\x9Brn\x9D  ", "SVA"},
    {"2", "       Jan Mayen    ", "JAN"},
}};
// clang-format on

constexpr bool AllNamesTwentyWide() {
  for (const BuiltInRow& row : kBuiltInCounties)
    if (row.name.size() != 20 || row.letter.size() != 1 || row.abbreviation.size() != 3) return false;
  return true;
}
static_assert(AllNamesTwentyWide());

// The prefixes of Norwegian stations, Svalbard and Jan Mayen: only their
// calls carry a county.
constexpr std::array<std::string_view, 16> kCallPrefixes = {"LA", "LB", "LC", "LD", "LE", "LF", "LG", "LH",
                                                            "LI", "LJ", "LK", "LL", "LM", "LN", "JW", "JX"};

constexpr size_t kLineRoom = 255;
constexpr size_t kCallRoom = 14;

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out.push_back(c);
  return out;
}

}  // namespace

void FillBuiltInCounties(CountyTable& table) {
  table = CountyTable{};
  for (size_t i = 0; i < kBuiltInCounties.size(); ++i) {
    CountyEntry& entry = table.entries[i + 1];
    entry.letter = kBuiltInCounties[i].letter;
    entry.name = kBuiltInCounties[i].name;
    entry.abbreviation = kBuiltInCounties[i].abbreviation;
  }
  table.count = static_cast<uint8_t>(kBuiltInCounties.size());
}

CountyEntry ParseCountyLine(std::string_view line) {
  line = line.substr(0, std::min(line.size(), kLineRoom));
  const size_t open = line.find('<');
  const size_t close = line.find('>');
  CountyEntry entry{};

  if (open != std::string_view::npos) entry.letter = WithoutBlanks(line.substr(0, open)).substr(0, 1);

  if (close != std::string_view::npos) {
    if (open == std::string_view::npos)
      entry.name = line.substr(0, close);
    else if (open < close)
      entry.name = line.substr(open + 1, close - open - 1);
  }

  entry.abbreviation = WithoutBlanks(close == std::string_view::npos ? line : line.substr(close + 1));
  return entry;
}

void LoadCountyTable(System& s) {
  CountyTable& table = s.counties;
  if (!s.files.FileExists(std::string(kCountyFileName))) {
    FillBuiltInCounties(table);
    return;
  }
  table = CountyTable{};
  for (const std::string& line : s.files.ReadTextLines(std::string(kCountyFileName))) {
    if (!line.empty() && line[0] == '#') continue;
    // A county with an empty abbreviation (a blank line, or nothing after
    // the ">") would let an empty received message pass as valid.
    const CountyEntry entry = ParseCountyLine(line);
    if (entry.abbreviation.empty()) continue;
    // The worked lists have 40 places; more counties are not kept.
    if (table.count == CountyTable::kRoom) break;
    ++table.count;
    table.entries[table.count] = entry;
  }
}

bool IsCountyLetter(const CountyTable& table, std::string_view text) {
  const std::string_view first = text.substr(0, std::min<size_t>(text.size(), 1));
  for (int i = 1; i <= table.count; ++i)
    if (table.entries[i].letter.view() == first) return true;
  return false;
}

std::string CountyOfCall(const CountyTable& table, std::string_view call) {
  call = call.substr(0, std::min(call.size(), kCallRoom));
  const std::string none(kNoCounty);

  // The county letter follows the first "/"; JW and JX need none.
  std::string candidate;
  const size_t slash = call.find('/');
  if (slash != std::string_view::npos) {
    if (slash + 1 == call.size()) return none;
    candidate = call.substr(slash + 1, 1);
  } else if (call.starts_with("JW")) {
    candidate = "1";
  } else if (call.starts_with("JX")) {
    candidate = "2";
  } else {
    return none;
  }

  if (call.size() < 3) return none;
  const std::string_view prefix = call.substr(0, 2);
  if (std::find(kCallPrefixes.begin(), kCallPrefixes.end(), prefix) == kCallPrefixes.end()) return none;
  if (call[2] < '0' || call[2] > '9') return none;

  if (!IsCountyLetter(table, candidate)) return none;
  return candidate;
}

}  // namespace varno
