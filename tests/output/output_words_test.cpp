// PRINTLOG and ADIF typed into the call field of a running contest write
// their files and say so on the command-message row.

#include <gtest/gtest.h>

#include "support/contest.h"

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

}  // namespace
}  // namespace varno
