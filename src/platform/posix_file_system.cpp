#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  const std::string temp = PathOf("." + name + ".tmp");
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int rc = WriteAll(fd, data, 0);
  if (rc == 0 && fsync(fd) != 0) rc = errno;
  if (close(fd) != 0 && rc == 0) rc = errno;
  if (rc == 0 && rename(temp.c_str(), PathOf(name).c_str()) != 0) rc = errno;
  if (rc != 0) {
    unlink(temp.c_str());
    return rc;
  }
  return SyncFolder(folder_);
}

int PosixFileSystem::WriteAt(const std::string& name, uint64_t offset, std::string_view data) {
  bool existed = false;
  if (const int rc = Exists(name, existed); rc != 0) return rc;
  const int fd = open(PathOf(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int rc = WriteAll(fd, data, static_cast<off_t>(offset));
  if (rc == 0 && fsync(fd) != 0) rc = errno;
  if (close(fd) != 0 && rc == 0) rc = errno;
  if (rc == 0 && !existed) rc = SyncFolder(folder_);
  return rc;
}

}  // namespace varno
