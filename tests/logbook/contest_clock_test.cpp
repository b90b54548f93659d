// SPDX-License-Identifier: GPL-3.0-or-later
// The entry line follows the program's clock: the contest's part from its
// four periods, taken at a boundary only while the new QSO's call field
// waits untyped, and the QSO rate on the key hints' last row.

#include "logbook/contest_clock.h"

#include <gtest/gtest.h>

#include "support/contest.h"
#include "support/harness.h"

namespace varno {
namespace {

// The run's settings with the clock's periods and the rate.
RunSettings ClockSettings(std::string periods, std::string rate) {
  RunSettings settings;
  settings.periods = std::move(periods);
  settings.rate = std::move(rate);
  return settings;
}

using testing::Contest;
using testing::Harness;
using testing::LogQso;
using testing::RecordOf;

constexpr int64_t kMinute = 60'000'000'000LL;

TEST(ParsePeriods, FourPartsOrNothing) {
  struct Case {
    const char* text;
    bool parsed;
  };
  const Case cases[] = {
      {"1700-1800,1800-1900,1900-2000,2000-2100", true},
      {"2300-0030,0030-0100,0100-0130,0130-0200", true},  // past midnight
      {"0000-2359,0000-0001,0000-0001,0000-0001", true},
      {"", false},
      {"1700-1800,1800-1900,1900-2000", false},                      // three parts
      {"1700-1800,1800-1900,1900-2000,2000-2100,", false},           // a comma too many
      {"1700-1800,1800-1900,1900-2000,2000-2100,2100-2200", false},  // five
      {"1700-1800;1800-1900;1900-2000;2000-2100", false},
      {"1700-1700,1800-1900,1900-2000,2000-2100", false},  // an empty period
      {"2400-0100,1800-1900,1900-2000,2000-2100", false},
      {"1760-1800,1800-1900,1900-2000,2000-2100", false},
      {"170-1800,1800-1900,1900-2000,2000-21000", false},
      {"17:0-1800,1800-1900,1900-2000,2000-2100", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ParsePeriods(c.text).has_value(), c.parsed) << c.text;
}

TEST(PeriodPartAt, FromTheStartUpToTheEnd) {
  const ContestPeriods evening = *ParsePeriods("1700-1730,1730-1800,1800-1830,2300-0030");
  struct Case {
    int minute;
    int part;
  };
  const Case cases[] = {
      {16 * 60 + 59, 0}, {17 * 60, 1},      {17 * 60 + 29, 1}, {17 * 60 + 30, 2},
      {18 * 60 + 29, 3}, {18 * 60 + 30, 0}, {23 * 60 + 59, 4}, {0, 4},
      {29, 4},           {30, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PeriodPartAt(evening, c.minute), c.part) << c.minute;
}

// Screen rows of the check area's clock line and of the key hints' last row.
constexpr int kClockLineRow = 22;
constexpr int kRateRow = 25;

std::string ClockLine(const Harness& h) { return h.Text(1, kClockLineRow, 40); }
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}
std::string EntryPart(const Harness& h, int r) { return h.Text(56, 9 + r, 3); }

class PeriodsTest : public ::testing::Test {
 protected:
  // The contest of the evening, started at 17:05:30 in part 1.
  void SetUp() override {
    contest.settings = ClockSettings("1700-1800,1800-1900,1900-2000,2000-2100", "");
    contest.Start();
  }
  // The program's clock runs on, and the program looks at it.
  void Minutes(int n) {
    h.machine().AdvanceClock(n * kMinute);
    h.Settle();
  }
  Contest contest;
  Harness& h = contest.h;
};

TEST_F(PeriodsTest, ABoundaryChangesThePartOfTheWaitingCallField) {
  EXPECT_EQ(ClockLine(h), Padded(" Part 1 from 1700 ", 40));
  LogQso(h, "LA2XYZ/C", "AKE");
  Minutes(55);  // 18:00:30
  EXPECT_EQ(ClockLine(h), Padded(" Part 2 from 1800 ", 40));
  EXPECT_EQ(EntryPart(h, 2), "(2)");
  LogQso(h, "LA2XYZ/C", "AKE");  // no dupe in the new part
  const std::string log = h.File("TEST.LOG");
  EXPECT_EQ(RecordOf(log, 0).part, 1);
  EXPECT_EQ(RecordOf(log, 1).part, 2);
  EXPECT_EQ(RecordOf(log, 1).points, 2);
}

// A typed call holds the part while it is typed; stamped in the next
// period at its commit, the QSO goes there, as the log checker files it.
TEST_F(PeriodsTest, ATypedCallHoldsThePartUntilItsCommitStampsItInTheNext) {
  LogQso(h, "LA2XYZ/C", "AKE");
  Minutes(54);  // 17:59:30
  h.Type("LA2XY");
  Minutes(1);  // 18:00:30
  EXPECT_EQ(EntryPart(h, 2), "(1)");
  h.Type("Z/C");  // a dupe in part 1
  h.Press("<enter><enter><enter>");
  h.Type("AKE");
  h.Press("<enter>");
  const QsoRecord second = RecordOf(h.File("TEST.LOG"), 1);
  EXPECT_EQ(second.time.str(), "1800");
  EXPECT_EQ(second.part, 2);
  EXPECT_EQ(second.points, 2);
  EXPECT_EQ(second.mult.str(), "C");  // the first C of part 2
  EXPECT_EQ(ClockLine(h), Padded(" QSO 2 goes to part 2 by its time ", 40));
  EXPECT_EQ(EntryPart(h, 2), "(2)");
  EXPECT_EQ(EntryPart(h, 3), "(2)");
  std::string faults;
  EXPECT_EQ(testing::Squeezed(testing::ScoreRows(h)), testing::ScoreFromRecords(h.File("TEST.LOG"), faults));
  EXPECT_EQ(faults, "");
}

TEST_F(PeriodsTest, APartChosenByHandHoldsUntilTheNextBoundary) {
  h.Press("<a-3>");
  Minutes(10);  // 17:15:30, still part 1 by the clock
  EXPECT_EQ(EntryPart(h, 1), "(3)");
  LogQso(h, "LA2XYZ/C", "AKE");
  Minutes(45);  // 18:00:30
  LogQso(h, "LA3XYZ/C", "AKE");
  const std::string log = h.File("TEST.LOG");
  EXPECT_EQ(RecordOf(log, 0).part, 3);
  EXPECT_EQ(RecordOf(log, 1).part, 2);
}

TEST_F(PeriodsTest, OutsideEveryPeriodThePartStaysAndTheCheckAreaSaysSoOnce) {
  Minutes(60 * 4);  // 21:05:30
  EXPECT_EQ(ClockLine(h), Padded(" The clock is outside the contest periods ", 40));
  EXPECT_EQ(EntryPart(h, 1), "(1)");
  LogQso(h, "LA2XYZ/C", "AKE");  // the dupe check's list covers the line
  Minutes(1);
  EXPECT_NE(ClockLine(h), Padded(" The clock is outside the contest periods ", 40));
  LogQso(h, "LA3XYZ/C", "AKE");
  EXPECT_EQ(RecordOf(h.File("TEST.LOG"), 1).part, 1);
}

TEST(Periods, ADamagedValueIsOneLineAndThePartIsTheOperatorsAlone) {
  Contest contest;
  Harness& h = contest.h;
  contest.settings = ClockSettings("1700-1800", "");
  contest.Start();
  EXPECT_EQ(h.Text(1, kClockLineRow, 61),
            Padded(" VARNO_PERIODS is not HHMM-HHMM,HHMM-HHMM,HHMM-HHMM,HHMM-HHMM ", 61));
  h.Press("<a-2>");
  h.machine().AdvanceClock(60 * kMinute);
  h.Settle();
  LogQso(h, "LA2XYZ/C", "AKE");
  EXPECT_EQ(RecordOf(h.File("TEST.LOG"), 0).part, 2);
}

TEST(Rate, TheLastHourAndTheLastTenMinutesOnTheKeyHints) {
  Contest contest;
  Harness& h = contest.h;
  contest.settings = ClockSettings("", "1");
  contest.Start();
  EXPECT_EQ(h.Text(62, kRateRow, 19), Padded(" Rate 0/h 10m 0/h", 19));
  LogQso(h, "LA2XYZ/C", "AKE");
  LogQso(h, "LA3XYZ/C", "AKE");
  EXPECT_EQ(h.Text(62, kRateRow, 19), Padded(" Rate 2/h 10m 12/h", 19));
  // Refreshed with the clock, with no key typed.
  struct Step {
    int minutes;
    const char* rate;
  };
  const Step steps[] = {
      {9, " Rate 2/h 10m 12/h"},  // 17:14:30: the QSOs of 17:05 are 9 minutes old
      {1, " Rate 2/h 10m 0/h"},   // 17:15:30
      {49, " Rate 2/h 10m 0/h"},  // 18:04:30
      {1, " Rate 0/h 10m 0/h"},   // 18:05:30
  };
  for (const Step& step : steps) {
    h.machine().AdvanceClock(step.minutes * kMinute);
    h.Settle();
    EXPECT_EQ(h.Text(62, kRateRow, 19), Padded(step.rate, 19)) << step.minutes;
  }
}

// Seconds before a boundary the stamp, the clock on the top line, the
// part and the rate all read the old minute, and just after it the new one.
TEST(OneClock, TheStampTheTopLineThePartAndTheRateAgreeAtABoundary) {
  Contest contest;
  Harness& h = contest.h;
  contest.settings = ClockSettings("1700-1730,1730-1800,1800-1830,1830-1900", "1");
  contest.Start();  // 17:05:30
  const auto top_line = [&h] {
    h.Tick(140);  // the user tick writes the clock
    return h.Text(screen_map::kClockColumn, screen_map::kClockRow, 8);
  };
  h.machine().AdvanceClock(24 * kMinute + 22'000'000'000LL);  // 17:29:52
  h.Settle();
  EXPECT_EQ(top_line(), "17:29:52");
  LogQso(h, "LA2XYZ/C", "AKE");
  EXPECT_EQ(RecordOf(h.File("TEST.LOG"), 0).time.str(), "1729");
  EXPECT_EQ(RecordOf(h.File("TEST.LOG"), 0).part, 1);
  EXPECT_EQ(h.Text(62, kRateRow, 19), Padded(" Rate 1/h 10m 6/h", 19));
  h.machine().AdvanceClock(10'000'000'000LL);  // 17:30:02
  h.Settle();
  EXPECT_EQ(top_line(), "17:30:02");
  EXPECT_EQ(ClockLine(h), Padded(" Part 2 from 1730 ", 40));
  LogQso(h, "LA2XYZ/C", "AKE");
  const QsoRecord second = RecordOf(h.File("TEST.LOG"), 1);
  EXPECT_EQ(second.time.str(), "1730");
  EXPECT_EQ(second.part, 2);
  EXPECT_EQ(second.points, 2);
}

TEST(Rate, OffTheRowIsTheProgramsOwn) {
  Contest contest;
  Harness& h = contest.h;
  contest.settings = ClockSettings("", "0");
  contest.Start();
  LogQso(h, "LA2XYZ/C", "AKE");
  h.machine().AdvanceClock(kMinute);
  h.Settle();
  EXPECT_EQ(h.Text(62, kRateRow, 19), Padded("  varno for Linux", 19));
  EXPECT_EQ(h.Text(1, kClockLineRow, 61).find("Part"), std::string::npos);
}

}  // namespace
}  // namespace varno
