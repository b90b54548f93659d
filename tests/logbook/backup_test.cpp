// SPDX-License-Identifier: GPL-3.0-or-later
// The second copy of the log in a backup folder: written with every
// commit, correction and wipe and again whole at the quit, with the
// parameter file; a backup that fails is said once and caught up when it
// works again; a backup that holds another log is left alone until the
// operator logs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "contest/startup.h"
#include "logbook/qso_record.h"
#include "platform/posix_file_system.h"
#include "support/contest.h"
#include "support/harness.h"

namespace varno {
namespace {

using screen_map::kCheckArea;
using testing::Contest;
using testing::Harness;
using testing::LogQso;
using testing::RecordOf;
namespace fs = std::filesystem;

// The name the operator gave the folder, as the notices show it.
constexpr const char* kStickName = "/media/STICK";

// A backup folder of its own, its disk one that fails on demand: a
// harness that is never started lends both.
struct Stick {
  Harness folder;
  RunSettings Settings() {
    RunSettings settings;
    settings.backup_folder = kStickName;
    settings.backup_files = &folder.disk();
    return settings;
  }
  bool Has(const std::string& name) const { return folder.HasFile(name); }
  std::string File(const std::string& name) const { return folder.File(name); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.folder()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

std::string CheckLine(const Harness& h) { return h.Text(kCheckArea, 2, 1, 59); }

bool Says(const Harness& h, const std::string& text) { return CheckLine(h).find(text) != std::string::npos; }

TEST(Backup, EveryChangeOfTheLogReachesTheBackupAsItReachesTheLog) {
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
    Stick stick;
    Contest contest;
    Harness& h = contest.h;
    contest.settings = stick.Settings();
    contest.Start();
    LogQso(h, "LA2XYZ/A", "OSL");
    EXPECT_EQ(stick.File("TEST.LOG"), h.File("TEST.LOG"));
    LogQso(h, "LA3QQ/C", "AKE");
    const std::string before = h.File("TEST.LOG");
    h.Press(c.keys);
    ASSERT_NE(h.File("TEST.LOG"), before);
    EXPECT_EQ(stick.File("TEST.LOG"), h.File("TEST.LOG"));
    EXPECT_FALSE(Says(h, "Backup"));
  }
}

TEST(Backup, TheQuitWritesTheWholeLogAndTheParameterFileThere) {
  Stick stick;
  Contest contest;
  Harness& h = contest.h;
  contest.settings = stick.Settings();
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

TEST(Backup, AFailingBackupIsSaidOnceAndCaughtUpWhenItWorksAgain) {
  Stick stick;
  Contest contest;
  Harness& h = contest.h;
  contest.settings = stick.Settings();
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  stick.folder.disk().FailWrites(EIO);  // the stick pulled
  LogQso(h, "LA3QQ/C", "AKE");
  EXPECT_TRUE(h.TextIs(kCheckArea, 2, 1, " Backup /media/STICK: Input/output error ")) << CheckLine(h);
  const int tries = stick.folder.disk().writes();
  LogQso(h, "LA4RR/D", "HED");
  EXPECT_FALSE(Says(h, "Backup"));                 // said once, not at every QSO
  EXPECT_GT(stick.folder.disk().writes(), tries);  // but tried again
  // The log itself never missed a QSO.
  EXPECT_EQ(h.File("TEST.LOG").size(), 3 * kQsoRecordSize);
  EXPECT_EQ(stick.File("TEST.LOG").size(), 1 * kQsoRecordSize);

  stick.folder.disk().Heal();  // put back
  LogQso(h, "LA6RR/B", "OPP");
  EXPECT_TRUE(h.TextIs(kCheckArea, 2, 1, " Backup /media/STICK holds the whole log again ")) << CheckLine(h);
  EXPECT_EQ(stick.File("TEST.LOG"), h.File("TEST.LOG"));
  LogQso(h, "LA7A/E", "HED");
  EXPECT_EQ(stick.File("TEST.LOG"), h.File("TEST.LOG"));
  h.Press("<a-x>y");
  EXPECT_EQ(h.ExitCode(), 0) << h.Report();
}

TEST(Backup, AFullBackupNeverStopsTheQuit) {
  Stick stick;
  Contest contest;
  Harness& h = contest.h;
  contest.settings = stick.Settings();
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  stick.folder.disk().Fill();
  h.Press("<a-x>y");
  EXPECT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(h.File("TEST.LOG").size(), kQsoRecordSize);
}

TEST(Backup, AFolderThatIsNotThereYetIsFilledWhenItComes) {
  Stick stick;
  RunSettings settings = stick.Settings();
  const fs::path later = fs::path(stick.folder.folder()) / "later";
  PosixFileSystem later_files(later.string());
  settings.backup_files = &later_files;
  Contest contest;
  Harness& h = contest.h;
  contest.settings = settings;
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  EXPECT_TRUE(h.TextIs(kCheckArea, 2, 1, " Backup /media/STICK: No such file or directory ")) << CheckLine(h);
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

TEST(Backup, AtStartABackupOfTheSameLogGoesOnInPlace) {
  const std::string log = EarlierLog();
  Stick stick;
  stick.folder.PutFile("TEST.LOG", log);
  Contest contest;
  Harness& h = contest.h;
  contest.settings = stick.Settings();
  contest.Start(log);
  EXPECT_FALSE(Says(h, "Backup"));
  LogQso(h, "LA4RR/D", "HED");
  EXPECT_EQ(stick.File("TEST.LOG"), h.File("TEST.LOG"));
}

TEST(Backup, AtStartAnEmptyBackupGetsTheWholeLogAtTheFirstCommit) {
  Stick stick;
  Contest contest;
  Harness& h = contest.h;
  contest.settings = stick.Settings();
  contest.Start(EarlierLog());
  EXPECT_FALSE(Says(h, "Backup"));
  EXPECT_FALSE(stick.Has("TEST.LOG"));
  LogQso(h, "LA4RR/D", "HED");
  EXPECT_EQ(stick.File("TEST.LOG"), h.File("TEST.LOG"));
  EXPECT_EQ(h.File("TEST.LOG").size(), 3 * kQsoRecordSize);
}

TEST(Backup, AtStartABackupThatDiffersIsNamedAndKeptUntilTheFirstCommit) {
  const std::string other = "another contest's log of one QSO, 53 bytes long ....";
  ASSERT_EQ(other.size(), 52u);
  struct Case {
    const char* what;
    std::string log;  // in the log's own folder
  };
  const Case cases[] = {{"beside a log", EarlierLog()}, {"and no log at all", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stick stick;
    stick.folder.PutFile("TEST.LOG", other);
    Contest contest;
    Harness& h = contest.h;
    contest.settings = stick.Settings();
    contest.Start(c.log);
    EXPECT_TRUE(h.TextIs(kCheckArea, 2, 1, " /media/STICK/TEST.LOG differs: kept until the next QSO "))
        << CheckLine(h);
    // A quit without a QSO leaves the folder as it was.
    h.Press("<a-x>y");
    ASSERT_EQ(h.ExitCode(), 0) << h.Report();
    EXPECT_EQ(stick.File("TEST.LOG"), other);
    EXPECT_EQ(stick.Names(), std::vector<std::string>{"TEST.LOG"});

    // The operator logs: from then on the backup is this log.
    Contest again_run(h.folder());
    Harness& again = again_run.h;
    again_run.settings = stick.Settings();
    again_run.Resume();
    LogQso(again, "LA4RR/D", "HED");
    EXPECT_EQ(stick.File("TEST.LOG"), again.File("TEST.LOG"));
    again.Press("<a-x>y");
    ASSERT_EQ(again.ExitCode(), 0) << again.Report();
    EXPECT_EQ(stick.File("TEST.PAR"), again.File("TEST.PAR"));
  }
}

TEST(Backup, AtStartTheBackupsLineGoesBelowTheLoadNotice) {
  Stick stick;
  stick.folder.PutFile("TEST.LOG", "another log");
  Contest contest;
  Harness& h = contest.h;
  contest.settings = stick.Settings();
  contest.Start(EarlierLog() + "cut");
  EXPECT_TRUE(h.TextIs(kCheckArea, 2, 1, " Log file ended in a partial record: 3 bytes dropped "))
      << CheckLine(h);
  EXPECT_TRUE(h.TextIs(2, 19, " /media/STICK/TEST.LOG differs: kept until the next QSO ")) << h.Row(19);
}

}  // namespace
}  // namespace varno
