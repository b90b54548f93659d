// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ioctl calls that move the keying lines, as a seam: the real program
// calls the kernel, tests put a recorder in its place (no build machine has
// a parallel port, and a pseudo-terminal has no modem lines).

namespace varno {

struct LineIoctl {
  // Must be async-signal-safe: the crash handler drops the line through it.
  int (*call)(void* context, int fd, unsigned long request, void* arg);
  void* context = nullptr;

  int operator()(int fd, unsigned long request, void* arg) const { return call(context, fd, request, arg); }

  // ioctl(2) itself.
  static LineIoctl Kernel();
};

}  // namespace varno
