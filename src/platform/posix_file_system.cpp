// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/ascii.h"

namespace varno {

namespace {

// Every open: never waits (a named pipe without its other end would hold
// the open for good) and never takes a terminal as the program's own.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A pipe or a device takes its bytes at its own pace, or not at all: wait
// while it takes nothing for at most stall_ms, then give up.
int WriteStreaming(int fd, std::string_view data, int stall_ms) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return EIO;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return errno;
    pollfd ready{fd, POLLOUT, 0};
    const int got = poll(&ready, 1, stall_ms);
    if (got < 0 && errno != EINTR) return errno;
    if (got == 0) return ETIMEDOUT;
    if (got > 0 && (ready.revents & POLLOUT) == 0) return EPIPE;  // the reader went
  }
  return 0;
}

int WriteAll(int fd, std::string_view data, off_t offset) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Writes data at offset of the open file fd, when it is a regular file,
// and makes it durable; fd is closed either way.
int WriteDurablyAndClose(int fd, uint64_t offset, std::string_view data) {
  struct stat st;
  int rc = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (rc == 0) rc = WriteAll(fd, data, static_cast<off_t>(offset));
  if (rc == 0 && fsync(fd) != 0) rc = errno;
  if (close(fd) != 0 && rc == 0) rc = errno;
  return rc;
}

// A rename is durable only once the folder itself is synced.
int SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int rc = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return rc == EINVAL ? 0 : rc;  // some file systems cannot sync folders
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TemporaryOf(const std::string& path) { return FolderOf(path) + "/." + BaseOf(path) + ".tmp"; }

// The file a write to path reaches: path itself, or the end of the chain
// of symbolic links that starts there (which need not exist yet).
int TargetOf(const std::string& path, std::string& target) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      target = at;
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      target = at;
      return 0;
    }
    std::vector<char> buffer(4096);
    const ssize_t n = readlink(at.c_str(), buffer.data(), buffer.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= buffer.size()) return ENAMETOOLONG;
    const std::string link(buffer.data(), static_cast<size_t>(n));
    at = link.front() == '/' ? link : FolderOf(at) + "/" + link;
  }
  return ELOOP;
}

// "." + name + ".tmp", whatever the case of name.
bool IsTemporaryOf(std::string_view file, std::string_view name) {
  return file.size() == name.size() + 5 && file.front() == '.' && file.substr(file.size() - 4) == ".tmp" &&
         SameIgnoringCase(file.substr(1, name.size()), name);
}

int RemoveIfThere(const std::string& path) {
  return unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

FileSystem::Kind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileSystem::Kind::kRegular;
  if (S_ISDIR(mode)) return FileSystem::Kind::kFolder;
  if (S_ISFIFO(mode)) return FileSystem::Kind::kPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileSystem::Kind::kDevice;
  return FileSystem::Kind::kOther;
}

// What a whole-file write does with what is at the end of the links.
enum class WholeWrite { kReplace, kInPlace, kRefuse };

WholeWrite WholeWriteOf(const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return WholeWrite::kReplace;
  // A named pipe or a character device (a printer) takes the bytes as a
  // stream; a disk's block device or a socket takes no output file at all.
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return WholeWrite::kInPlace;
  if (S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) return WholeWrite::kRefuse;
  return WholeWrite::kReplace;
}

// Writes data into the pipe or device target as it stands, as a printer
// is written to: nothing made, nothing renamed. ENXIO when nothing reads
// the pipe. regular: set when target has become a regular file since it
// was looked at, which is then left for the temporary-and-rename.
int WriteInPlace(const std::string& target, std::string_view data, int stall_ms, bool& regular) {
  regular = false;
  const int fd = open(target.c_str(), O_WRONLY | kOpenFlags);
  if (fd < 0) return errno;
  struct stat st;
  int rc = fstat(fd, &st) != 0 ? errno : 0;
  if (rc == 0) regular = S_ISREG(st.st_mode);
  if (rc == 0 && !regular) rc = WriteStreaming(fd, data, stall_ms);
  if (close(fd) != 0 && rc == 0) rc = errno;
  return rc;
}

// The lock file of a log reached through a symbolic link lives beside the
// link's target and is named after it, as a run on the target's own folder
// names it: "." and the name before its extension, in capitals, and ".LCK".
std::string LockBesideTarget(const std::string& target) {
  std::string base = BaseOf(target);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return FolderOf(target) + "/." + base + ".LCK";
}

}  // namespace

std::string PosixFileSystem::PathOf(const std::string& name) const { return folder_ + "/" + name; }

int PosixFileSystem::List(std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(folder_.c_str());
  if (!dir) return errno;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (stat(PathOf(name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(dir);
  return 0;
}

int PosixFileSystem::Exists(const std::string& name, bool& exists) {
  struct stat st;
  if (stat(PathOf(name).c_str(), &st) == 0) {
    exists = S_ISREG(st.st_mode);
    return 0;
  }
  exists = false;
  return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
}

int PosixFileSystem::KindOf(const std::string& name, Kind& kind) {
  struct stat st;
  if (stat(PathOf(name).c_str(), &st) == 0) {
    kind = KindOfMode(st.st_mode);
    return 0;
  }
  kind = Kind::kNone;
  return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
}

int PosixFileSystem::SizeOf(const std::string& name, uint64_t& size) {
  struct stat st;
  if (stat(PathOf(name).c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

int PosixFileSystem::IdOf(const std::string& name, FileId& id) {
  struct stat st;
  if (stat(PathOf(name).c_str(), &st) != 0) return errno;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return 0;
}

int ReadRegularFile(const std::string& path, std::string& data, size_t limit) {
  data.clear();
  const int fd = open(path.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) return errno;
  struct stat st;
  int rc = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (rc == 0 && static_cast<uint64_t>(st.st_size) > limit) rc = EFBIG;
  // One block for the whole file: a string grown by doubling leaves its
  // smaller copies behind in the heap.
  if (rc == 0) data.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  while (rc == 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno != EINTR) rc = errno;
      continue;
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the limit too.
    if (data.size() + static_cast<size_t>(n) > limit)
      rc = EFBIG;
    else
      data.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (rc != 0) data.clear();
  return rc;
}

int PosixFileSystem::ReadWhole(const std::string& name, std::string& data) {
  return ReadRegularFile(PathOf(name), data);
}

int PosixFileSystem::WriteWhole(const std::string& name, std::string_view data) {
  std::vector<std::string> folders;
  const int rc = WriteWholeDeferred(name, data, folders);
  return rc != 0 ? rc : SyncFolders(folders);
}

int PosixFileSystem::SyncFolders(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    if (const int rc = SyncFolder(folder); rc != 0) return rc;
  return 0;
}

int PosixFileSystem::WriteWholeDeferred(const std::string& name, std::string_view data,
                                        std::vector<std::string>& folders) {
  std::string target;
  if (const int rc = TargetOf(PathOf(name), target); rc != 0) return rc;
  const WholeWrite how = WholeWriteOf(target);
  if (how == WholeWrite::kRefuse) return ENOTSUP;
  if (how == WholeWrite::kInPlace) {
    bool regular = false;
    const int rc = WriteInPlace(target, data, stall_ms_, regular);
    if (!regular) return rc;
  }
  const std::string temp = TemporaryOf(target);
  // A fresh file of our own, whatever a killed run (or anyone) left there.
  if (const int rc = RemoveIfThere(temp); rc != 0) return rc;
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, 0644);
  if (fd < 0) return errno;
  int rc = WriteAll(fd, data, 0);
  if (rc == 0 && fsync(fd) != 0) rc = errno;
  if (close(fd) != 0 && rc == 0) rc = errno;
  if (rc == 0 && rename(temp.c_str(), target.c_str()) != 0) rc = errno;
  if (rc != 0) {
    unlink(temp.c_str());
    return rc;
  }
  const std::string folder = FolderOf(target);
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  return 0;
}

int PosixFileSystem::WriteAt(const std::string& name, uint64_t offset, std::string_view data) {
  Kind kind = Kind::kNone;
  if (const int rc = KindOf(name, kind); rc != 0) return rc;
  // Records go into a regular file only; a pipe or a device is not even
  // opened.
  if (kind != Kind::kNone && kind != Kind::kRegular) return kind == Kind::kFolder ? EISDIR : EINVAL;
  const bool existed = kind == Kind::kRegular;
  const int fd = open(PathOf(name).c_str(), O_WRONLY | O_CREAT | kOpenFlags, 0644);
  if (fd < 0) return errno;
  int rc = WriteDurablyAndClose(fd, offset, data);
  if (rc == 0 && !existed) {
    // The new name must survive a crash too, in the folder it went into.
    std::string target;
    rc = TargetOf(PathOf(name), target);
    if (rc == 0) rc = SyncFolder(FolderOf(target));
  }
  return rc;
}

int PosixFileSystem::WriteLogAt(const std::string& log_name, uint64_t offset, std::string_view data) {
  if (lock_fd_ < 0 || log_name != log_name_) return WriteAt(log_name, offset, data);
  // The target ended the chain of links at the lock, so a link there now
  // was put there since and is not followed. A file made here holds the
  // first record of a new log (or of one somebody removed).
  int fd = -1;
  bool made = false;
  while (fd < 0) {
    fd = open(log_target_.c_str(), O_WRONLY | O_NOFOLLOW | kOpenFlags);
    if (fd >= 0 || errno != ENOENT) break;
    fd = open(log_target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, 0644);
    made = fd >= 0;
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return errno;
  // Whatever was put there since the claim, only a regular file takes
  // records: looked at on the open file, no name looked up.
  int rc = WriteDurablyAndClose(fd, offset, data);
  // The new name must survive a crash too, in the folder it went into.
  if (rc == 0 && made) rc = SyncFolder(FolderOf(log_target_));
  return rc;
}

int PosixFileSystem::CheckWritable(const std::string& name) {
  // Asked of the kernel with the effective ids, so the answer is the one a
  // write would get: a read-only mount, the folder's mode and its ACL.
  const std::string folder = FolderOf(PathOf(name));
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int PosixFileSystem::Lock(const std::string& name) {
  if (lock_fd_ >= 0) return EBUSY;
  return LockAt(PathOf(name));
}

int PosixFileSystem::LockAt(const std::string& path) {
  for (;;) {
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | kOpenFlags, 0644);
    if (fd < 0) return errno;
    struct stat held;
    const int kind_rc = fstat(fd, &held) != 0 ? errno : S_ISREG(held.st_mode) ? 0 : EINVAL;
    if (kind_rc != 0) {
      close(fd);
      return kind_rc;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int rc = errno;
      close(fd);
      return rc;
    }
    // The run that held the lock removes its file as it lets go: a lock
    // taken on that removed file is no lock, so try the file now named.
    struct stat named;
    if (stat(path.c_str(), &named) != 0) {
      const int rc = errno;
      close(fd);
      if (rc == ENOENT) continue;
      return rc;
    }
    if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      lock_fd_ = fd;
      lock_path_ = path;
      return 0;
    }
    close(fd);
  }
}

int PosixFileSystem::LockLog(const std::string& lock_name, const std::string& log_name) {
  if (lock_fd_ >= 0) return EBUSY;
  std::string target;
  if (const int rc = TargetOf(PathOf(log_name), target); rc != 0) return rc;
  const std::string lock_path = target == PathOf(log_name) ? PathOf(lock_name) : LockBesideTarget(target);
  if (const int rc = LockAt(lock_path); rc != 0) return rc;
  log_name_ = log_name;
  log_target_ = target;
  // A log with more than one name (hard links, links we did not follow)
  // meets its other runs on the file itself.
  struct stat st;
  if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const int fd = open(target.c_str(), O_RDONLY | kOpenFlags);
  int rc = fd < 0 ? errno : 0;
  if (rc == 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) rc = errno;
  if (rc == 0) {
    log_fd_ = fd;
    return 0;
  }
  if (fd >= 0) close(fd);
  Unlock();
  return rc;
}

void PosixFileSystem::Unlock() {
  if (log_fd_ >= 0) {
    close(log_fd_);
    log_fd_ = -1;
  }
  log_name_.clear();
  log_target_.clear();
  if (lock_fd_ < 0) return;
  // Removed while still held, so nobody can take the lock of a file that
  // is about to go.
  unlink(lock_path_.c_str());
  close(lock_fd_);
  lock_fd_ = -1;
}

int PosixFileSystem::RemoveTemporaries(const std::string& name) {
  // name may reach into a folder of its own ("LOGS/TEST.LOG").
  const std::string folder = FolderOf(PathOf(name)), base = BaseOf(name);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return errno;
  std::vector<std::string> found;
  while (dirent* entry = readdir(dir))
    if (IsTemporaryOf(entry->d_name, base)) found.push_back(entry->d_name);
  closedir(dir);
  int rc = 0;
  for (const std::string& file : found)
    if (const int err = RemoveIfThere(folder + "/" + file); err != 0) rc = err;
  std::string target;
  if (const int err = TargetOf(PathOf(name), target); err != 0) return err;
  if (target != PathOf(name))
    if (const int err = RemoveIfThere(TemporaryOf(target)); err != 0) rc = err;
  return rc;
}

}  // namespace varno
