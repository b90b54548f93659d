// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of varno's durable writes: a plain program on the benchmark's
// terminal that does only what the log needs on disk, with nothing else
// around it. Never part of the program.
//
//   durable_floor qsos FILE      a 53-byte record written at its place and
//                                synced for every Enter typed
//   durable_floor quit PAR LOG   waits for one key, then reads LOG and
//                                writes PAR whole as the quit does (a
//                                temporary file, synced, renamed, the
//                                folder synced), and ends
//   durable_floor quit-locked PAR LOG LIBRARY...
//                                the same, in a process that first loads
//                                the libraries and locks its memory as
//                                varno does for its keyer: what the end
//                                of such a process costs the kernel
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool Raw() {
  termios t;
  if (tcgetattr(0, &t) != 0) return false;
  cfmakeraw(&t);
  return tcsetattr(0, TCSANOW, &t) == 0;
}

int Qsos(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  char record[53];
  std::memset(record, 'Q', sizeof record);
  off_t at = 0;
  char keys[4096];
  for (;;) {
    const ssize_t n = read(0, keys, sizeof keys);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (keys[i] == 0x04) return 0;  // Ctrl-D ends
      if (keys[i] != '\r') continue;
      if (pwrite(fd, record, sizeof record, at) != static_cast<ssize_t>(sizeof record) || fsync(fd) != 0)
        return 1;
      at += sizeof record;
    }
  }
  return 0;
}

int Quit(const std::string& par, const char* log) {
  char key;
  if (read(0, &key, 1) != 1) return 1;
  std::string bytes;
  if (const int fd = open(log, O_RDONLY | O_CLOEXEC); fd >= 0) {
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
    close(fd);
  }
  const std::string text(700, 'P');
  const std::string temp = "." + par + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(fd) != 0)
    return 1;
  close(fd);
  if (rename(temp.c_str(), par.c_str()) != 0) return 1;
  const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || fsync(folder) != 0) return 1;
  close(folder);
  return bytes.empty() ? 1 : 0;
}

// The libraries mapped, then everything mapped brought in and locked, and
// what comes later locked as it is touched: varno's own lock.
bool LoadAndLock(int count, char** libraries) {
  for (int i = 0; i < count; ++i)
    if (!dlopen(libraries[i], RTLD_NOW | RTLD_GLOBAL)) {
      std::fprintf(stderr, "durable_floor: %s\n", dlerror());
      return false;
    }
  if (mlockall(MCL_CURRENT) != 0 || mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) != 0) {
    std::perror("durable_floor: mlockall");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "quit-locked") == 0 && !LoadAndLock(argc - 4, argv + 4)) return 1;
  if (!Raw()) return 1;
  if (argc == 3 && std::strcmp(argv[1], "qsos") == 0) return Qsos(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "quit") == 0) return Quit(argv[2], argv[3]);
  if (argc >= 4 && std::strcmp(argv[1], "quit-locked") == 0) return Quit(argv[2], argv[3]);
  std::fprintf(stderr, "usage: durable_floor qsos FILE | quit PAR LOG | quit-locked PAR LOG LIBRARY...\n");
  return 2;
}
