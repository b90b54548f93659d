// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos_files.h"

#include <gtest/gtest.h>

#include "support/harness.h"

namespace varno {
namespace {

using testing::Harness;

// Runs body on the DOS files of the scripted PC's folder; the exit code.
template <typename Body>
int RunOnFiles(Harness& harness, Body body) {
  harness.Start([body](Pc& pc, const std::vector<std::string>&, std::string& report) {
    DosFiles files(pc.files());
    try {
      body(files);
    } catch (const ProgramHalt& halt) {
      report = halt.report;
      return halt.code;
    }
    return 0;
  });
  return harness.ExitCode();
}

TEST(DosFiles, RunTimeErrorReportNamesTheFileAndEndsTheRun) {
  Harness h;
  EXPECT_EQ(RunOnFiles(h, [](DosFiles& files) { files.ReadFile("NOTHERE.PAR"); }), 2);
  EXPECT_EQ(h.Report().rfind("Runtime error 2 at reading NOTHERE.PAR: ", 0), 0u) << h.Report();
}

TEST(DosFiles, FilesAreFoundWhateverTheCaseAndNewOnesKeepTheirName) {
  Harness h;
  h.PutFile("mylog.LOG", "abc");
  h.PutFile("vazidi.dat", "x");
  std::string resolved, data, fresh;
  bool exists = false, missing = true;
  std::vector<std::string> lines;
  RunOnFiles(h, [&](DosFiles& c) {
    resolved = c.ResolveFileName("MYLOG.LOG");
    data = c.ReadFile("MYLOG.LOG");
    exists = c.FileExists("VAZIDI.DAT");
    missing = c.FileExists("OTHER.LOG");
    c.WriteFile("MYLOG.LOG", "new");  // replaces the existing file, not a second one
    c.WriteFile("Fresh.PAR", "L1\r\nL2\r\n\r\nlast");
    c.WriteFileAt("Fresh.LOG", 3, "xy");
    lines = c.ReadTextLines("FRESH.PAR");
    fresh = c.ResolveFileName("fresh.log");
  });
  EXPECT_EQ(resolved, "mylog.LOG");
  EXPECT_EQ(data, "abc");
  EXPECT_TRUE(exists);
  EXPECT_FALSE(missing);
  EXPECT_EQ(h.File("mylog.LOG"), "new");
  EXPECT_FALSE(h.HasFile("MYLOG.LOG"));
  EXPECT_EQ(lines, (std::vector<std::string>{"L1", "L2", "", "last"}));
  EXPECT_EQ(fresh, "Fresh.LOG");
  EXPECT_EQ(h.File("Fresh.LOG"), std::string("\0\0\0xy", 5));
}

// A log claimed as test.log stays that file for the run: a TEST.LOG that
// comes into the folder later (a copy of another log, say) takes none of
// its records, and a write of a record looks no name up.
TEST(DosFiles, TheClaimedLogIsLookedUpOnceAtTheClaim) {
  Harness h;
  h.PutFile("test.log", "abc");
  int lookups_at_claim = -1, lookups_after = -1;
  std::string resolved;
  std::vector<int> errors;
  RunOnFiles(h, [&](DosFiles& files) {
    files.ClaimLog("TEST", "TEST.LOG");
    lookups_at_claim = h.disk().lookups();
    h.PutFile("TEST.LOG", "");
    errors.push_back(files.TryWriteFileAt("TEST.LOG", 3, "xy"));
    errors.push_back(files.TryWriteFileAt("TEST.LOG", 5, "z"));
    lookups_after = h.disk().lookups();
    resolved = files.ResolveFileName("TEST.LOG");
    // Let go, the name is the folder's again.
    files.ReleaseLog();
    errors.push_back(files.TryWriteFileAt("TEST.LOG", 0, "n"));
  });
  EXPECT_EQ(errors, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(lookups_after, lookups_at_claim);
  EXPECT_EQ(resolved, "test.log");
  EXPECT_EQ(h.File("test.log"), "abcxyz");
  EXPECT_EQ(h.File("TEST.LOG"), "n");
}

}  // namespace
}  // namespace varno
