// PRINTLOG, ADIF and CABRILLO typed into the call field of a running
// contest write their files and say so on the command-message row.

#include <gtest/gtest.h>

#include "base/version.h"
#include "setup/command_words.h"
#include "support/contest.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::Harness;

TEST(OutputWords, AdifAndPrintlogWriteTheirFilesAndConfirm) {
  Harness h;
  testing::StartContest(h);
  testing::LogQso(h, "LA1ABC/A", "OSL");
  h.Type("ADIF");
  h.Press("<enter>");
  ASSERT_TRUE(h.HasFile("TEST.ADI"));
  EXPECT_NE(h.File("TEST.ADI").find("<call:8>LA1ABC/A"), std::string::npos) << h.File("TEST.ADI");
  EXPECT_NE(h.Row(18).find("CONVERSION OK -> TEST.ADI !"), std::string::npos) << h.Row(18);
  EXPECT_TRUE(h.TextIs(15, 11, "              "));  // the call field is empty again

  h.Type("PRINTLOG");
  h.Press("<enter>");
  h.Type("FT-1000MP\rDipole\r100\r30\r");
  ASSERT_TRUE(h.HasFile("TEST.FIL"));
  EXPECT_NE(h.File("TEST.FIL").find("LA1ABC/A"), std::string::npos);
  EXPECT_NE(h.Row(18).find("CONTEST LOG OK -> TEST.FIL"), std::string::npos) << h.Row(18);
}

// The Cabrillo log claims the power only once this run's PRINTLOG has
// asked for it.
TEST(OutputWords, CabrilloWritesTheLogForTheCheckerAndConfirms) {
  Harness h;
  testing::StartContest(h);
  testing::LogQso(h, "LA1ABC/A", "OSL");
  h.Type("CABRILLO");
  h.Press("<enter>");
  ASSERT_TRUE(h.HasFile("TEST.CBR"));
  EXPECT_FALSE(h.HasFile(".TEST.CBR.tmp"));
  EXPECT_NE(h.Row(18).find(" CABRILLO LOG OK -> TEST.CBR "), std::string::npos) << h.Row(18);
  EXPECT_TRUE(h.TextIs(15, 11, "              "));  // the call field is empty again
  const std::string first = h.File("TEST.CBR");
  EXPECT_EQ(first.substr(0, first.find("CONTEST:")),
            "START-OF-LOG: 3.0\r\nCREATED-BY: varno " + std::string(ProgramVersion()) + "\r\n");
  EXPECT_NE(first.find("\r\nCONTEST: VARNOS-TEST\r\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("CATEGORY-POWER"), std::string::npos) << first;
  EXPECT_NE(first.find("\r\nCLAIMED-SCORE: 2\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find("\r\nQSO:  3500 CW 2026-12-22 1705 LA9XX/B       599 OEST   LA1ABC/A      599 OSL\r\n"
                       "END-OF-LOG:\r\n"),
            std::string::npos)
      << first;

  h.Type("PRINTLOG");
  h.Press("<enter>");
  h.Type("FT-1000MP\rDipole\r400\r30\r");
  h.Type("CABRILLO");
  h.Press("<enter>");
  EXPECT_NE(h.File("TEST.CBR").find("\r\nCATEGORY-TRANSMITTER: ONE\r\nCATEGORY-POWER: HIGH\r\n"),
            std::string::npos)
      << h.File("TEST.CBR");
  EXPECT_NE(h.Row(18).find(" CABRILLO LOG OK -> TEST.CBR "), std::string::npos) << h.Row(18);
}

TEST(OutputWords, TheRunsSettingsNameTheContest) {
  Harness h;
  RunSettings settings;
  settings.contest = "NRAU-BALTIC";
  testing::StartContest(h, {}, settings);
  h.Type("CABRILLO");
  h.Press("<enter>");
  EXPECT_NE(h.File("TEST.CBR").find("\r\nCONTEST: NRAU-BALTIC\r\n"), std::string::npos) << h.File("TEST.CBR");
}

// Only the whole word writes the file; anything near it is a call.
TEST(OutputWords, CabrilloIsOneWholeWord) {
  struct Case {
    const char* text;
    uint8_t outcome;
  };
  const Case cases[] = {
      {"CABRILLO", command_outcome::kHandled},      {"CABRILL", command_outcome::kNotACommand},
      {"CABRILLO2", command_outcome::kNotACommand}, {"CABRILLOS", command_outcome::kNotACommand},
      {"XCABRILLO", command_outcome::kNotACommand},
  };
  for (const Case& c : cases) {
    Harness h;
    uint8_t outcome = 255;
    testing::RunOnSystem(h, [&outcome, &c](System& s) { outcome = RunCommandWord(s, c.text); });
    h.Press("x");
    EXPECT_EQ(outcome, c.outcome) << c.text;
    EXPECT_EQ(h.HasFile("TEST.CBR"), c.outcome == command_outcome::kHandled) << c.text;
  }
}

}  // namespace
}  // namespace varno
