// SPDX-License-Identifier: GPL-3.0-or-later
// The second copy of the log in a backup folder: written with every
// commit, correction and wipe and again whole at the quit, with the
// parameter file; a backup that fails is said and kept on screen until it
// works again, caught up then, and the quit says when the folder lacks
// the log; a backup that holds another log is left alone until the
// operator logs, and one that is the log itself is refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "contest/startup.h"
#include "logbook/qso_record.h"
#include "platform/posix_file_system.h"
#include "support/backup_stick.h"
#include "support/contest.h"
#include "support/harness.h"

namespace varno {
namespace {

using screen_map::kCheckArea;
using testing::Contest;
using testing::Harness;
using testing::kStickName;
using testing::LogQso;
using testing::RecordOf;
using testing::Stick;
namespace fs = std::filesystem;

// A log of two QSOs, as an earlier run left it.
std::string EarlierLog();

std::string CheckLine(const Harness& h) { return h.Text(kCheckArea, 2, 1, 59); }

// The backup's own two rows, below the log's line.
std::string FaultRows(const Harness& h) {
  return h.Text(kCheckArea, 1, 2, 61) + "|" + h.Text(kCheckArea, 1, 3, 61);
}
bool FaultSays(const Harness& h, const std::string& text) {
  return FaultRows(h).find(text) != std::string::npos;
}

bool Says(const Harness& h, const std::string& text) { return CheckLine(h).find(text) != std::string::npos; }

// A contest whose backup folder is a stick of its own, as VARNO_BACKUP
// names one; started by the test, which may change the settings first.
struct BackedUpContest {
  BackedUpContest() { contest.settings = stick.Settings(); }
  Stick stick;  // before the contest: its backup writes to the stick's disk up to the quit
  Contest contest;
  Harness& h = contest.h;
};

class Backup : public ::testing::Test, protected BackedUpContest {};

TEST_F(Backup, EveryChangeOfTheLogReachesTheBackupAsItReachesTheLog) {
  struct Case {
    const char* what;
    const char* keys;  // after QSOs 1 and 2 are logged
  };
  const Case cases[] = {
      {"a third QSO", "LA4RR/D<enter><enter><enter>HED<enter>"},
      {"a correction of QSO 1", "<up><up><tab><home>579<enter><enter>"},
      {"a wipe of QSO 2", "<up><a-w>"},
      {"a QSO 1 retyped as a dupe of QSO 2", "<up><up>LA3QQ/C<enter><enter><enter>AKE<enter>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackedUpContest run;
    run.contest.Start();
    LogQso(run.h, "LA2XYZ/A", "OSL");
    EXPECT_EQ(run.stick.File("TEST.LOG"), run.h.File("TEST.LOG"));
    LogQso(run.h, "LA3QQ/C", "AKE");
    const std::string before = run.h.File("TEST.LOG");
    run.h.Press(c.keys);
    ASSERT_NE(run.h.File("TEST.LOG"), before);
    EXPECT_EQ(run.stick.File("TEST.LOG"), run.h.File("TEST.LOG"));
    EXPECT_FALSE(Says(run.h, "Backup"));
  }
}

TEST_F(Backup, TheQuitWritesTheWholeLogAndTheParameterFileThere) {
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  LogQso(h, "LA3QQ/C", "AKE");
  // Whatever the stick held of the log, the quit replaces it whole.
  stick.folder.PutFile("TEST.LOG", "spoilt");
  h.Press("<a-x>y");
  ASSERT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(stick.File("TEST.LOG"), h.File("TEST.LOG"));
  EXPECT_EQ(stick.File("TEST.PAR"), h.File("TEST.PAR"));
  // Through temporary files that are gone once renamed.
  EXPECT_EQ(stick.Names(), (std::vector<std::string>{"TEST.LOG", "TEST.PAR"}));
}

TEST_F(Backup, AFailingBackupIsKeptOnScreenAndCaughtUpWhenItWorksAgain) {
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  stick.folder.disk().FailWrites(EIO);  // the stick pulled
  LogQso(h, "LA3QQ/C", "AKE");
  EXPECT_TRUE(h.TextIs(kCheckArea, 1, 3, " Backup /media/STICK: Input/output error ")) << FaultRows(h);
  const int tries = stick.folder.disk().writes();
  // The next QSO's call check draws its lists over the area: the line
  // comes back over them, at every key, until the backup works.
  h.Type("LA2");
  EXPECT_TRUE(FaultSays(h, " Backup /media/STICK: Input/output error ")) << FaultRows(h);
  h.Press("<esc>");
  LogQso(h, "LA4RR/D", "HED");
  EXPECT_TRUE(FaultSays(h, " Backup /media/STICK: Input/output error ")) << FaultRows(h);
  EXPECT_GT(stick.folder.disk().writes(), tries);  // tried again
  // The log itself never missed a QSO.
  EXPECT_EQ(h.File("TEST.LOG").size(), 3 * kQsoRecordSize);
  EXPECT_EQ(stick.File("TEST.LOG").size(), 1 * kQsoRecordSize);

  stick.folder.disk().Heal();  // put back
  LogQso(h, "LA6RR/B", "OPP");
  EXPECT_TRUE(h.TextIs(kCheckArea, 2, 1, " Backup /media/STICK holds the whole log again ")) << CheckLine(h);
  EXPECT_FALSE(FaultSays(h, "Backup")) << FaultRows(h);
  h.Type("LA2");
  EXPECT_FALSE(FaultSays(h, "Input/output error")) << FaultRows(h);
  h.Press("<esc>");
  EXPECT_EQ(stick.File("TEST.LOG"), h.File("TEST.LOG"));
  LogQso(h, "LA7A/E", "HED");
  EXPECT_EQ(stick.File("TEST.LOG"), h.File("TEST.LOG"));
  h.Press("<a-x>y");
  EXPECT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(h.Report(), "");  // the folder holds the whole log
}

TEST_F(Backup, AStickThatStopsAnsweringCostsTheLogNothing) {
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  stick.folder.disk().HoldWrites();
  // Typed ahead while the backup's write hangs: each QSO still goes to the
  // log as it is committed.
  h.Queue("LA3QQ/C<enter><enter><enter>AKE<enter>LA4RR/D<enter><enter><enter>HED<enter>");
  for (int wait = 0; wait < 2000 && h.File("TEST.LOG").size() < 3 * kQsoRecordSize; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(h.File("TEST.LOG").size(), 3 * kQsoRecordSize);
  EXPECT_EQ(stick.File("TEST.LOG").size(), 1 * kQsoRecordSize);
  stick.folder.disk().LetWritesGo();
  h.Settle();
  EXPECT_EQ(stick.File("TEST.LOG"), h.File("TEST.LOG"));
  EXPECT_FALSE(FaultSays(h, "Backup")) << FaultRows(h);
  h.Press("<a-x>y");
  EXPECT_EQ(h.ExitCode(), 0) << h.Report();
}

TEST_F(Backup, ALongFaultLineIsBrokenAtABlankOverTwoRows) {
  contest.settings.backup_folder = "/media/operator/A-LONG-STICK-NAME/contests/2027";
  contest.Start();
  stick.folder.disk().FailWrites(ENOSPC);
  LogQso(h, "LA2XYZ/A", "OSL");
  EXPECT_TRUE(h.TextIs(kCheckArea, 1, 2, " Backup /media/operator/A-LONG-STICK-NAME/contests/2027: No"))
      << FaultRows(h);
  EXPECT_TRUE(h.TextIs(kCheckArea, 1, 3, " space left on device ")) << FaultRows(h);
}

TEST_F(Backup, TheQuitSaysWhenTheFolderLacksTheWholeLog) {
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  stick.folder.disk().FailWrites(EIO);
  LogQso(h, "LA3QQ/C", "AKE");
  h.Press("<a-x>y");
  // The log itself is safe: the run ends as a quit does, and says it.
  EXPECT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(h.Report(), "backup /media/STICK/TEST.LOG does not hold the whole log: Input/output error");
  EXPECT_EQ(h.File("TEST.LOG").size(), 2 * kQsoRecordSize);
}

TEST_F(Backup, ABackupLogThatIsTheLogItselfIsRefused) {
  const std::string log = EarlierLog();
  struct Case {
    const char* what;
    void (*link)(const fs::path& log, const fs::path& backup);
  };
  const Case cases[] = {
      {"a symbolic link", [](const fs::path& l, const fs::path& b) { fs::create_symlink(l, b); }},
      {"a hard link", [](const fs::path& l, const fs::path& b) { fs::create_hard_link(l, b); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackedUpContest run;
    run.h.PutFile("TEST.PAR", testing::kContestParameterFile);
    run.h.PutFile("TEST.LOG", log);
    c.link(fs::path(run.h.folder()) / "TEST.LOG", fs::path(run.stick.folder.folder()) / "TEST.LOG");
    run.contest.Resume();
    EXPECT_TRUE(run.h.TextIs(kCheckArea, 2, 1, " /media/STICK/TEST.LOG is the log itself: no backup "))
        << CheckLine(run.h);
    LogQso(run.h, "LA4RR/D", "HED");
    run.h.Press("<a-x>y");
    ASSERT_EQ(run.h.ExitCode(), 0) << run.h.Report();
    EXPECT_EQ(run.h.File("TEST.LOG").size(), 3 * kQsoRecordSize);
    // Nothing was written there: no parameter file, no temporary file.
    EXPECT_EQ(run.stick.Names(), std::vector<std::string>{"TEST.LOG"});
  }
}

TEST_F(Backup, AFullBackupNeverStopsTheQuit) {
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  stick.folder.disk().Fill();
  h.Press("<a-x>y");
  EXPECT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(h.File("TEST.LOG").size(), kQsoRecordSize);
}

TEST_F(Backup, AFolderThatIsNotThereYetIsFilledWhenItComes) {
  const fs::path later = fs::path(stick.folder.folder()) / "later";
  PosixFileSystem later_files(later.string());
  contest.settings.backup_files = &later_files;  // the quit below ends the run before later_files goes
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  EXPECT_TRUE(h.TextIs(kCheckArea, 1, 3, " Backup /media/STICK: No such file or directory ")) << FaultRows(h);
  fs::create_directory(later);  // the stick mounted
  LogQso(h, "LA3QQ/C", "AKE");
  EXPECT_EQ(stick.folder.File("later/TEST.LOG"), h.File("TEST.LOG"));
  h.Press("<a-x>y");
  EXPECT_EQ(h.ExitCode(), 0) << h.Report();
}

// A log of two QSOs, as an earlier run left it.
std::string EarlierLog() {
  Contest earlier_run;
  Harness& earlier = earlier_run.h;
  earlier_run.Start();
  LogQso(earlier, "LA2XYZ/A", "OSL");
  LogQso(earlier, "LA3QQ/C", "AKE");
  earlier.Press("<a-x>y");
  EXPECT_EQ(earlier.ExitCode(), 0);
  return earlier.File("TEST.LOG");
}

TEST_F(Backup, AtStartABackupOfTheSameLogGoesOnInPlace) {
  const std::string log = EarlierLog();
  stick.folder.PutFile("TEST.LOG", log);
  contest.Start(log);
  EXPECT_FALSE(Says(h, "Backup"));
  LogQso(h, "LA4RR/D", "HED");
  EXPECT_EQ(stick.File("TEST.LOG"), h.File("TEST.LOG"));
}

TEST_F(Backup, AtStartAnEmptyBackupGetsTheWholeLogAtTheFirstCommit) {
  contest.Start(EarlierLog());
  EXPECT_FALSE(Says(h, "Backup"));
  EXPECT_FALSE(stick.Has("TEST.LOG"));
  LogQso(h, "LA4RR/D", "HED");
  EXPECT_EQ(stick.File("TEST.LOG"), h.File("TEST.LOG"));
  EXPECT_EQ(h.File("TEST.LOG").size(), 3 * kQsoRecordSize);
}

TEST_F(Backup, AtStartABackupThatDiffersIsNamedAndKeptUntilTheFirstCommit) {
  const std::string other = "another contest's log of one QSO, 53 bytes long ....";
  ASSERT_EQ(other.size(), 52u);
  struct Case {
    const char* what;
    std::string log;  // in the log's own folder
  };
  const Case cases[] = {{"beside a log", EarlierLog()}, {"and no log at all", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackedUpContest run;
    run.stick.folder.PutFile("TEST.LOG", other);
    run.contest.Start(c.log);
    EXPECT_TRUE(run.h.TextIs(kCheckArea, 2, 1, " /media/STICK/TEST.LOG differs: kept until the next QSO "))
        << CheckLine(run.h);
    // A quit without a QSO leaves the folder as it was.
    run.h.Press("<a-x>y");
    ASSERT_EQ(run.h.ExitCode(), 0) << run.h.Report();
    EXPECT_EQ(run.stick.File("TEST.LOG"), other);
    EXPECT_EQ(run.stick.Names(), std::vector<std::string>{"TEST.LOG"});

    // The operator logs: from then on the backup is this log.
    Contest again_run(run.h.folder());
    Harness& again = again_run.h;
    again_run.settings = run.stick.Settings();
    again_run.Resume();
    LogQso(again, "LA4RR/D", "HED");
    EXPECT_EQ(run.stick.File("TEST.LOG"), again.File("TEST.LOG"));
    again.Press("<a-x>y");
    ASSERT_EQ(again.ExitCode(), 0) << again.Report();
    EXPECT_EQ(run.stick.File("TEST.PAR"), again.File("TEST.PAR"));
  }
}

TEST_F(Backup, AtStartTheBackupsLineGoesBelowTheLoadNotice) {
  stick.folder.PutFile("TEST.LOG", "another log");
  contest.Start(EarlierLog() + "cut");
  EXPECT_TRUE(h.TextIs(kCheckArea, 2, 1, " Log file ended in a partial record: 3 bytes dropped "))
      << CheckLine(h);
  EXPECT_TRUE(h.TextIs(2, 19, " /media/STICK/TEST.LOG differs: kept until the next QSO ")) << h.Row(19);
}

}  // namespace
}  // namespace varno
