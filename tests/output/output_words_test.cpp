// SPDX-License-Identifier: GPL-3.0-or-later
// PRINTLOG, ADIF and CABRILLO typed into the call field of a running
// contest write their files and say so on the command-message row.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/version.h"
#include "contest/command_words.h"
#include "support/contest.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::Contest;
using testing::Harness;
namespace fs = std::filesystem;

struct OutputWord {
  const char* word;
  const char* answers;  // the dialog's, if it has one
  const char* file;
  const char* done;  // the command message of a written file
};
const OutputWord kOutputWords[] = {
    {"PRINTLOG", "FT-1000MP\rDipole\r100\r30\r", "TEST.FIL", "CONTEST LOG OK -> TEST.FIL"},
    {"ADIF", "", "TEST.ADI", "CONVERSION OK -> TEST.ADI !"},
    {"CABRILLO", "", "TEST.CBR", " CABRILLO LOG OK -> TEST.CBR "},
};

void RunOutputWord(Harness& h, const OutputWord& w) {
  h.Type(w.word);
  h.Press("<enter>");
  if (*w.answers) h.Type(w.answers);
}

// All bytes a pipe or a terminal's other end has for us now.
std::string Drain(int fd) {
  std::string data;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<size_t>(n));
  return data;
}

TEST(OutputWords, AdifAndPrintlogWriteTheirFilesAndConfirm) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  testing::LogQso(h, "LA1ABC/A", "OSL");
  h.Type("ADIF");
  h.Press("<enter>");
  ASSERT_TRUE(h.HasFile("TEST.ADI"));
  EXPECT_NE(h.File("TEST.ADI").find("<call:8>LA1ABC/A"), std::string::npos) << h.File("TEST.ADI");
  EXPECT_NE(h.Row(18).find("CONVERSION OK -> TEST.ADI !"), std::string::npos) << h.Row(18);
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 2,
                       "              "));  // the call field is empty again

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
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  testing::LogQso(h, "LA1ABC/A", "OSL");
  h.Type("CABRILLO");
  h.Press("<enter>");
  ASSERT_TRUE(h.HasFile("TEST.CBR"));
  EXPECT_FALSE(h.HasFile(".TEST.CBR.tmp"));
  EXPECT_NE(h.Row(18).find(" CABRILLO LOG OK -> TEST.CBR "), std::string::npos) << h.Row(18);
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 2,
                       "              "));  // the call field is empty again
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
  Contest contest;
  Harness& h = contest.h;
  RunSettings settings;
  settings.contest = "NRAU-BALTIC";
  contest.settings = settings;
  contest.Start();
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

// A file the system refuses is said in the check area and the contest
// goes on: what the operator changes afterwards still reaches TEST.PAR at
// the quit.
TEST(OutputWords, ARefusedFileLeavesTheContestRunning) {
  struct Fault {
    const char* what;
    std::function<void(Harness&, const char* file)> make;
    const char* reason;
  } faults[] = {
      {"a folder of that name",
       [](Harness& h, const char* file) { fs::create_directory(fs::path(h.folder()) / file); },
       "Is a directory"},
      {"a full disk with every QSO on disk", [](Harness& h, const char*) { h.disk().FailWrites(ENOSPC); },
       "No space left on device"},
  };
  for (const OutputWord& w : kOutputWords)
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(w.word) + ", " + f.what);
      Contest contest;
      Harness& h = contest.h;
      contest.Start();
      testing::LogQso(h, "LA1ABC/A", "OSL");
      f.make(h, w.file);
      RunOutputWord(h, w);
      ASSERT_FALSE(h.Ended()) << h.Report();
      EXPECT_TRUE(h.TextIs(2, 19, std::string(" ") + w.file + " not written: " + f.reason + " "))
          << h.Screen();
      EXPECT_TRUE(h.TextIs(2, 20, " Every QSO is on disk; varno goes on "));
      EXPECT_EQ(h.Row(18).find(w.done), std::string::npos) << h.Row(18);
      h.disk().Heal();
      h.Press("<s-f2>5NN<enter>");
      testing::LogQso(h, "LA2BCD/C", "AKE");
      h.Press("<a-x>y");
      ASSERT_EQ(h.ExitCode(), 0) << h.Report();
      EXPECT_NE(h.File("TEST.PAR").find("CQ TEST  LA9XX/B LA9XX/B\r\n5NN\r\n"), std::string::npos)
          << h.File("TEST.PAR");
      EXPECT_EQ(h.File("TEST.LOG").size(), 2 * kQsoRecordSize);
    }
}

// An output whose name leads to a named pipe or a device (a printer, a
// spooler) is written into it as it stands, never replaced by a file; a
// pipe nobody reads is refused at once instead of holding the contest.
TEST(OutputWords, APipeOrADeviceIsWrittenInPlace) {
  for (const OutputWord& w : kOutputWords) {
    SCOPED_TRACE(w.word);
    Contest contest;
    Harness& h = contest.h;
    contest.Start();
    testing::LogQso(h, "LA1ABC/A", "OSL");
    const fs::path spool = fs::path(h.folder()) / "spool";
    fs::create_directory(spool);
    ASSERT_EQ(mkfifo((spool / "lp").c_str(), 0600), 0);
    fs::create_symlink("spool/lp", fs::path(h.folder()) / w.file);

    // Nobody reads the pipe yet.
    RunOutputWord(h, w);
    ASSERT_FALSE(h.Ended()) << h.Report();
    EXPECT_TRUE(
        h.TextIs(2, 19, std::string(" ") + w.file + " not written: nothing reads that pipe or device "));
    EXPECT_TRUE(fs::is_fifo(spool / "lp"));

    // The spooler reads it.
    const int reader = open((spool / "lp").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    RunOutputWord(h, w);
    EXPECT_NE(h.Row(18).find(w.done), std::string::npos) << h.Row(18);
    EXPECT_NE(Drain(reader).find("LA1ABC/A"), std::string::npos);
    close(reader);
    EXPECT_TRUE(fs::is_symlink(fs::path(h.folder()) / w.file));
    EXPECT_TRUE(fs::is_fifo(spool / "lp"));
    EXPECT_EQ(std::distance(fs::directory_iterator(spool), fs::directory_iterator()), 1)
        << "nothing made beside the pipe";

    // A printer on a serial line: here the far end of a pseudo-terminal.
    const int printer = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(printer, 0);
    ASSERT_EQ(grantpt(printer), 0);
    ASSERT_EQ(unlockpt(printer), 0);
    fs::remove(fs::path(h.folder()) / w.file);
    fs::create_symlink(ptsname(printer), fs::path(h.folder()) / w.file);
    RunOutputWord(h, w);
    EXPECT_NE(h.Row(18).find(w.done), std::string::npos) << h.Row(18);
    EXPECT_NE(Drain(printer).find("LA1ABC/A"), std::string::npos);
    EXPECT_TRUE(fs::is_character_file(ptsname(printer)));
    close(printer);
  }
}

}  // namespace
}  // namespace varno
