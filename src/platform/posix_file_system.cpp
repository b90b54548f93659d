#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/ascii.h"

namespace varno {

namespace {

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

int PosixFileSystem::ReadWhole(const std::string& name, std::string& data) {
  data.clear();
  const int fd = open(PathOf(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int rc = errno;
      close(fd);
      return rc;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return 0;
}

int PosixFileSystem::WriteWhole(const std::string& name, std::string_view data) {
  std::string target;
  if (const int rc = TargetOf(PathOf(name), target); rc != 0) return rc;
  const std::string temp = TemporaryOf(target);
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int rc = WriteAll(fd, data, 0);
  if (rc == 0 && fsync(fd) != 0) rc = errno;
  if (close(fd) != 0 && rc == 0) rc = errno;
  if (rc == 0 && rename(temp.c_str(), target.c_str()) != 0) rc = errno;
  if (rc != 0) {
    unlink(temp.c_str());
    return rc;
  }
  return SyncFolder(FolderOf(target));
}

int PosixFileSystem::WriteAt(const std::string& name, uint64_t offset, std::string_view data) {
  bool existed = false;
  if (const int rc = Exists(name, existed); rc != 0) return rc;
  const int fd = open(PathOf(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int rc = WriteAll(fd, data, static_cast<off_t>(offset));
  if (rc == 0 && fsync(fd) != 0) rc = errno;
  if (close(fd) != 0 && rc == 0) rc = errno;
  if (rc == 0 && !existed) {
    // The new name must survive a crash too, in the folder it went into.
    std::string target;
    rc = TargetOf(PathOf(name), target);
    if (rc == 0) rc = SyncFolder(FolderOf(target));
  }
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
  const std::string path = PathOf(name);
  for (;;) {
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int rc = errno;
      close(fd);
      return rc;
    }
    // The run that held the lock removes its file as it lets go: a lock
    // taken on that removed file is no lock, so try the file now named.
    struct stat held, named;
    if (fstat(fd, &held) != 0 || stat(path.c_str(), &named) != 0) {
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

void PosixFileSystem::Unlock() {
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
