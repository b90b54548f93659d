// The real disk: whole-file writes through symbolic links, the lock that
// keeps a second run off a log, the clean-up of a killed run's temporary
// files, and the check that the folder takes writes.

#include "platform/posix_file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace varno {
namespace {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end.
struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "varno-fs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, ignored);
    fs::remove_all(path, ignored);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(fs::path(path) / name, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
  }
  void Put(const std::string& name, const std::string& data) const {
    fs::create_directories((fs::path(path) / name).parent_path());
    std::ofstream(fs::path(path) / name, std::ios::binary) << data;
  }
  // Every name under the folder, links included, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path))
      names.push_back(entry.path().lexically_relative(path).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string path;
};

TEST(PosixFileSystem, WholeWriteThroughASymlinkReplacesItsTarget) {
  // The link stays a link, the target gets the data, and the temporary
  // file was made (and is gone) beside the target.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, points to
    std::string target;                                      // relative to the folder
    bool target_exists;
  } cases[] = {
      {"beside it", {{"TEST.LOG", "REAL.LOG"}}, "REAL.LOG", true},
      {"into a subfolder", {{"TEST.LOG", "keep/REAL.LOG"}}, "keep/REAL.LOG", true},
      {"a chain of two",
       {{"TEST.LOG", "keep/MID.LOG"}, {"keep/MID.LOG", "../far/REAL.LOG"}},
       "far/REAL.LOG",
       true},
      {"an absolute path", {{"TEST.LOG", "@/keep/REAL.LOG"}}, "keep/REAL.LOG", true},
      {"to a file not there yet", {{"TEST.LOG", "keep/NEW.LOG"}}, "keep/NEW.LOG", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    fs::create_directories(fs::path(folder.path) / "keep");
    fs::create_directories(fs::path(folder.path) / "far");
    if (c.target_exists) folder.Put(c.target, "old");
    for (const auto& [name, to] : c.links) {
      const std::string points_to = to[0] == '@' ? folder.path + to.substr(1) : to;
      fs::create_symlink(points_to, fs::path(folder.path) / name);
    }
    std::vector<std::string> names = folder.Names();
    if (!c.target_exists) {
      names.push_back(c.target);
      std::sort(names.begin(), names.end());
    }

    PosixFileSystem disk(folder.path);
    ASSERT_EQ(disk.WriteWhole("TEST.LOG", "new log"), 0);
    EXPECT_TRUE(fs::is_symlink(fs::path(folder.path) / "TEST.LOG"));
    EXPECT_EQ(folder.Read(c.target), "new log");
    EXPECT_EQ(folder.Names(), names);  // no temporary file left anywhere
    std::string data;
    ASSERT_EQ(disk.ReadWhole("TEST.LOG", data), 0);
    EXPECT_EQ(data, "new log");
  }
}

TEST(PosixFileSystem, LockIsExclusiveUntilItsHolderLetsGo) {
  Folder folder;
  auto first = std::make_unique<PosixFileSystem>(folder.path);
  PosixFileSystem second(folder.path);
  ASSERT_EQ(first->Lock(".TEST.LCK"), 0);
  EXPECT_EQ(second.Lock(".TEST.LCK"), EWOULDBLOCK);
  EXPECT_EQ(second.Lock(".OTHER.LCK"), 0);  // another log
  second.Unlock();

  first->Unlock();
  EXPECT_FALSE(fs::exists(fs::path(folder.path) / ".TEST.LCK"));
  ASSERT_EQ(second.Lock(".TEST.LCK"), 0);
  EXPECT_EQ(first->Lock(".TEST.LCK"), EWOULDBLOCK);

  // A lock file left by a killed run is taken over; the holder's end lets
  // the lock go.
  second.Unlock();
  folder.Put(".TEST.LCK", "");
  ASSERT_EQ(first->Lock(".TEST.LCK"), 0);
  EXPECT_EQ(second.Lock(".TEST.LCK"), EWOULDBLOCK);
  first.reset();
  EXPECT_EQ(second.Lock(".TEST.LCK"), 0);
}

TEST(PosixFileSystem, TemporariesOfANameGoWhateverTheirCase) {
  Folder folder;
  for (const char* name :
       {".TEST.LOG.tmp", ".test.log.tmp", ".TEST.PAR.tmp", ".TEST.LOG.tmp2", "TEST.LOG.tmp", ".XTEST.LOG.tmp",
        "TEST.LOG", "keep/.REAL.LOG.tmp", "keep/REAL.LOG"})
    folder.Put(name, "x");
  fs::create_symlink("keep/REAL.LOG", fs::path(folder.path) / "LINK.LOG");
  PosixFileSystem disk(folder.path);
  EXPECT_EQ(disk.RemoveTemporaries("TEST.LOG"), 0);
  EXPECT_EQ(disk.RemoveTemporaries("LINK.LOG"), 0);  // the target's, in its folder
  EXPECT_EQ(folder.Names(),
            (std::vector<std::string>{".TEST.LOG.tmp2", ".TEST.PAR.tmp", ".XTEST.LOG.tmp", "LINK.LOG",
                                      "TEST.LOG", "TEST.LOG.tmp", "keep", "keep/REAL.LOG"}));
}

TEST(PosixFileSystem, FolderThatTakesNoWrites) {
  Folder folder;
  PosixFileSystem disk(folder.path);
  EXPECT_EQ(disk.CheckWritable("TEST.LOG"), 0);
  EXPECT_EQ(PosixFileSystem(folder.path + "/gone").CheckWritable("TEST.LOG"), ENOENT);
  EXPECT_EQ(disk.CheckWritable("gone/TEST.LOG"), ENOENT);  // the folder the name reaches into
  if (geteuid() == 0) GTEST_SKIP() << "root writes whatever the folder's mode";
  fs::create_directory(fs::path(folder.path) / "shut");
  fs::permissions(fs::path(folder.path) / "shut", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(disk.CheckWritable("shut/TEST.LOG"), EACCES);
  EXPECT_EQ(disk.CheckWritable("TEST.LOG"), 0);
  fs::permissions(folder.path, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(disk.CheckWritable("TEST.LOG"), EACCES);
}

}  // namespace
}  // namespace varno
