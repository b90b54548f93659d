// SPDX-License-Identifier: GPL-3.0-or-later
// The logger as a whole on the scripted PC: from the command line through
// the entry loop to quitting, read on the screen and in the files.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "contest/startup.h"
#include "logbook/qso_record.h"
#include "support/contest.h"
#include "support/harness.h"

namespace varno {
namespace {

using screen_map::kCheckArea;
using screen_map::kLogWindow;
using screen_map::kScorePanel;
using testing::Contest;
using testing::Harness;
using testing::RecordOf;
namespace entry_column = screen_map::entry_column;

const std::string& kParameterFile = testing::kContestParameterFile;

class ProgramTest : public ::testing::Test {
 protected:
  Contest c;
  Harness& h = c.h;
};

TEST_F(ProgramTest, FirstRunThroughTheSetupToACommittedQso) {
  h.machine().SetUtc(2026, 2, 3, 13, 5, 30);
  h.Start(RunProgram, {"first"});
  ASSERT_TRUE(h.TextIs(5, 5, "C  A  L  L      :"));
  h.Press("LA1ABC<enter>");
  h.Press("<down><down><enter>");  // the third county, Akershus "C"
  h.Press("KARI<enter>HOME<enter>AWAY<enter>");
  h.Press("<enter>");  // category A
  h.Press("<enter>");  // no port on this machine
  h.Press("<enter>");  // accept
  ASSERT_TRUE(h.HasFile("FIRST.PAR"));
  h.Press("<esc>");  // the help shown at every start
  ASSERT_TRUE(h.TextIs(46, 10, "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD TIME OK? "));
  h.Press("<enter><enter>");
  EXPECT_FALSE(h.HasFile("FIRST.LOG"));  // nothing is written before a commit
  c.Log("LA2XYZ/A", "OSL");
  const std::string log = h.File("FIRST.LOG");
  ASSERT_EQ(log.size(), 53u);
  const std::string expected(
      "\x04   1"
      "\x06"
      "030226"
      "\x04"
      "1305"
      "\x08LA2XYZ/A\0\0\0\0\0\0"
      "\x01"
      "\x03"
      "599"
      "\x03"
      "AKE"
      "\x03"
      "599"
      "\x03OSL"
      "\x01"
      "A"
      "\x02"
      "\x01",
      53);
  EXPECT_EQ(log, expected);
  c.Quit();
  EXPECT_EQ(h.File("FIRST.LOG"), expected);
}

TEST_F(ProgramTest, RestartResumesTheContestFromTheFiles) {
  c.Start();
  c.Log("LA2XYZ/A", "OSL");
  c.Log("LA3QQ/C", "AKE");
  c.Quit();
  const std::string log = h.File("TEST.LOG");
  ASSERT_EQ(log.size(), 106u);

  Contest again;
  again.h.PutFile("TEST.PAR", h.File("TEST.PAR"));
  again.h.PutFile("TEST.LOG", log);
  again.Resume();
  EXPECT_TRUE(again.h.TextIs(kCheckArea, 1, 1, std::string(61, ' ')));  // the check area lists nothing
  EXPECT_TRUE(again.h.TextIs(kLogWindow, entry_column::kCall, 1, "LA2XYZ/A"));
  EXPECT_TRUE(again.h.TextIs(kLogWindow, entry_column::kCall, 2, "LA3QQ/C"));
  EXPECT_TRUE(again.h.TextIs(kLogWindow, entry_column::kNr, 3, "   3"));
  // The message chain goes on from the loaded log.
  EXPECT_TRUE(again.h.TextIs(kLogWindow, entry_column::kMsgSent, 3, "AKE"));
  again.Log("LA4RR/D", "HED");
  again.Quit();
  const std::string after = again.h.File("TEST.LOG");
  ASSERT_EQ(after.size(), 159u);
  EXPECT_EQ(after.substr(0, 106), log);
  EXPECT_EQ(RecordOf(after, 2).msg_sent.view(), "AKE");
}

TEST_F(ProgramTest, CallWithoutCountyIsRefusedWithASlashToTypeItAfter) {
  c.Start();
  h.Type("LA1ABC");
  h.Press("<enter>");
  EXPECT_TRUE(h.TextIs(kCheckArea, 19, 1, " Error in CALL - varno ? "));
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kCall, 1, "LA1ABC/"));
  h.Press("A<enter>");  // the county letter after the slash, and on
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kPoints, 1, "2"));
}

TEST_F(ProgramTest, ThirdCharacterNotADigitAsksForTheNumber) {
  c.Start();
  h.Press("LAXABC<enter>");
  EXPECT_TRUE(h.TextIs(kCheckArea, 19, 1, " Error in CALL - number ? "));
}

TEST_F(ProgramTest, DupeIsListedInRedScoresNothingAndStillCounts) {
  c.Start();
  c.Log("LA2XYZ/A", "OSL");
  h.Type("LA2XYZ/C");
  h.Press("<enter>");
  // The earlier QSO is listed in light red on blue in the check area.
  EXPECT_TRUE(h.TextIs(kCheckArea, 1, 1, "    1 22-12-26  1705 LA2XYZ/A 599 OSL 80 2 (1)"));
  EXPECT_EQ(h.CellAt(kCheckArea, 7, 1).attr, 0x1C);
  // The call in the entry row turns red with blocks to 13 columns.
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kCall, 2, "LA2XYZ/C\xDB\xDB\xDB\xDB\xDB"));
  EXPECT_EQ(h.CellAt(kLogWindow, entry_column::kCall, 2).attr & 0x0F, 12);
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kPoints, 2, "0"));
  h.Press("<enter><enter>AKE<enter>");
  c.Quit();
  const QsoRecord dupe = RecordOf(h.File("TEST.LOG"), 1);
  EXPECT_EQ(dupe.points, 0);
  EXPECT_EQ(dupe.mult.view(), "");
}

TEST_F(ProgramTest, MultipliersPerPartAndBandAndNeverTheOwnCounty) {
  c.Start();
  c.Log("LA2XYZ/A", "OSL");    // new: A, part 1, 80
  c.Log("LA3QQ/A", "OSL");     // A again, same part and band
  c.Log("LA4RR/B", "\x9DST");  // own county
  h.Press("<a-f2>");           // with the field still empty: no call error
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kCall, 4, "              "));
  c.Log("LA5SS/A", "OSL");  // A on 40: new
  h.Press("<a-2>");
  c.Log("LA6TT/A", "OSL");  // A in part 2 on 40: new
  c.Quit();
  const std::string log = h.File("TEST.LOG");
  const char* marks[] = {"A", "", "", "A", "A"};
  const uint8_t bands[] = {1, 1, 1, 2, 2};
  const uint8_t parts[] = {1, 1, 1, 1, 2};
  for (int k = 0; k < 5; ++k) {
    const QsoRecord qso = RecordOf(log, k);
    EXPECT_EQ(qso.mult.view(), marks[k]) << "QSO " << k + 1;
    EXPECT_EQ(qso.band, bands[k]) << "QSO " << k + 1;
    EXPECT_EQ(qso.part, parts[k]) << "QSO " << k + 1;
    EXPECT_EQ(qso.points, 2) << "QSO " << k + 1;
  }
}

TEST_F(ProgramTest, ScorePanelGrowsWithEachQso) {
  c.Start();
  c.Log("LA2XYZ/A", "OSL");
  c.Log("LA3QQ/C", "AKE");
  // SUM: 2 QSOs, 4 points, 2 multipliers; score 8.
  EXPECT_TRUE(h.TextIs(kScorePanel, 2, 11, "SUM   2    4   2"));
  EXPECT_TRUE(h.TextIs(kScorePanel, 2, 13, "TOT.SCORE      8"));
}

TEST_F(ProgramTest, MessageChainAcrossQsos) {
  c.Start();
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kMsgSent, 1, "\x9DST"));  // the own county first
  c.Log("LA2XYZ/A", "OSL");
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kMsgSent, 2, "OSL"));
  c.Log("LA3QQ/C", "AKE");
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kMsgSent, 3, "AKE"));
}

TEST_F(ProgramTest, WipeAndRescoreMoveTheMultiplierToTheNextQsoOfTheCounty) {
  c.Start();
  c.Log("LA2XYZ/A", "OSL");
  c.Log("LA3QQ/A", "OSL");
  h.Press("<up><up>");  // back to QSO 1
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kCall, 1, "LA2XYZ/A"));
  h.Press("<a-w>");
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kNr, 1, "\xFE\xFE\xFE\xFE"));
  EXPECT_TRUE(h.TextIs(kScorePanel, 2, 11, "SUM   1    2   1"));
  c.Quit();
  const std::string log = h.File("TEST.LOG");
  EXPECT_EQ(RecordOf(log, 0).nr.view(), kWipedNr);
  EXPECT_EQ(RecordOf(log, 0).points, 0);
  EXPECT_EQ(RecordOf(log, 1).mult.view(), "A");
}

TEST_F(ProgramTest, CorrectingAnOlderQsoRewritesItsRecordOnly) {
  c.Start();
  c.Log("LA2XYZ/A", "OSL");
  c.Log("LA3QQ/C", "AKE");
  c.Log("LA4RR/D", "HED");
  const std::string before = h.File("TEST.LOG");
  h.Press("<up><up><up>");  // QSO 1
  h.Press("<tab>");         // to RST received
  h.Press("<home>579<enter>");
  h.Press("<enter>");  // the message as it stands commits the QSO
  const std::string after = h.File("TEST.LOG");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(RecordOf(after, 0).rst_rcvd.view(), "579");
  EXPECT_EQ(after.substr(53), before.substr(53));
  // The entry line moved on to QSO 2.
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kCall, 2, "LA3QQ/C"));
}

TEST_F(ProgramTest, QuitAnswers) {
  struct Case {
    const char* keys;
    bool quits;
  } cases[] = {{"y", true}, {"Y", true}, {"<enter>", true}, {"n", false}, {"<esc>", false}, {"<f1>", false}};
  for (const Case& c : cases) {
    Contest one;
    one.Start();
    Harness& run = one.h;
    run.Press("<a-x>");
    EXPECT_TRUE(run.TextIs(20, 23, "  Are you sure ?  (Y/N) ")) << c.keys;
    run.Press(c.keys);
    EXPECT_EQ(run.Ended(), c.quits) << c.keys;
    if (c.quits) {
      EXPECT_EQ(run.ExitCode(), 0);
      EXPECT_EQ(run.File("TEST.LOG"), "") << "an empty log is an empty file";
      EXPECT_EQ(run.machine().DivisorChanges().back(), 65535u);
    } else {
      EXPECT_FALSE(run.TextIs(20, 23, "  Are you sure ?"));
    }
  }
}

TEST_F(ProgramTest, LogNameAtThePrompt) {
  struct Case {
    const char* typed;
    const char* name;
  } cases[] = {
      {"my log<enter>", "mylog"},
      {"a.b<enter>xyz<enter>", "xyz"},  // refused, and read again without a prompt
      {"AB CD EFGH<enter>", "ABCDEF"},  // the first 8 characters, then the blanks go
      {"<enter>ok<enter>", "ok"},
  };
  for (const Case& c : cases) {
    Harness run;
    run.PutFile(std::string(c.name) + ".PAR", kParameterFile);
    run.Start(RunProgram);
    EXPECT_TRUE(run.TextIs(1, 2, "Enter file name (max. 8 char) : "));
    run.Press(c.typed);
    run.Press("<esc>");  // the help shown at every start
    EXPECT_TRUE(run.TextIs(45, 10, "\xC9")) << c.typed << "\n" << run.Screen();
  }
}

TEST_F(ProgramTest, FullLogRefusesTheCommitAndKeepsEveryQso) {
  h.machine().SetFreeMemory(2 * 90);  // room for two QSOs
  c.Start();
  c.Log("LA2XYZ/A", "OSL");
  c.Log("LA3QQ/C", "AKE");
  c.Log("LA4RR/D", "HED");
  EXPECT_TRUE(h.TextIs(kCheckArea, 2, 1, " The log is full: 2 QSOs."));
  EXPECT_EQ(h.File("TEST.LOG").size(), 106u);
  c.Quit();
  EXPECT_EQ(h.File("TEST.LOG").size(), 106u);
}

TEST_F(ProgramTest, HangUpKeepsTheLogAsAQuitWould) {
  c.Start();
  c.Log("LA2XYZ/A", "OSL");
  h.Type("LA3Q");
  h.pc().RequestHangup();
  EXPECT_EQ(h.ExitCode(), 0);
  EXPECT_EQ(h.File("TEST.LOG").size(), 53u);
  EXPECT_EQ(h.File("TEST.PAR"), kParameterFile);
}

TEST_F(ProgramTest, PartialRecordAfterACrashIsReportedAndOverwritten) {
  c.Start();
  c.Log("LA2XYZ/A", "OSL");
  c.Quit();
  const std::string whole = h.File("TEST.LOG");
  Contest again;
  again.Start(whole + whole.substr(0, 20));  // the write of QSO 2 was cut short
  EXPECT_TRUE(again.h.TextIs(kCheckArea, 2, 1, " Log file ended in a partial record: 20 bytes dropped "));
  EXPECT_EQ(again.h.File("TEST.LOG").size(), 73u);  // loading leaves the file alone
  again.Log("LA3QQ/C", "AKE");
  EXPECT_EQ(again.h.File("TEST.LOG").size(), 106u);
  EXPECT_EQ(RecordOf(again.h.File("TEST.LOG"), 1).call.view(), "LA3QQ/C");
}

TEST_F(ProgramTest, CommandLineWordIsTheLogNameInCapitals) {
  c.Start();
  c.Log("LA2XYZ/A", "OSL");
  EXPECT_TRUE(h.HasFile("TEST.LOG"));
}

}  // namespace
}  // namespace varno
