// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/practice_report.h"

#include <gtest/gtest.h>

namespace varno {
namespace {

// Five stations worked in part 1 on 80, a sixth that called and was never
// logged, and one that called and never had its TU.
TEST(JudgeQsos, GivesEachQsoItsVerdictAndScoresOnlyTheVerified) {
  CountyTable counties;
  FillBuiltInCounties(counties);
  // A station's position in this list is its number in completed and called below, so reordering
  // it changes the verdicts.
  const std::vector<Station> stations = {{"LA1AA/A", "OSL"}, {"LA2BB/B", "\x9DST"}, {"LA3CC/C", "AKE"},
                                         {"LA4DD/D", "HED"}, {"LA5EE/E", "OPP"},    {"LA6FF/F", "BUS"}};
  // Stations 4 and 5 are missing here: LA5EE/E is in the log and becomes NIL, LA6FF/F is not and
  // ends up among the unlogged.
  const std::vector<TruthQso> completed = {{0, 1, 1, 10}, {1, 1, 1, 20}, {2, 1, 1, 30}, {3, 1, 1, 40}};
  const std::vector<int> called = {0, 1, 2, 3, 4, 5};
  struct Row {
    const char* call;
    const char* county;
    uint8_t points;
    const char* mult;
    Verdict verdict;
  };
  const Row rows[] = {
      {"LA1AA/A", "OSL", 2, "A", Verdict::kOk},
      {"LA2BB/B", "\x9DST", 2, "", Verdict::kOk},          // the own county: no multiplier
      {"LA3CC/C", "OSL", 2, "C", Verdict::kBustedCounty},  // AKE sent
      {"LA4DE/D", "HED", 2, "D", Verdict::kBustedCall},    // LA4DD/D worked
      {"LA5EE/E", "OPP", 2, "E", Verdict::kNil},           // it never heard the TU
      {"LA1AA/A", "OSL", 0, "", Verdict::kDupe},
      {"LA7ZZ/Z", "VES", 2, "Z", Verdict::kBustedCall},  // nobody has that call
  };
  std::vector<LoggedQso> qsos;
  for (const Row& r : rows) {
    LoggedQso q;
    q.nr = static_cast<int>(qsos.size()) + 1;
    q.call = r.call;
    q.county = r.county;
    q.points = r.points;
    q.mult = r.mult;
    // The minutes run 0, 3, 6 up to 18, which spreads the seven QSOs over two ten-minute stretches
    // for the rate check.
    q.minute = static_cast<int>(qsos.size()) * 3;
    qsos.push_back(q);
  }
  const PracticeReport report = JudgeQsos(qsos, stations, completed, called, counties, "B", 60);
  ASSERT_EQ(report.verdicts.size(), qsos.size());
  // Comparing the words instead of the enum values makes a failure readable.
  for (size_t n = 0; n < qsos.size(); ++n)
    EXPECT_EQ(VerdictWord(report.verdicts[n]), std::string(VerdictWord(rows[n].verdict))) << qsos[n].call;
  EXPECT_EQ(report.unlogged, std::vector<std::string>{"LA6FF/F"});
  // Six rows carry 2 points and the dupe none, so 12; the multipliers A, C, D, E and Z make 5.
  EXPECT_EQ(report.RawScore(), 12 * 5);
  // Only the two kOk rows count, 2 + 2 points. Of these only LA1AA/A brings a multiplier, as the
  // other gave the operator's own county.
  EXPECT_EQ(report.verified_points, 4);
  EXPECT_EQ(report.verified_mults, 1);
  EXPECT_EQ(report.VerifiedScore(), 4);
  // Minutes 0, 3, 6 and 9 fall in the first ten, and 12, 15 and 18 in the second; 60 minutes give
  // six entries, empty ones included.
  EXPECT_EQ(report.rate, (std::vector<int>{4, 3, 0, 0, 0, 0}));
  EXPECT_EQ(report.missed, "A1 D1 E1 K1");  // AKE logged as OSL, LA4DD/D as LA4DE/D

  // The text is searched for whole lines, so the wording and order inside a line matter but other
  // lines may come between. The verdict counts must add up to the QSOs: 2 + 2 + 1 + 1 + 1 = 7.
  const std::string text = ReportText(
      report, qsos, 95.0, {{FunctionKeySource(1), 4}, {TapSource::kIns, 7}, {TapSource::kAutoF3, 6}});
  EXPECT_NE(text.find("QSO 3 LA3CC/C OSL 1 80 BUSTED-COUNTY\n"), std::string::npos) << text;
  EXPECT_NE(text.find("NOT LOGGED LA6FF/F\n"), std::string::npos) << text;
  EXPECT_NE(text.find("QSOS 7 OK 2 BUSTED-CALL 2 BUSTED-COUNTY 1 NIL 1 DUPE 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("SCORE RAW 60 (12 x 5) VERIFIED 4 (4 x 1)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nSENT F1 4 INS 7 +F3 6\n"), std::string::npos) << text;
}

TEST(JudgeQsos, AStationWorkedInAnotherPartIsNoDupe) {
  CountyTable counties;
  FillBuiltInCounties(counties);
  const std::vector<Station> stations = {{"LA1AA/A", "OSL"}};
  // The second and third fields are part and band, matching the arrays below.
  const std::vector<TruthQso> completed = {{0, 1, 1, 10}, {0, 2, 1, 20}, {0, 2, 2, 30}};
  std::vector<LoggedQso> qsos(3);
  const uint8_t parts[] = {1, 2, 2}, bands[] = {1, 1, 2};
  for (size_t n = 0; n < 3; ++n) {
    qsos[n].call = "LA1AA/A";
    qsos[n].county = "OSL";
    qsos[n].part = parts[n];
    qsos[n].band = bands[n];
    qsos[n].points = 2;
    qsos[n].mult = "A";
  }
  const PracticeReport report = JudgeQsos(qsos, stations, completed, {0}, counties, "B", 60);
  // The second QSO differs from the first only in its part and the third from the second only in
  // its band, so leaving either out of the dupe check would turn one of them into a dupe.
  EXPECT_EQ(report.Count(Verdict::kOk), 3);
  EXPECT_EQ(report.verified_mults, 3);  // a multiplier per part and band
}

}  // namespace
}  // namespace varno
