// SPDX-License-Identifier: GPL-3.0-or-later
// The real disk: whole-file writes through symbolic links and into pipes
// and devices, files that are not regular files, the lock that keeps a
// second run off a log whatever its names, the clean-up of a killed run's
// temporary files, and the check that the folder takes writes.

#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// The far end of a pseudo-terminal: a device to write to, as a printer on
// a serial line would be.
struct Terminal {
  Terminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
      throw std::runtime_error("no pseudo-terminal");
    device = ptsname(master);
  }
  ~Terminal() { close(master); }
  int master;
  std::string device;
};

std::string Drain(int fd) {
  std::string data;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<size_t>(n));
  return data;
}

TEST(PosixFileSystem, KindOfFollowsLinksWithoutOpening) {
  Folder folder;
  Terminal terminal;
  folder.Put("FILE", "x");
  fs::create_directory(fs::path(folder.path) / "FOLDER");
  ASSERT_EQ(mkfifo((fs::path(folder.path) / "PIPE").c_str(), 0600), 0);
  fs::create_symlink("PIPE", fs::path(folder.path) / "TO_PIPE");
  fs::create_symlink(terminal.device, fs::path(folder.path) / "TO_DEVICE");
  fs::create_symlink("GONE", fs::path(folder.path) / "DANGLING");
  using Kind = FileSystem::Kind;
  const std::pair<const char*, Kind> cases[] = {
      {"FILE", Kind::kRegular}, {"FOLDER", Kind::kFolder},    {"PIPE", Kind::kPipe},
      {"TO_PIPE", Kind::kPipe}, {"TO_DEVICE", Kind::kDevice}, {"DANGLING", Kind::kNone},
      {"MISSING", Kind::kNone}, {"FILE/IN", Kind::kNone},
  };
  PosixFileSystem disk(folder.path);
  for (const auto& [name, kind] : cases) {
    Kind got = Kind::kOther;
    EXPECT_EQ(disk.KindOf(name, got), 0) << name;
    EXPECT_EQ(got, kind) << name;
  }
}

TEST(PosixFileSystem, OnlyRegularFilesAreReadOrTakeRecords) {
  // Nobody is at the other end of the pipe: an open that waited for one
  // would never come back.
  Folder folder;
  Terminal terminal;
  ASSERT_EQ(mkfifo((fs::path(folder.path) / "PIPE").c_str(), 0600), 0);
  fs::create_symlink(terminal.device, fs::path(folder.path) / "TO_DEVICE");
  fs::create_directory(fs::path(folder.path) / "FOLDER");
  PosixFileSystem disk(folder.path);
  std::string data;
  EXPECT_EQ(disk.ReadWhole("PIPE", data), EINVAL);
  EXPECT_EQ(disk.ReadWhole("TO_DEVICE", data), EINVAL);
  EXPECT_EQ(disk.ReadWhole("FOLDER", data), EISDIR);
  EXPECT_EQ(disk.WriteAt("PIPE", 0, "record"), EINVAL);
  EXPECT_EQ(disk.WriteAt("TO_DEVICE", 0, "record"), EINVAL);
  EXPECT_EQ(disk.WriteAt("FOLDER", 0, "record"), EISDIR);
  EXPECT_EQ(Drain(terminal.master), "");
  EXPECT_TRUE(fs::is_fifo(fs::path(folder.path) / "PIPE"));
}

TEST(PosixFileSystem, WholeWriteIntoAPipeOrADeviceGoesInPlace) {
  Folder folder;
  const fs::path pipe = fs::path(folder.path) / "spool" / "lp";
  fs::create_directories(pipe.parent_path());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink("spool/lp", fs::path(folder.path) / "TEST.FIL");
  PosixFileSystem disk(folder.path, 20);

  EXPECT_EQ(disk.WriteWhole("TEST.FIL", "entry"), ENXIO);  // nobody reads it
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(disk.WriteWhole("TEST.FIL", "entry"), 0);
  EXPECT_EQ(disk.WriteWhole("spool/lp", " again"), 0);  // the pipe by its own name
  EXPECT_EQ(Drain(reader), "entry again");
  // A reader that takes nothing more: the write gives up once the pipe is
  // full, after a stall of the file system's bound.
  EXPECT_EQ(disk.WriteWhole("TEST.FIL", std::string(1 << 20, 'x')), ETIMEDOUT);
  close(reader);
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"TEST.FIL", "spool", "spool/lp"}));

  Terminal terminal;
  fs::create_symlink(terminal.device, fs::path(folder.path) / "TEST.ADI");
  EXPECT_EQ(disk.WriteWhole("TEST.ADI", "export"), 0);
  EXPECT_EQ(Drain(terminal.master), "export");
  EXPECT_TRUE(fs::is_character_file(terminal.device));

  // A disk's block device takes no output at all (tried where the test may
  // make a device node; nothing ever opens it).
  const fs::path disk_node = fs::path(folder.path) / "DISK";
  if (mknod(disk_node.c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0) {
    fs::create_symlink("DISK", fs::path(folder.path) / "TEST.CBR");
    EXPECT_EQ(disk.WriteWhole("TEST.CBR", "log"), ENOTSUP);
    EXPECT_TRUE(fs::is_block_file(disk_node));
  }
}

TEST(PosixFileSystem, WholeWriteMakesItsOwnTemporaryFile) {
  // Whatever sits where the temporary file goes (a pipe would hold the
  // open for good) is replaced by a fresh file.
  Folder folder;
  ASSERT_EQ(mkfifo((fs::path(folder.path) / ".TEST.PAR.tmp").c_str(), 0600), 0);
  folder.Put("TEST.LOG", "old");
  fs::create_symlink("TEST.LOG", fs::path(folder.path) / ".TEST.LOG.tmp");
  PosixFileSystem disk(folder.path);
  EXPECT_EQ(disk.WriteWhole("TEST.PAR", "parameters"), 0);
  EXPECT_EQ(disk.WriteWhole("TEST.LOG", "new"), 0);
  EXPECT_EQ(folder.Read("TEST.PAR"), "parameters");
  EXPECT_EQ(folder.Read("TEST.LOG"), "new");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"TEST.LOG", "TEST.PAR"}));
}

TEST(PosixFileSystem, LockOfALogIsMetByEveryNameOfIt) {
  Folder folder;
  fs::create_directories(fs::path(folder.path) / "a");
  fs::create_directories(fs::path(folder.path) / "b");
  fs::create_directories(fs::path(folder.path) / "keep");
  fs::create_symlink("../keep/contest.log", fs::path(folder.path) / "a/TEST.LOG");
  fs::create_symlink(folder.path + "/keep/contest.log", fs::path(folder.path) / "b/TEST.LOG");
  PosixFileSystem a(folder.path + "/a"), b(folder.path + "/b"), keep(folder.path + "/keep");
  // Not there yet: the lock beside the target, named as a run in its
  // folder names it.
  ASSERT_EQ(a.LockLog(".TEST.LCK", "TEST.LOG"), 0);
  EXPECT_TRUE(fs::exists(fs::path(folder.path) / "keep/.CONTEST.LCK"));
  EXPECT_FALSE(fs::exists(fs::path(folder.path) / "a/.TEST.LCK"));
  EXPECT_EQ(b.LockLog(".TEST.LCK", "TEST.LOG"), EWOULDBLOCK);
  EXPECT_EQ(keep.LockLog(".CONTEST.LCK", "contest.log"), EWOULDBLOCK);
  a.Unlock();
  EXPECT_FALSE(fs::exists(fs::path(folder.path) / "keep/.CONTEST.LCK"));

  // There, with another name of its own: the file itself is locked.
  folder.Put("keep/contest.log", "");
  fs::create_hard_link(fs::path(folder.path) / "keep/contest.log", fs::path(folder.path) / "b/OTHER.LOG");
  ASSERT_EQ(a.LockLog(".TEST.LCK", "TEST.LOG"), 0);
  EXPECT_EQ(b.LockLog(".OTHER.LCK", "OTHER.LOG"), EWOULDBLOCK);
  EXPECT_FALSE(fs::exists(fs::path(folder.path) / "b/.OTHER.LCK")) << "the refused run leaves nothing";
  a.Unlock();
  EXPECT_EQ(b.LockLog(".OTHER.LCK", "OTHER.LOG"), 0);
  EXPECT_EQ(a.LockLog(".TEST.LCK", "TEST.LOG"), EWOULDBLOCK);
}

// The records of a locked log go to the file its name led to at the lock,
// without following its links again: a link moved meanwhile takes none, a
// link or a pipe put in the file's place is not followed or written, and a
// file gone is made again where it was. Let go, the name leads again.
TEST(PosixFileSystem, LogRecordsGoWhereItsNameLedAtTheLock) {
  Folder folder;
  const fs::path keep = fs::path(folder.path) / "keep";
  folder.Put("keep/A.LOG", "old");
  fs::create_symlink("keep/A.LOG", fs::path(folder.path) / "TEST.LOG");
  PosixFileSystem disk(folder.path);
  ASSERT_EQ(disk.LockLog(".TEST.LCK", "TEST.LOG"), 0);
  fs::remove(fs::path(folder.path) / "TEST.LOG");
  fs::create_symlink("keep/B.LOG", fs::path(folder.path) / "TEST.LOG");
  EXPECT_EQ(disk.WriteLogAt("TEST.LOG", 3, "x"), 0);
  EXPECT_EQ(folder.Read("keep/A.LOG"), "oldx");
  EXPECT_FALSE(fs::exists(keep / "B.LOG"));

  fs::rename(keep / "A.LOG", keep / "C.LOG");
  fs::create_symlink("C.LOG", keep / "A.LOG");
  EXPECT_EQ(disk.WriteLogAt("TEST.LOG", 4, "y"), ELOOP);
  fs::remove(keep / "A.LOG");
  ASSERT_EQ(mkfifo((keep / "A.LOG").c_str(), 0600), 0);
  EXPECT_NE(disk.WriteLogAt("TEST.LOG", 4, "y"), 0);  // nobody reads it, and nothing waits
  EXPECT_TRUE(fs::is_fifo(keep / "A.LOG"));
  EXPECT_EQ(folder.Read("keep/C.LOG"), "oldx");

  fs::remove(keep / "A.LOG");
  EXPECT_EQ(disk.WriteLogAt("TEST.LOG", 0, "new"), 0);
  EXPECT_EQ(folder.Read("keep/A.LOG"), "new");

  disk.Unlock();
  EXPECT_EQ(disk.WriteLogAt("TEST.LOG", 0, "by name"), 0);
  EXPECT_EQ(folder.Read("keep/B.LOG"), "by name");
  EXPECT_EQ(folder.Read("keep/A.LOG"), "new");
}

TEST(PosixFileSystem, LockThatIsNoRegularFileIsRefusedAtOnce) {
  Folder folder;
  ASSERT_EQ(mkfifo((fs::path(folder.path) / ".TEST.LCK").c_str(), 0600), 0);
  fs::create_directory(fs::path(folder.path) / ".OTHER.LCK");
  PosixFileSystem disk(folder.path);
  EXPECT_EQ(disk.Lock(".TEST.LCK"), EINVAL);
  EXPECT_NE(disk.Lock(".OTHER.LCK"), 0);
  EXPECT_TRUE(fs::is_fifo(fs::path(folder.path) / ".TEST.LCK"));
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
