// SPDX-License-Identifier: GPL-3.0-or-later
// tiocm_shim: an LD_PRELOAD library that gives pseudo-terminals modem
// lines, so the keyer can key a pty as it keys a serial port, and records
// every change of DTR and RTS with its CLOCK_MONOTONIC time.
//
//   LD_PRELOAD=libtiocm_shim.so TIOCM_SHIM_LOG=lines.log varno ...
//
// On a pty slave it answers TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC from
// a state of its own, one per pty. Like a real serial port, the first open
// raises DTR and RTS (unless the speed is B0) and the last close drops both
// when HUPCL is set. A pty whose master side has gone (hung up) fails them
// with EIO, as a pulled USB adapter does. Everything else goes to the
// kernel untouched.
//
// TIOCM_SHIM_LOG names a file that gets one line per change, appended:
//   <monotonic ns> <DTR 0|1> <RTS 0|1> <cause> <pty path>
// cause is open, close, TIOCMSET, TIOCMBIS or TIOCMBIC.
//
// Async-signal-safe where the calls it stands in for are (a crash handler
// drops the lines through it): no allocation, no stdio.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

constexpr int kMaxPtys = 64;
constexpr int kMaxFds = 1024;
constexpr int kLines = TIOCM_DTR | TIOCM_RTS;

struct Pty {
  dev_t rdev = 0;
  bool used = false;
  int lines = 0;
  int opens = 0;
  char path[64] = {};
};

Pty g_ptys[kMaxPtys];
// The pty each descriptor was opened on, +1 (0: none of ours).
int g_fd_pty[kMaxFds];
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;
std::atomic<int> g_log_fd{-2};  // -2: not yet opened

using IoctlFn = int (*)(int, unsigned long, ...);
using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using CloseFn = int (*)(int);

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

IoctlFn RealIoctl() {
  static IoctlFn fn = Next<IoctlFn>("ioctl");
  return fn;
}
CloseFn RealClose() {
  static CloseFn fn = Next<CloseFn>("close");
  return fn;
}

class Locked {
 public:
  Locked() {
    while (g_lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Locked() { g_lock.clear(std::memory_order_release); }
};

bool IsPtySlave(int fd, dev_t* rdev) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  if (m < 136 || m > 143) return false;  // UNIX98 pty slaves
  *rdev = st.st_rdev;
  return true;
}

char* PutNumber(char* out, unsigned long long value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (n) *out++ = digits[--n];
  return out;
}

char* PutText(char* out, const char* text, const char* end) {
  while (*text && out < end) *out++ = *text++;
  return out;
}

// Lock held.
void Record(const Pty& pty, const char* cause) {
  int fd = g_log_fd.load();
  if (fd == -2) {
    const char* name = getenv("TIOCM_SHIM_LOG");
    static OpenFn real_open = Next<OpenFn>("open");
    fd = name && *name ? real_open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    g_log_fd.store(fd);
  }
  if (fd < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[160];
  char* const end = line + sizeof line - 1;
  char* p = PutNumber(line, static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
                                static_cast<unsigned long long>(now.tv_nsec));
  *p++ = ' ';
  *p++ = (pty.lines & TIOCM_DTR) ? '1' : '0';
  *p++ = ' ';
  *p++ = (pty.lines & TIOCM_RTS) ? '1' : '0';
  *p++ = ' ';
  p = PutText(p, cause, end);
  p = PutText(p, " ", end);
  p = PutText(p, pty.path, end);
  *p++ = '\n';
  [[maybe_unused]] ssize_t n = write(fd, line, static_cast<size_t>(p - line));
}

// Lock held.
Pty* Find(dev_t rdev, bool create) {
  Pty* free_slot = nullptr;
  for (Pty& pty : g_ptys) {
    if (pty.used && pty.rdev == rdev) return &pty;
    if (!pty.used && !free_slot) free_slot = &pty;
  }
  if (!create || !free_slot) return nullptr;
  *free_slot = Pty{};
  free_slot->used = true;
  free_slot->rdev = rdev;
  return free_slot;
}

void Opened(int fd) {
  dev_t rdev;
  if (fd < 0 || fd >= kMaxFds || !IsPtySlave(fd, &rdev)) return;
  struct termios settings;
  const bool has_speed = RealIoctl()(fd, TCGETS, &settings) == 0 && cfgetospeed(&settings) != B0;
  char path[64] = {};
  char link[32] = "/proc/self/fd/";
  PutNumber(link + 14, static_cast<unsigned long long>(fd))[0] = '\0';
  readlink(link, path, sizeof path - 1);
  Locked lock;
  Pty* pty = Find(rdev, true);
  if (!pty) return;
  g_fd_pty[fd] = static_cast<int>(pty - g_ptys) + 1;
  for (size_t i = 0; i < sizeof path; ++i) pty->path[i] = path[i];
  if (pty->opens++ == 0 && has_speed && (pty->lines & kLines) != kLines) {
    pty->lines |= kLines;
    Record(*pty, "open");
  }
}

}  // namespace

extern "C" {

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  const bool tiocm = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
  dev_t rdev;
  if (!tiocm || !IsPtySlave(fd, &rdev)) return RealIoctl()(fd, request, arg);

  // A hung-up tty answers every ioctl with EIO.
  struct termios settings;
  if (RealIoctl()(fd, TCGETS, &settings) != 0) return -1;
  if (!arg) {
    errno = EFAULT;
    return -1;
  }
  int* bits = static_cast<int*>(arg);
  Locked lock;
  Pty* pty = Find(rdev, true);
  if (!pty) {
    errno = ENOMEM;
    return -1;
  }
  const int before = pty->lines;
  const char* cause = "TIOCMGET";
  switch (request) {
    case TIOCMGET:
      *bits = pty->lines | TIOCM_CAR | TIOCM_DSR | TIOCM_CTS;
      return 0;
    case TIOCMSET:
      pty->lines = *bits & kLines;
      cause = "TIOCMSET";
      break;
    case TIOCMBIS:
    case TIOCMBIC: {
      const bool raise = request == TIOCMBIS;
      pty->lines = raise ? pty->lines | (*bits & kLines) : pty->lines & ~(*bits & kLines);
      cause = raise ? "TIOCMBIS" : "TIOCMBIC";
      break;
    }
  }
  if (pty->lines != before) Record(*pty, cause);
  return 0;
}

int open(const char* path, int flags, ...) {
  static OpenFn real = Next<OpenFn>("open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = va_arg(args, mode_t);
  va_end(args);
  const int fd = real(path, flags, mode);
  Opened(fd);
  return fd;
}

int open64(const char* path, int flags, ...) {
  static OpenFn real = Next<OpenFn>("open64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = va_arg(args, mode_t);
  va_end(args);
  const int fd = real(path, flags, mode);
  Opened(fd);
  return fd;
}

int openat(int dir, const char* path, int flags, ...) {
  static OpenAtFn real = Next<OpenAtFn>("openat");
  va_list args;
  va_start(args, flags);
  const mode_t mode = va_arg(args, mode_t);
  va_end(args);
  const int fd = real(dir, path, flags, mode);
  Opened(fd);
  return fd;
}

int openat64(int dir, const char* path, int flags, ...) {
  static OpenAtFn real = Next<OpenAtFn>("openat64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = va_arg(args, mode_t);
  va_end(args);
  const int fd = real(dir, path, flags, mode);
  Opened(fd);
  return fd;
}

int close(int fd) {
  if (fd >= 0 && fd < kMaxFds) {
    bool hupcl = false;
    struct termios settings;
    int slot = 0;
    {
      Locked lock;
      slot = g_fd_pty[fd];
      g_fd_pty[fd] = 0;
    }
    if (slot) hupcl = RealIoctl()(fd, TCGETS, &settings) == 0 && (settings.c_cflag & HUPCL);
    if (slot) {
      Locked lock;
      Pty& pty = g_ptys[slot - 1];
      if (--pty.opens <= 0) {
        pty.opens = 0;
        if (hupcl && (pty.lines & kLines)) {
          pty.lines &= ~kLines;
          Record(pty, "close");
        }
      }
    }
  }
  return RealClose()(fd);
}

}  // extern "C"
