// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/score.h"

#include <gtest/gtest.h>

#include <string>

#include "contest/entry_loop.h"
#include "logbook/log_window.h"
#include "logbook/qso_record.h"
#include "screen/screen_map.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::AddLoggedQso;
using testing::SystemRig;

// Reads at the score panel's own window positions.
std::string PanelText(SystemRig& rig, int column, int row, int length) {
  // Column and row are relative to the panel's window, so the tests hold wherever the panel stands
  // on the screen.
  return rig.harness.Text(screen_map::kScorePanel, column, row, length);
}
uint8_t PanelAttr(SystemRig& rig, int column, int row) {
  return rig.harness.CellAt(screen_map::kScorePanel, column, row).attr;
}

TEST(Score, MultiplierCountsOncePerPartAndBandAndNeverForTheOwnCounty) {
  SystemRig rig;  // own county B
  const struct {
    const char* letter;
    uint8_t part, band;
    const char* mark;
  } steps[] = {
      {"A", 1, 1, "A"}, {"A", 1, 1, ""}, {"A", 1, 2, "A"}, {"A", 2, 1, "A"},
      {"B", 1, 1, ""},  {"B", 4, 2, ""}, {"C", 4, 2, "C"}, {"CX", 4, 2, ""},  // first character only
  };
  // Each step works on the state the earlier ones left, so the order of the table matters. A is
  // new on 1/1, then gives an empty mark there, and is new again on 1/2 and 2/1; C on 4/2 makes
  // the fourth.
  for (const auto& step : steps) {
    const std::string mark = IsNewMultiplier(rig.s(), step.letter, step.part, step.band);
    EXPECT_EQ(mark, step.mark) << step.letter << " " << int(step.part) << "/" << int(step.band);
    // An empty mark is passed on too and must add nothing, or the total below would be more than
    // 4.
    AddWorkedCounty(rig.s(), mark, step.part, step.band);
  }
  EXPECT_EQ(TotalMultipliers(rig.s()), 4);
  EXPECT_EQ(rig.s().score.worked_count[1][1], 1);
  EXPECT_EQ(rig.s().score.worked_counties[4][2][1], "C");
}

TEST(Score, RescoreMarksTheFirstQsoOfEachCountyAndLeavesDupesWithout) {
  SystemRig rig;
  System& s = rig.s();
  AddLoggedQso(s, "LA1AAA/A", 1, 1, 2, "A");
  AddLoggedQso(s, "LA1AAA/C", 1, 1, 0);       // a dupe with another county: no multiplier
  AddLoggedQso(s, "LA1BBB/A", 1, 1, 2, "A");  // a stale mark: A is worked already
  AddLoggedQso(s, "LA1CCC/B", 1, 1, 2);       // own county
  AddLoggedQso(s, "SM5XX", 2, 1, 2, "Q");     // no county: keeps its mark, adds nothing
  AddLoggedQso(s, "LA1AAA/A", 2, 2, 2);
  Rescore(s, 1, false, 1);

  EXPECT_EQ(s.log[1].mult, "A");
  EXPECT_EQ(s.log[2].mult, "");
  EXPECT_EQ(s.log[3].mult, "");
  EXPECT_EQ(s.log[4].mult, "");
  EXPECT_EQ(s.log[5].mult, "Q");
  EXPECT_EQ(s.log[6].mult, "A");
  // A dupe counts as a QSO but brings no points: the four QSOs of part 1 give 2 + 0 + 2 + 2 = 6.
  EXPECT_EQ(s.score.part_qsos[1], 4);
  EXPECT_EQ(s.score.part_qsos[2], 2);
  EXPECT_EQ(s.score.part_points[1], 6);
  EXPECT_EQ(TotalMultipliers(s), 2);
  // Part 2 adds 2 + 2 points, and A counts there once more, so the score is (6 + 4) x 2 = 20. The
  // Q of SM5XX is not among the multipliers.
  EXPECT_EQ(ContestScore(s), 20u);
}

TEST(Score, RescoreOfADupeEditClearsItsPointsAndMark) {
  SystemRig rig;
  System& s = rig.s();
  AddLoggedQso(s, "LA1AAA/A", 1, 1, 2, "A");
  AddLoggedQso(s, "LA1BBB/C", 1, 1, 2, "C");
  screen_map::UseLogWindow(s.console);
  s.console.GoTo(52, 2);
  // A mark is put on the screen first, so that the blank checked below has to come from Rescore.
  s.console.Write("C");
  // The third argument says that the QSO is a dupe. The calls in the log differ, so the flag alone
  // takes away the points and the mark.
  Rescore(s, 2, true, 2);
  EXPECT_TRUE(rig.harness.TextIs(screen_map::kLogWindow, screen_map::entry_column::kMult, 2,
                                 " "));  // the mark is gone from the entry row
  EXPECT_EQ(s.log[2].points, 0);
  EXPECT_EQ(s.log[2].mult, "");
  EXPECT_EQ(TotalPoints(s), 2);
  EXPECT_EQ(TotalMultipliers(s), 1);
}

TEST(Score, WipingAMultiplierMovesItToTheNextQsoOfTheCounty) {
  SystemRig rig;
  System& s = rig.s();
  AddLoggedQso(s, "LA1AAA/A", 1, 1, 2, "A");
  AddLoggedQso(s, "LA1BBB/A", 1, 1, 2);
  AddLoggedQso(s, "LA1CCC/C", 1, 1, 2, "C");
  // Scores the log before the wipe: 6 points times the multipliers A and C make 12.
  Rescore(s, 1, false, 1);
  ASSERT_EQ(ContestScore(s), 12u);

  screen_map::UseLogWindow(s.console);
  s.log.current_qso = 1;
  // QSO 1 is placed on row 3, so the screen checks below show that WipeQso writes to log_row and
  // not to a row taken from the QSO number.
  s.entry.log_row = 3;
  WipeQso(s, 1);

  EXPECT_TRUE(IsWiped(s.log[1]));
  EXPECT_EQ(s.log[1].points, 0);
  EXPECT_EQ(s.log[1].mult, "");
  // QSO 2 had no mark while QSO 1 held A. Now it is the first of its county and takes the
  // multiplier over, so the score is 4 x 2 = 8.
  EXPECT_EQ(s.log[2].mult, "A");
  EXPECT_EQ(TotalQsos(s), 2);
  EXPECT_EQ(ContestScore(s), 8u);
  // The entry row (screen row 12): the mark at 3, points 0 at 49, mark at 52.
  EXPECT_TRUE(
      rig.harness.TextIs(screen_map::kLogWindow, screen_map::entry_column::kNr, 3, "\xFE\xFE\xFE\xFE"));
  EXPECT_TRUE(rig.harness.TextIs(screen_map::kLogWindow, screen_map::entry_column::kPoints, 3, "0"));
  EXPECT_TRUE(rig.harness.TextIs(screen_map::kLogWindow, screen_map::entry_column::kMult, 3, " "));
  // The panel was redrawn.
  EXPECT_EQ(PanelText(rig, 2, 11, 17), "SUM   2    4   2 ");
}

TEST(Score, WipingTheEntryLineForgetsItWithoutRecounting) {
  for (const bool fix_la : {false, true}) {
    SystemRig rig;
    System& s = rig.s();
    AddLoggedQso(s, "LA1AAA/A", 1, 1, 2, "A");
    Rescore(s, 1, false, 1);
    // Record 2 is one past the only logged QSO, so it is the entry line and not yet part of the
    // log.
    QsoRecord& entry = s.log[2];
    entry.call = "LA1ZZZ/C";
    entry.date = "221226";
    entry.msg_rcvd = "AKE";
    entry.mult = "C";
    entry.points = 2;
    s.entry.fix_la = fix_la;
    s.entry.log_row = 2;
    screen_map::UseLogWindow(s.console);
    s.console.GoTo(41, 2);
    s.console.Write("AKE");

    WipeQso(s, 2);

    EXPECT_EQ(entry.call, fix_la ? "SP" : "");
    EXPECT_EQ(entry.date, "");
    EXPECT_EQ(entry.msg_rcvd, "");
    EXPECT_EQ(entry.mult, "");
    EXPECT_EQ(entry.points, 0);
    // The entry line is emptied and not marked as wiped, unlike a logged QSO.
    EXPECT_FALSE(IsWiped(entry));
    EXPECT_TRUE(rig.harness.TextIs(screen_map::kLogWindow, screen_map::entry_column::kMsgRcvd, 2, "   "));
    // Still the logged QSO alone, 2 points x 1 multiplier; the C of the entry line never counted.
    EXPECT_EQ(ContestScore(s), 2u);
  }
}

TEST(Score, PanelOfAnEmptyLog) {
  SystemRig rig;
  rig.s().station.own_county_abbrev = "\x9DST";
  DrawScorePanel(rig.s());
  const std::string double_line(17, '\xCD');
  EXPECT_EQ(PanelText(rig, 2, 1, 17), double_line);
  EXPECT_EQ(PanelText(rig, 2, 2, 17), " VARNO - B (\x9DST) ");
  EXPECT_EQ(PanelText(rig, 2, 4, 17), "PER  QSO  POI MUL");
  EXPECT_EQ(PanelText(rig, 2, 5, 17), std::string(17, '-'));
  // Part p stands on row p + 5, so the four parts take rows 6 to 9.
  EXPECT_EQ(PanelText(rig, 2, 6, 17), " 1    0    0   0 ");
  EXPECT_EQ(PanelText(rig, 2, 9, 17), " 4    0    0   0 ");
  EXPECT_EQ(PanelText(rig, 2, 11, 17), "SUM   0    0   0 ");
  EXPECT_EQ(PanelText(rig, 2, 13, 17), "TOT.SCORE      0 ");
  EXPECT_EQ(PanelText(rig, 2, 14, 17), double_line);
  // Band 80 and part 1 in big digits, a block between them.
  EXPECT_EQ(PanelText(rig, 3, 15, 15), "\xC9\xCD\xBB \xC9\xCD\xBB      \xBB ");
  // The block is in the middle row only, at column 12 between the band and the part.
  EXPECT_EQ(PanelText(rig, 3, 16, 15), "\xCC\xCD\xB9 \xBA \xBA  \xDB   \xBA ");
  EXPECT_EQ(PanelText(rig, 3, 17, 15), "\xC8\xCD\xBC \xC8\xCD\xBC      \xCA ");
  EXPECT_EQ(PanelText(rig, 2, 18, 17), double_line);
  EXPECT_EQ(PanelText(rig, 3, 19, 15), "ACTIVE WKD TIME");
  EXPECT_EQ(PanelText(rig, 3, 20, 15), " 0 HOUR  0 MIN ");
  EXPECT_EQ(PanelText(rig, 2, 21, 17), double_line);

  // Part 1's row is brown across its 17 cells, the rest cyan; text in white.
  for (int column = 2; column <= 18; ++column) EXPECT_EQ(PanelAttr(rig, column, 6) >> 4, 6) << column;
  EXPECT_EQ(PanelAttr(rig, 3, 6), 0x6F);
  // Columns 1 and 19 lie just outside the 17 cells and must keep the cyan.
  EXPECT_EQ(PanelAttr(rig, 1, 6) >> 4, 3);
  EXPECT_EQ(PanelAttr(rig, 19, 6) >> 4, 3);
  EXPECT_EQ(PanelAttr(rig, 3, 7), 0x3F);
  EXPECT_EQ(PanelAttr(rig, 10, 13), 0x3F);
  // Back in the log window with a green background.
  EXPECT_EQ(rig.s().console.Window(), (WindowRect{2, 10, 60, 16}));
  EXPECT_EQ(rig.s().console.Attribute() >> 4, 2);
}

TEST(Score, PanelAfterAQsoShowsTheCurrentPartAndBand) {
  SystemRig rig;
  System& s = rig.s();
  AddLoggedQso(s, "LA1ABC/A", 3, 2, 2, "A");
  Rescore(s, 1, false, 1);
  // The brown row and the big digits follow new_part and new_band, so both are set before drawing.
  // Part 3 puts the brown on row 8.
  s.log.new_part = 3;
  s.log.new_band = 2;
  DrawScorePanel(s);
  EXPECT_EQ(PanelText(rig, 2, 6, 17), " 1    0    0   0 ");
  EXPECT_EQ(PanelText(rig, 2, 8, 17), " 3    1    2   1 ");
  EXPECT_EQ(PanelText(rig, 2, 11, 17), "SUM   1    2   1 ");
  EXPECT_EQ(PanelText(rig, 2, 13, 17), "TOT.SCORE      2 ");
  EXPECT_EQ(PanelAttr(rig, 3, 8), 0x6F);
  EXPECT_EQ(PanelAttr(rig, 3, 6), 0x3F);
  // 40 and 3.
  EXPECT_EQ(PanelText(rig, 3, 15, 15), "\xC9   \xC9\xCD\xBB     \xC9\xCD\xBB");
  EXPECT_EQ(PanelText(rig, 3, 16, 15), "\xC8\xCD\xB9 \xBA \xBA  \xDB   \xCD\xB9");
  EXPECT_EQ(PanelText(rig, 3, 17, 15), "  \xCA \xC8\xCD\xBC     \xC8\xCD\xBC");
}

TEST(Score, TotalScoreIsTheFullProduct) {
  SystemRig rig;
  System& s = rig.s();
  // Parts and bands count from 1, so index 0 stays zero. The points are 200 + 3 x 100 = 500, the
  // multipliers 4 x (20 + 20) = 160.
  s.score.part_points = {0, 200, 100, 100, 100};
  for (int p = 1; p <= 4; ++p) s.score.worked_count[p] = {0, 20, 20};
  EXPECT_EQ(TotalPoints(s), 500);
  EXPECT_EQ(TotalMultipliers(s), 160);
  // 80000 is above 65535, so the product must not be held in 16 bits.
  EXPECT_EQ(ContestScore(s), 80000u);
  DrawScorePanel(s);
  EXPECT_EQ(PanelText(rig, 2, 13, 17), "TOT.SCORE  80000 ");
  // The log is empty here, so these sums show that the panel draws from the score counters and
  // does not recount the log.
  EXPECT_EQ(PanelText(rig, 2, 11, 17), "SUM   0  500 160 ");
}

// Full hours are taken off first and the rest is divided by 1094. 65534 / 1094 = 59.9 shows as 59,
// and the next tick is a full hour, so 60 minutes never appears. In the 12 hour case 32820 ticks
// remain, which is 30 minutes.
TEST(Score, ActiveTimeOnThePanel) {
  const struct {
    uint32_t ticks;
    const char* shown;
  } cases[] = {
      {0, " 0 HOUR  0 MIN"},
      {1093, " 0 HOUR  0 MIN"},
      {1094, " 0 HOUR  1 MIN"},
      {65534, " 0 HOUR 59 MIN"},  // the hour is 65535 ticks, not 60 x 1094
      {65535, " 1 HOUR  0 MIN"},
      {65536, " 1 HOUR  0 MIN"},
      {12 * 65535 + 30 * 1094, "12 HOUR 30 MIN"},
      {100 * 65535, "100 HOUR  0 MIN"},
  };
  for (const auto& c : cases) {
    SystemRig rig;
    rig.s().keyer.active_ticks = c.ticks;
    DrawScorePanel(rig.s());
    // The length comes from the expected text, because 100 hours makes the line one character
    // longer.
    EXPECT_EQ(PanelText(rig, 3, 20, std::string(c.shown).size()), c.shown) << c.ticks;
  }
}

TEST(Score, BigDigitsUseTheFirstFourCharacters) {
  SystemRig rig;
  rig.s().console.SetWindow(1, 1, 80, 25);
  // A digit takes three columns and a gap, so four of them end at column 15. A fifth would start
  // at column 17, where the blanks read below show that the 0 was left out.
  DrawBigDigits(rig.s(), 1, 1, "27590");
  EXPECT_EQ(rig.harness.Text(1, 1, 20), "\xC9\xCD\xBB \xC9\xCD\xBB \xC9\xCD\xBB \xC9\xCD\xBB     ");
  EXPECT_EQ(rig.harness.Text(1, 2, 20), "\xC9\xCD\xBC   \xBA \xC8\xCD\xBB \xC8\xCD\xB9     ");
  EXPECT_EQ(rig.harness.Text(1, 3, 20), "\xC8\xCD\xBC   \xCA \xC8\xCD\xBC \xC8\xCD\xBC     ");
}

}  // namespace
}  // namespace varno
