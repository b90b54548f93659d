// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/score.h"

#include <array>

#include "base/qso.h"
#include "keyer/keyer_state.h"
#include "platform/pc.h"
#include "scoring/county_table.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

namespace {

constexpr size_t kWorkedRoom = 40;

std::string_view FirstCharacter(std::string_view text) { return text.substr(0, text.empty() ? 0 : 1); }

namespace entry_col = screen_map::entry_column;

// The score panel at the right of the main screen.
constexpr int kPanelWidth = 17;
constexpr uint8_t kPartBarMask = 0x50;  // cyan background to brown

// Three rows of three characters per digit, in the PC's box characters.
constexpr std::array<std::array<const char*, 3>, 10> kBigDigitFont = {{
    {"\xC9\xCD\xBB", "\xBA \xBA", "\xC8\xCD\xBC"},
    {" \xBB ", " \xBA ", " \xCA "},
    {"\xC9\xCD\xBB", "\xC9\xCD\xBC", "\xC8\xCD\xBC"},
    {"\xC9\xCD\xBB", " \xCD\xB9", "\xC8\xCD\xBC"},
    {"\xC9  ", "\xC8\xCD\xB9", "  \xCA"},
    {"\xC9\xCD\xBB", "\xC8\xCD\xBB", "\xC8\xCD\xBC"},
    {"\xC9\xCD\xBB", "\xCC\xCD\xBB", "\xC8\xCD\xBC"},
    {"\xC9\xCD\xBB", "  \xBA", "  \xCA"},
    {"\xC9\xCD\xBB", "\xCC\xCD\xB9", "\xC8\xCD\xBC"},
    {"\xC9\xCD\xBB", "\xC8\xCD\xB9", "\xC8\xCD\xBC"},
}};

}  // namespace

// Gives back the letter when it is new in this part on this band, and nothing for the own county,
// a part or band outside the contest or a county already listed. The "0" of a call without a
// county can come back like a letter, so the caller has to test for it.
std::string IsNewMultiplier(System& s, std::string_view letter, uint8_t part, uint8_t band) {
  const std::string_view first = FirstCharacter(letter);
  if (first == s.station.own_county_letter.view()) return {};
  if (!InContest(part, band)) return {};
  const auto& worked = s.score.worked_counties[part][band];
  const uint8_t count = s.score.worked_count[part][band];
  for (size_t i = 1; i <= count && i <= kWorkedRoom; ++i)
    if (worked[i].view() == first) return {};
  return std::string(first);
}

// Doesn't look for the letter in the list, so the caller must ask IsNewMultiplier first or a
// county counts twice. An empty letter, which is that function's no, adds nothing.
void AddWorkedCounty(System& s, std::string_view letter, uint8_t part, uint8_t band) {
  const std::string_view first = FirstCharacter(letter);
  if (first.empty() || !InContest(part, band)) return;
  uint8_t& count = s.score.worked_count[part][band];
  // Distinct letters of a foreign county table could pass 40; the list
  // has no more places.
  if (count >= kWorkedRoom) return;
  ++count;
  s.score.worked_counties[part][band][count] = first;
}

int PartMultipliers(const Score& score, int p) {
  int sum = 0;
  for (int b = 1; b <= kBands; ++b) sum += score.worked_count[static_cast<size_t>(p)][static_cast<size_t>(b)];
  return sum;
}

uint16_t TotalQsos(const System& s) {
  uint16_t sum = 0;
  for (int p = 1; p <= kParts; ++p) sum = static_cast<uint16_t>(sum + s.score.part_qsos[p]);
  return sum;
}

uint16_t TotalPoints(const System& s) {
  uint16_t sum = 0;
  for (int p = 1; p <= kParts; ++p) sum = static_cast<uint16_t>(sum + s.score.part_points[p]);
  return sum;
}

uint16_t TotalMultipliers(const System& s) {
  uint16_t sum = 0;
  for (int p = 1; p <= kParts; ++p)
    for (int b = 1; b <= kBands; ++b) sum = static_cast<uint16_t>(sum + s.score.worked_count[p][b]);
  return sum;
}

// Widened before the multiplication: 65535 times 65535 is 4294836225, which fits 32 bits unsigned
// but not signed.
uint32_t ContestScore(const System& s) { return uint32_t{TotalPoints(s)} * uint32_t{TotalMultipliers(s)}; }

void Rescore(System& s, uint16_t n, bool dupe, int row) {
  Score& score = s.score;
  // Done before the recount, which then finds the dupe with zero points and gives it no
  // multiplier.
  if (dupe && n >= 1 && n <= s.log.LastSlot()) {
    s.log[n].points = 0;
    s.log[n].mult.clear();
    s.console.WriteFrom(entry_col::kMult, row, " ");
  }

  score.part_qsos.fill(0);
  score.part_points.fill(0);
  for (auto& bands : score.worked_count) bands.fill(0);
  for (auto& bands : score.worked_counties)
    for (auto& list : bands)
      for (auto& letter : list) letter.clear();

  const uint16_t last = std::min<uint16_t>(static_cast<uint16_t>(s.log.next_qso - 1), s.log.LastSlot());
  for (uint16_t q = 1; q <= last; ++q) {
    QsoRecord& qso = s.log[q];
    if (IsWiped(qso)) {
      // Whatever was committed over it since, a wiped QSO scores nothing.
      qso.points = 0;
      qso.mult.clear();
      continue;
    }
    // Part and band index the arrays below, so a QSO outside the contest is passed over first and
    // keeps its points and mark.
    if (!InContest(qso.part, qso.band)) continue;
    score.part_points[qso.part] = static_cast<uint16_t>(score.part_points[qso.part] + qso.points);
    // A dupe still counts as a QSO, since its zero points are only looked at below.
    score.part_qsos[qso.part] = static_cast<uint16_t>(score.part_qsos[qso.part] + 1);
    // A duplicate scores nothing, and that holds for its county too: without
    // this, wiping the first of two QSOs with a station would hand its
    // multiplier to the dupe.
    if (qso.points == 0) {
      qso.mult.clear();
      continue;
    }
    const std::string county = CountyOfCall(s.counties, qso.call.view());
    const std::string mark = IsNewMultiplier(s, county, qso.part, qso.band);
    if (mark == kNoCounty) continue;  // a call without a county keeps its mark
    // The walk goes in log order, so the first QSO with a county takes it. After LA1ABC/A has
    // taken A, a second call in /A in the same part and band gets an empty mark, which adds
    // nothing here and clears any old mark below.
    AddWorkedCounty(s, mark, qso.part, qso.band);
    qso.mult = mark;
  }
}

void DrawScorePanel(System& s) {
  Console& con = s.console;
  const auto at = [&con](int column, int row, std::string_view text) {
    con.GoTo(column, row);
    con.Write(text);
  };
  const std::string double_line(kPanelWidth, static_cast<char>(0xCD));
  const std::string single_line(kPanelWidth, '-');
  const auto number = [](int64_t value, int width) { return Console::NumberText(value, width); };

  const uint32_t ticks = ActiveTicks(s);  // the user tick counts it
  const uint32_t hours = ticks / 65535;
  // 1094 ticks a minute keep the minutes below 60, as 60 times 1094 is 65640 and the remainder is
  // at most 65534. 100000 ticks show as 1 hour 31 minutes.
  const uint32_t minutes = (ticks % 65535) / 1094;

  con.TextBackground(3);
  screen_map::UseRect(con, screen_map::kScorePanel);
  con.ClearWindow();
  con.TextColor(15);

  at(2, 1, double_line);
  at(3, 2, "VARNO - " + s.station.own_county_letter.str() + " (" + s.station.own_county_abbrev.str() + ")");
  at(2, 3, double_line);
  at(2, 4, "PER  QSO  POI MUL");
  at(2, 5, single_line);
  // A row for each part, from row 6 up to the rule on row 10.
  static_assert(kParts <= 4, "the score panel has four rows for the parts");
  for (int p = 1; p <= kParts; ++p) at(3, p + 5, std::to_string(p));
  at(2, 10, single_line);
  at(2, 11,
     "SUM " + number(TotalQsos(s), 3) + " " + number(TotalPoints(s), 4) + " " +
         number(TotalMultipliers(s), 3));
  at(2, 12, double_line);
  at(2, 13, "TOT.SCORE" + number(ContestScore(s), 7));
  at(2, 14, double_line);
  at(2, 18, double_line);
  at(3, 19, "ACTIVE WKD TIME");
  at(2, 21, double_line);
  at(3, 20, number(hours, 2) + " HOUR " + number(minutes, 2) + " MIN");
  at(12, 16, "\xDB");
  DrawBigDigits(s, 3, 15, BandName(s.log.new_band));
  DrawBigDigits(s, 15, 15, std::to_string(s.log.new_part));
  for (int p = 1; p <= kParts; ++p) {
    at(6, p + 5, number(s.score.part_qsos[p], 3));
    at(9, p + 5, number(s.score.part_points[p], 5));
    at(16, p + 5, number(PartMultipliers(s.score, p), 2));
  }

  // The bar goes on the row the loops above gave the part. Without the range test, part 0 would
  // mark the rule on row 5.
  if (s.log.new_part >= 1 && s.log.new_part <= kParts)
    s.popups.ToggleBar(2, s.log.new_part + 5, kPanelWidth, kPartBarMask);

  // Sets the console back to the log window, so that what is written next doesn't land in the
  // panel.
  con.TextBackground(2);
  screen_map::UseLogWindow(s.console);
}

// Each character takes four columns, three for the glyph and one free, so "80" at column 3 puts
// its digits at 3 and 7. Characters past the fourth are dropped, and one that is no digit leaves
// its place untouched.
void DrawBigDigits(System& s, int column, int row, std::string_view digits) {
  digits = digits.substr(0, std::min<size_t>(digits.size(), 4));
  for (size_t k = 0; k < digits.size(); ++k) {
    if (digits[k] < '0' || digits[k] > '9') continue;
    const auto& glyph = kBigDigitFont[digits[k] - '0'];
    for (int r = 0; r < 3; ++r) {
      s.console.GoTo(column + 4 * static_cast<int>(k), row + r);
      s.console.Write(glyph[r]);
    }
  }
}

}  // namespace varno
