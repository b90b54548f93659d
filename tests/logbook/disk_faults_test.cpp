// SPDX-License-Identifier: GPL-3.0-or-later
// The log against a bad disk and a second window: a second varno on the
// same log (by any name), a folder that takes no writes, a full disk at a
// commit, at the quit and at a hang-up, leftovers of a killed run, a log
// that is a symbolic link, files that are pipes, devices or folders. Whatever happens, every committed QSO
// reaches the file or is named as missing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "contest/startup.h"
#include "logbook/qso_record.h"
#include "platform/dos_files.h"
#include "support/contest.h"
#include "support/harness.h"

namespace varno {
namespace {

using screen_map::kCheckArea;
using screen_map::kLogWindow;
using testing::Contest;
using testing::Harness;
using testing::LogQso;
namespace entry_column = screen_map::entry_column;
namespace fs = std::filesystem;

const std::string& kParameterFile = testing::kContestParameterFile;
using testing::RecordOf;

const std::string kTimeOk = "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD TIME OK? ";

std::vector<std::string> CallsOf(const std::string& log) {
  std::vector<std::string> calls;
  for (size_t k = 0; k < log.size() / kQsoRecordSize; ++k)
    calls.push_back(RecordOf(log, static_cast<int>(k)).call.str());
  return calls;
}

// The names in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// --- A second varno on the same log ---------------------------------------

TEST(SecondVarno, OnTheSameLogInAnyCaseEndsBeforeTouchingAFile) {
  // The first run is in its setup screen: nothing is on disk yet but its
  // lock, and the second must leave even that alone.
  for (const char* word : {"test", "TEST", "Test"}) {
    SCOPED_TRACE(word);
    Harness first;
    first.Start(RunProgram, {"TEST"});
    ASSERT_TRUE(first.TextIs(5, 5, "C  A  L  L      :"));
    first.PutFile(".TEST.LOG.tmp", "what the first run is writing");
    const std::vector<std::string> before = FilesIn(first.folder());

    Harness second(first.folder());
    second.Start(RunProgram, {word});
    EXPECT_EQ(second.ExitCode(), 32);
    EXPECT_EQ(second.Report(), "Runtime error 32 at opening TEST.LOG: the log is in use by another varno");
    EXPECT_FALSE(second.TextIs(5, 5, "C  A  L  L"));  // no setup screen
    EXPECT_EQ(FilesIn(first.folder()), before);
    EXPECT_EQ(second.disk().writes(), 0);
    EXPECT_FALSE(first.Ended());
  }
}

TEST(SecondVarno, NameTypedAtThePromptIsTheSameLog) {
  Contest first_run;
  Harness& first = first_run.h;
  first_run.Start();
  LogQso(first, "LA2XYZ/A", "OSL");
  Harness second(first.folder());
  second.Start(RunProgram);
  second.Press("tEsT<enter>");
  EXPECT_EQ(second.ExitCode(), 32);
  EXPECT_NE(second.Report().find("TEST.LOG: the log is in use"), std::string::npos) << second.Report();
}

TEST(SecondVarno, AnotherLogInTheSameFolderRuns) {
  Contest first_run;
  Harness& first = first_run.h;
  first_run.Start();
  Harness second(first.folder());
  second.PutFile("OTHER.PAR", kParameterFile);
  second.Start(RunProgram, {"other"});
  second.Press("<esc>");
  EXPECT_TRUE(second.TextIs(46, 10, kTimeOk));
}

TEST(SecondVarno, TheLogIsFreeAgainAfterEveryWayOut) {
  struct Case {
    const char* way;
    std::function<void(Harness&)> end;
  } cases[] = {
      {"quit", [](Harness& h) { h.Press("<a-x>y"); }},
      {"hang-up", [](Harness& h) { h.pc().RequestHangup(); }},
      {"run-time error at the quit",
       [](Harness& h) {
         h.disk().FailWrites(EIO);
         h.Press("<a-x>y<a-x>");
       }},
      {"test machine switched off", [](Harness& h) { h.machine().PowerOff(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    Contest first_run;
    Harness& first = first_run.h;
    first_run.Start();
    c.end(first);
    first.ExitCode();
    EXPECT_FALSE(first.HasFile(".TEST.LCK"));
    Contest again_run(first.folder());
    Harness& again = again_run.h;
    again_run.Resume();
    EXPECT_FALSE(again.Ended()) << again.Report();
  }
  // A log the load refuses ends the run after the log was claimed.
  Harness damaged;
  damaged.PutFile("TEST.PAR", kParameterFile);
  damaged.PutFile("TEST.LOG", std::string(kQsoRecordSize, '\0'));
  damaged.Start(RunProgram, {"test"});
  EXPECT_EQ(damaged.ExitCode(), 100);
  Harness after_damage(damaged.folder());
  after_damage.Start(RunProgram, {"test"});
  EXPECT_EQ(after_damage.ExitCode(), 100) << "refused by the load, not by the lock";
  // Esc in the setup screen of a first run.
  Harness setup;
  setup.Start(RunProgram, {"TEST"});
  setup.Press("<esc>");
  EXPECT_EQ(setup.ExitCode(), 0);
  Harness again(setup.folder());
  again.Start(RunProgram, {"TEST"});
  EXPECT_TRUE(again.TextIs(5, 5, "C  A  L  L      :"));
}

TEST(SecondVarno, LeftoversOfAKilledRunGoOnceTheLogIsHeld) {
  Contest contest;
  Harness& h = contest.h;
  h.PutFile(".TEST.LOG.tmp", "half a log");
  h.PutFile(".test.par.tmp", "half a parameter file");
  h.PutFile(".OTHER.LOG.tmp", "another log's");
  h.PutFile(".TEST.LOG.tmp.keep", "not ours");
  contest.Start();
  EXPECT_FALSE(h.HasFile(".TEST.LOG.tmp"));
  EXPECT_FALSE(h.HasFile(".test.par.tmp"));
  EXPECT_TRUE(h.HasFile(".OTHER.LOG.tmp"));
  EXPECT_TRUE(h.HasFile(".TEST.LOG.tmp.keep"));
}

TEST(SecondVarno, LogNameWithAFolderIsLockedThere) {
  // The command line takes a name such as LG/TEST unchecked; its lock
  // and leftovers live beside its files.
  EXPECT_EQ(DosFiles::LockFileName("test"), ".TEST.LCK");
  EXPECT_EQ(DosFiles::LockFileName("lg/test"), "lg/.TEST.LCK");
  Harness first;
  fs::create_directory(fs::path(first.folder()) / "LG");
  first.PutFile("LG/TEST.PAR", kParameterFile);
  first.PutFile("LG/.TEST.LOG.tmp", "half a log");
  first.Start(RunProgram, {"lg/test"});
  first.Press("<esc>");
  ASSERT_TRUE(first.TextIs(46, 10, kTimeOk)) << first.Report();
  EXPECT_TRUE(first.HasFile("LG/.TEST.LCK"));
  EXPECT_FALSE(first.HasFile("LG/.TEST.LOG.tmp"));
  Harness second(first.folder());
  second.Start(RunProgram, {"LG/TEST"});
  EXPECT_EQ(second.ExitCode(), 32);
}

TEST(SecondVarno, OnTheSameLogThroughLinksIsRefused) {
  // Two folders whose TEST.LOG lead to one file: through symbolic links
  // (to a log not there yet, or one with QSOs) or as hard links.
  struct Case {
    const char* links;
    bool log_there;
    bool hard;
  } cases[] = {
      {"symbolic links to a log not there yet", false, false},
      {"symbolic links to a log with a QSO", true, false},
      {"hard links", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.links);
    Contest first_run;
    Harness& first = first_run.h;
    Harness second;
    const fs::path keep = fs::path(first.folder()) / "keep";
    fs::create_directory(keep);
    if (c.log_there) {
      QsoRecord qso = EmptyQsoRecord();
      qso.nr = NrText(1);
      qso.call = "LA2XYZ/A";
      qso.part = 1;
      first.PutFile("keep/CONTEST.LOG", std::string_view(reinterpret_cast<const char*>(&qso), sizeof qso));
    }
    for (Harness* h : {&first, &second}) {
      const fs::path log = fs::path(h->folder()) / "TEST.LOG";
      if (c.hard)
        fs::create_hard_link(keep / "CONTEST.LOG", log);
      else
        fs::create_symlink(keep / "CONTEST.LOG", log);
    }
    first_run.Start();
    ASSERT_FALSE(first.Ended()) << first.Report();
    second.PutFile("TEST.PAR", kParameterFile);
    second.Start(RunProgram, {"test"});
    EXPECT_EQ(second.ExitCode(), 32);
    EXPECT_EQ(second.Report(), "Runtime error 32 at opening TEST.LOG: the log is in use by another varno");
    LogQso(first, "LA3QQ/C", "AKE");
    first.Press("<a-x>y");
    ASSERT_EQ(first.ExitCode(), 0) << first.Report();
    EXPECT_EQ(CallsOf(first.File("TEST.LOG")).back(), "LA3QQ/C");
    EXPECT_FALSE(fs::exists(keep / ".CONTEST.LCK"));
  }
}

// The log's file is looked up once, when it is claimed: a commit goes
// straight to it, and a file of the same name in another case that comes
// into the folder meanwhile takes none of the QSOs.
TEST(ClaimedLog, ACommitLooksNoNameUp) {
  Contest c;
  Harness& h = c.h;
  h.PutFile("test.log", "");
  c.Start();
  const int lookups = h.disk().lookups();
  c.Log("LA2XYZ/A", "OSL");
  h.PutFile("TEST.LOG", "");
  c.Log("LA3QQ/C", "AKE");
  c.Log("LA4RR/D", "HED");
  EXPECT_EQ(h.disk().lookups(), lookups);
  EXPECT_EQ(CallsOf(h.File("test.log")), (std::vector<std::string>{"LA2XYZ/A", "LA3QQ/C", "LA4RR/D"}));
  EXPECT_EQ(h.File("TEST.LOG"), "");
  h.Press("<a-x>y");
  ASSERT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(CallsOf(h.File("test.log")), (std::vector<std::string>{"LA2XYZ/A", "LA3QQ/C", "LA4RR/D"}));
  EXPECT_EQ(h.File("TEST.LOG"), "");
}

// The quit that wrote a new copy of the log but not the parameter file goes
// back to the log: the commits after it go into that new copy.
TEST(ClaimedLog, CommitsAfterAQuitThatReplacedTheLogReachTheNewCopy) {
  Contest c;
  Harness& h = c.h;
  c.Start();
  c.Log("LA2XYZ/A", "OSL");
  h.disk().FailWholeWritesOf("TEST.PAR", ENOSPC);
  h.Press("<a-x>y");
  ASSERT_TRUE(h.TextIs(35, 18, " NOT SAVED ")) << h.Screen();
  h.Press("<esc>");
  c.Log("LA3QQ/C", "AKE");
  EXPECT_EQ(CallsOf(h.File("TEST.LOG")), (std::vector<std::string>{"LA2XYZ/A", "LA3QQ/C"}));
  h.disk().Heal();
  h.Press("<a-x>y");
  ASSERT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(CallsOf(h.File("TEST.LOG")), (std::vector<std::string>{"LA2XYZ/A", "LA3QQ/C"}));
}

// --- Files that are not regular files ---------------------------------------

// A pipe would hang the run in its first open, a device would be replaced
// by a file at the quit, a folder would refuse every QSO: each is refused
// before the setup screen, with one line, and nothing is written.
TEST(NotARegularFile, EndsTheRunBeforeAnythingIsWritten) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string device = ptsname(terminal);
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* file;
    const char* kind;
  } cases[] = {
      {"a log that is a pipe", [](const fs::path& f) { mkfifo((f / "TEST.LOG").c_str(), 0600); }, "TEST.LOG",
       "a named pipe"},
      {"a log linked to a pipe",
       [](const fs::path& f) {
         fs::create_directory(f / "keep");
         mkfifo((f / "keep/pipe").c_str(), 0600);
         fs::create_symlink("keep/pipe", f / "TEST.LOG");
       },
       "TEST.LOG", "a named pipe"},
      {"a log linked to a device",
       [&device](const fs::path& f) { fs::create_symlink(device, f / "TEST.LOG"); }, "TEST.LOG", "a device"},
      {"a log that is a folder", [](const fs::path& f) { fs::create_directory(f / "TEST.LOG"); }, "TEST.LOG",
       "a folder"},
      {"a parameter file that is a pipe", [](const fs::path& f) { mkfifo((f / "TEST.PAR").c_str(), 0600); },
       "TEST.PAR", "a named pipe"},
      {"a lock that is a pipe", [](const fs::path& f) { mkfifo((f / ".TEST.LCK").c_str(), 0600); },
       ".TEST.LCK", "a named pipe"},
  };
  for (const Case& c : cases)
    for (bool first_run : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (first_run ? ", first run" : ", with a parameter file"));
      if (!first_run && std::string(c.file) == "TEST.PAR") continue;
      Harness h;
      if (!first_run) h.PutFile("TEST.PAR", kParameterFile);
      c.make(h.folder());
      const std::vector<std::string> before = FilesIn(h.folder());
      h.Start(RunProgram, {"test"});
      EXPECT_EQ(h.ExitCode(), 5);
      EXPECT_EQ(h.Report(), std::string("Runtime error 5 at opening ") + c.file + ": it is " + c.kind +
                                ", and varno keeps its files only in regular files");
      EXPECT_FALSE(h.TextIs(5, 5, "C  A  L  L"));
      EXPECT_EQ(FilesIn(h.folder()), before);
      EXPECT_EQ(h.disk().writes(), 0);
    }
  EXPECT_TRUE(fs::is_character_file(device));
  close(terminal);
}

// --- A folder that takes no writes ---------------------------------------

TEST(ReadOnlyFolder, EndsBeforeTheSetupScreenWithOneLine) {
  for (bool first_run : {true, false}) {
    SCOPED_TRACE(first_run ? "first run" : "with a parameter file");
    Harness h;
    if (!first_run) h.PutFile("TEST.PAR", kParameterFile);
    const std::vector<std::string> before = FilesIn(h.folder());
    h.disk().MakeReadOnly();
    h.Start(RunProgram, {"test"});
    EXPECT_EQ(h.ExitCode(), 5);
    EXPECT_EQ(h.Report(), "Runtime error 5 at writing in the folder of TEST.LOG: Read-only file system");
    EXPECT_FALSE(h.TextIs(5, 5, "C  A  L  L"));
    EXPECT_EQ(FilesIn(h.folder()), before);
  }
}

TEST(ReadOnlyFolder, RealFolderWithoutWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes whatever the folder's mode";
  Harness h;
  h.PutFile("TEST.PAR", kParameterFile);
  fs::permissions(h.folder(), fs::perms::owner_read | fs::perms::owner_exec);
  h.Start(RunProgram, {"test"});
  EXPECT_EQ(h.ExitCode(), 5);
  EXPECT_EQ(h.Report().rfind("Runtime error 5 at writing in the folder of TEST.LOG: ", 0), 0u) << h.Report();
  fs::permissions(h.folder(), fs::perms::owner_all);
}

// --- A full disk at a commit ----------------------------------------------

TEST(FullDisk, AtACommitTheQsoIsKeptAndTheContestGoesOn) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  EXPECT_EQ(h.pc().NotOnDisk(), "");
  h.disk().FailWrites(ENOSPC);
  LogQso(h, "LA3QQ/C", "AKE");
  EXPECT_FALSE(h.Ended()) << h.Report();
  EXPECT_TRUE(h.TextIs(kCheckArea, 2, 1, " QSO 2 is not on disk: No space left on device "));
  // What a signal that finds the main flow hung in a write names.
  EXPECT_EQ(h.pc().NotOnDisk(), "QSO 2 of TEST.LOG");
  EXPECT_EQ(h.CellAt(kCheckArea, 3, 1).attr, 0x4F);                      // white on red
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kCall, 2, "LA3QQ/C"));  // still on screen
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kNr, 3, "   3"));       // and the entry line went on
  EXPECT_TRUE(h.TextIs(63, 12, "SUM   2    4   2"));
  LogQso(h, "LA4RR/D", "HED");
  EXPECT_TRUE(h.TextIs(kCheckArea, 2, 1, " QSOs 2-3 are not on disk: No space left on device "));
  EXPECT_EQ(CallsOf(h.File("TEST.LOG")), (std::vector<std::string>{"LA2XYZ/A"}));

  // The next commit on a healed disk writes every record not on disk, in
  // its place.
  h.disk().Heal();
  LogQso(h, "LA5SS/E", "OSL");
  EXPECT_TRUE(h.TextIs(kCheckArea, 2, 1, " Every QSO is on disk again "));
  EXPECT_EQ(h.pc().NotOnDisk(), "");
  EXPECT_EQ(CallsOf(h.File("TEST.LOG")),
            (std::vector<std::string>{"LA2XYZ/A", "LA3QQ/C", "LA4RR/D", "LA5SS/E"}));
  EXPECT_EQ(RecordOf(h.File("TEST.LOG"), 1).msg_sent.view(), "OSL");
}

TEST(FullDisk, RecordsNotOnDiskAreWrittenByTheQuit) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  h.disk().FailWrites(ENOSPC);
  LogQso(h, "LA2XYZ/A", "OSL");
  LogQso(h, "LA3QQ/C", "AKE");
  EXPECT_FALSE(h.HasFile("TEST.LOG"));
  h.disk().Heal();
  h.Press("<a-x>y");
  EXPECT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(CallsOf(h.File("TEST.LOG")), (std::vector<std::string>{"LA2XYZ/A", "LA3QQ/C"}));
}

TEST(FullDisk, ACorrectionThatCannotBeWrittenIsWrittenLater) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  LogQso(h, "LA3QQ/C", "AKE");
  h.disk().FailWrites(EIO);
  h.Press("<up><up><tab><home>579<enter><enter>");  // QSO 1 gets RST 579
  EXPECT_TRUE(h.TextIs(kCheckArea, 2, 1, " QSO 1 is not on disk: Input/output error "));
  EXPECT_EQ(RecordOf(h.File("TEST.LOG"), 0).rst_rcvd.view(), "599");
  h.disk().Heal();
  h.Press("<down>");  // on to the new QSO
  LogQso(h, "LA4RR/D", "HED");
  const std::string log = h.File("TEST.LOG");
  EXPECT_EQ(RecordOf(log, 0).rst_rcvd.view(), "579");
  EXPECT_EQ(CallsOf(log), (std::vector<std::string>{"LA2XYZ/A", "LA3QQ/C", "LA4RR/D"}));
}

// --- A full disk at the quit ----------------------------------------------

// The popup the quit opens when its files cannot be written.
bool ShowsNotSaved(const Harness& h) { return h.TextIs(kCheckArea, 35, 1, " NOT SAVED "); }

TEST(FullDisk, AtTheQuitAPopupOffersToTryAgainOrGoBack) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  const std::string log = h.File("TEST.LOG");
  h.disk().FailWrites(ENOSPC);
  h.Press("<a-x>y");
  ASSERT_FALSE(h.Ended()) << h.Report();
  ASSERT_TRUE(ShowsNotSaved(h)) << h.Screen();
  EXPECT_TRUE(h.TextIs(10, 19, "writing TEST.PAR: No space left on device"));
  // The log on disk holds every commit as it stands: it is not written
  // again, so it cannot fail.
  EXPECT_TRUE(h.TextIs(10, 20, std::string(59, ' ')));
  EXPECT_TRUE(h.TextIs(10, 22, "Nothing is lost while varno runs."));
  EXPECT_TRUE(h.TextIs(10, 23, "Enter: try again   Esc: back to the log   Alt-X: quit anyway"));
  EXPECT_EQ(h.File("TEST.LOG"), log);  // the old files are whole
  EXPECT_EQ(h.File("TEST.PAR"), kParameterFile);

  h.Press("<enter>");  // tried again, refused again
  EXPECT_TRUE(ShowsNotSaved(h));
  h.Press("x");  // any other key does nothing
  EXPECT_TRUE(ShowsNotSaved(h));

  h.Press("<esc>");  // back to the log, as it was
  EXPECT_FALSE(ShowsNotSaved(h));
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kCall, 1, "LA2XYZ/A"));
  LogQso(h, "LA3QQ/C", "AKE");
  EXPECT_TRUE(h.TextIs(kCheckArea, 2, 1, " QSO 2 is not on disk: No space left on device "));

  h.Press("<a-x>y");
  ASSERT_TRUE(ShowsNotSaved(h));
  EXPECT_TRUE(h.TextIs(10, 19, "writing TEST.PAR: No space left on device"));
  EXPECT_TRUE(h.TextIs(10, 20, "writing TEST.LOG: No space left on device"));
  EXPECT_TRUE(h.TextIs(10, 22, "QSO 2 not on disk yet. Nothing is lost while varno runs."));
  h.disk().Heal();
  h.Press("<enter>");
  EXPECT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(CallsOf(h.File("TEST.LOG")), (std::vector<std::string>{"LA2XYZ/A", "LA3QQ/C"}));
  EXPECT_EQ(h.File("TEST.PAR"), kParameterFile);
}

TEST(FullDisk, QuittingAnywayEndsWithAReportNamingWhatWasNotWritten) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  const std::string log = h.File("TEST.LOG");
  h.disk().FailWrites(ENOSPC);
  LogQso(h, "LA3QQ/C", "AKE");
  h.Press("<a-x>y");
  ASSERT_TRUE(ShowsNotSaved(h));
  h.Press("<a-x>");
  EXPECT_EQ(h.ExitCode(), 101);
  EXPECT_EQ(
      h.Report(),
      "Runtime error 101 at writing TEST.PAR: No space left on device; writing TEST.LOG: No space left on "
      "device; QSO 2 not in TEST.LOG");
  EXPECT_EQ(h.File("TEST.LOG"), log);
  EXPECT_EQ(h.File("TEST.PAR"), kParameterFile);
  EXPECT_EQ(h.machine().DivisorChanges().back(), 65535u);
}

// Only the new copy of the log failed: every QSO was written in its place
// at its commit, so the report says the log on disk is whole.
TEST(FullDisk, QuittingAnywayWhenOnlyTheNewCopyFailedSaysTheLogIsWhole) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  const std::string log = h.File("TEST.LOG");
  // QSO 2 misses the disk, so the quit has a new copy of the log to write.
  h.disk().FailWrites(EIO);
  LogQso(h, "LA3QQ/C", "AKE");
  h.disk().Heal();
  h.disk().FailWholeWritesOf("TEST.LOG", ENOSPC);
  h.Press("<a-x>y");
  ASSERT_TRUE(ShowsNotSaved(h));
  h.Press("<a-x>");
  EXPECT_EQ(h.ExitCode(), 101);
  EXPECT_EQ(h.Report(),
            "Runtime error 101 at writing TEST.LOG: No space left on device; TEST.LOG on disk is whole, "
            "with every QSO");
  // The record went into its place instead.
  EXPECT_EQ(h.File("TEST.LOG").substr(0, log.size()), log);
  EXPECT_EQ(CallsOf(h.File("TEST.LOG")), (std::vector<std::string>{"LA2XYZ/A", "LA3QQ/C"}));
}

// --- A full disk at a hang-up ---------------------------------------------

TEST(FullDisk, HangUpWritesWhatItCanAndReportsTheRest) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  LogQso(h, "LA3QQ/C", "AKE");
  // A correction of QSO 1 and the new QSO 3 fail, then the disk fills: a
  // whole new log no longer fits, but QSO 1 still goes in its place; QSO 3
  // needs new room.
  h.disk().FailWrites(EIO);
  h.Press("<up><up><tab><home>579<enter><enter>");
  h.Press("<down>");  // on to the new QSO
  LogQso(h, "LA4RR/D", "HED");
  h.disk().Heal();
  h.disk().Fill();
  h.pc().RequestHangup();
  EXPECT_EQ(h.ExitCode(), 101);
  EXPECT_EQ(
      h.Report(),
      "Runtime error 101 at writing TEST.PAR: No space left on device; writing TEST.LOG: No space left on "
      "device; QSO 3 not in TEST.LOG");
  const std::string log = h.File("TEST.LOG");
  EXPECT_EQ(CallsOf(log), (std::vector<std::string>{"LA2XYZ/A", "LA3QQ/C"}));
  EXPECT_EQ(RecordOf(log, 0).rst_rcvd.view(), "579");
}

TEST(FullDisk, HangUpOnAHealedDiskKeepsEveryQso) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  h.disk().FailWrites(ENOSPC);
  LogQso(h, "LA2XYZ/A", "OSL");
  h.disk().Heal();
  h.pc().RequestHangup();
  EXPECT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(CallsOf(h.File("TEST.LOG")), (std::vector<std::string>{"LA2XYZ/A"}));
}

TEST(FullDisk, HangUpWhileTheQuitPopupWaits) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  h.disk().FailWrites(ENOSPC);
  LogQso(h, "LA2XYZ/A", "OSL");
  h.Press("<a-x>y");
  ASSERT_TRUE(ShowsNotSaved(h));
  h.disk().Heal();
  h.pc().RequestHangup();
  EXPECT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(CallsOf(h.File("TEST.LOG")), (std::vector<std::string>{"LA2XYZ/A"}));
}

// --- A log that is a symbolic link ----------------------------------------

TEST(SymlinkedLog, StaysALinkAndTheQuitRewritesItsTarget) {
  Contest contest;
  Harness& h = contest.h;
  fs::create_directory(fs::path(h.folder()) / "keep");
  fs::create_symlink("keep/CONTEST.LOG", fs::path(h.folder()) / "TEST.LOG");
  h.PutFile("keep/CONTEST.LOG", "");
  contest.Start();
  LogQso(h, "LA2XYZ/A", "OSL");
  LogQso(h, "LA3QQ/C", "AKE");
  h.Press("<a-x>y");
  ASSERT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_TRUE(fs::is_symlink(fs::path(h.folder()) / "TEST.LOG"));
  EXPECT_EQ(CallsOf(h.File("keep/CONTEST.LOG")), (std::vector<std::string>{"LA2XYZ/A", "LA3QQ/C"}));
  EXPECT_EQ(FilesIn(h.folder() + "/keep"), (std::vector<std::string>{"CONTEST.LOG"}));
}

}  // namespace
}  // namespace varno
