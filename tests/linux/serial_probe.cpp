// SPDX-License-Identifier: GPL-3.0-or-later
// A helper run by the serial line tests (and bench/open_glitch.sh) with
// the TIOCM shim preloaded: it keys a pseudo-terminal through LinuxLines
// as the program keys a serial port. Built without sanitizers, which do
// not mix with LD_PRELOAD.
//
//   varno_serial_probe COMMAND...
//     pty              makes a pty and maps COM1 to its slave
//     com1 PATH        maps COM1 to PATH instead
//     nohupcl          clears HUPCL on the pty (through its master)
//     hupcl            prints "hupcl 0" or "hupcl 1"
//     select PORT VAL  LinuxLines::Select (hex); prints "select TEXT"
//     write PORT VAL   LinuxLines::WriteRegister (hex)
//     fault            prints "fault TEXT" (LinuxLines::TakeFault)
//     pending          prints "pending 0" or "pending 1" (LinuxLines::FaultPending)
//     emergency        LinuxLines::EmergencyDrop
//     hangup           closes the pty's master (the adapter pulled out)
//     release          LinuxLines::Release
//     repeat N CMD...  runs the commands after it N times (pty excluded)

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/linux_lines.h"

namespace {

struct Probe {
  varno::HostPorts ports;
  std::unique_ptr<varno::LinuxLines> lines;
  int master = -1;

  varno::LinuxLines& Lines() {
    if (!lines) lines = std::make_unique<varno::LinuxLines>(ports);
    return *lines;
  }
};

unsigned Hex(const std::string& text) { return static_cast<unsigned>(std::stoul(text, nullptr, 16)); }

bool Run(Probe& probe, const std::vector<std::string>& words, size_t& i) {
  const std::string& word = words[i++];
  auto next = [&]() -> std::string { return i < words.size() ? words[i++] : std::string(); };
  if (word == "pty") {
    probe.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (probe.master < 0 || grantpt(probe.master) != 0 || unlockpt(probe.master) != 0) return false;
    probe.ports.com[0] = ptsname(probe.master);
    std::printf("pty %s\n", probe.ports.com[0].c_str());
  } else if (word == "com1") {
    probe.ports.com[0] = next();
  } else if (word == "nohupcl" || word == "hupcl") {
    struct termios settings {};
    if (tcgetattr(probe.master, &settings) != 0) return false;
    if (word == "hupcl") {
      std::printf("hupcl %d\n", (settings.c_cflag & HUPCL) ? 1 : 0);
    } else {
      settings.c_cflag &= ~HUPCL;
      if (tcsetattr(probe.master, TCSANOW, &settings) != 0) return false;
    }
  } else if (word == "select") {
    const unsigned port = Hex(next());
    const unsigned value = Hex(next());
    std::printf("select %s\n", probe.Lines().Select(port, value).c_str());
  } else if (word == "write") {
    const unsigned port = Hex(next());
    const unsigned value = Hex(next());
    probe.Lines().WriteRegister(port, value);
  } else if (word == "fault") {
    std::printf("fault %s\n", probe.Lines().TakeFault().c_str());
  } else if (word == "pending") {
    std::printf("pending %d\n", probe.Lines().FaultPending() ? 1 : 0);
  } else if (word == "emergency") {
    varno::LinuxLines::EmergencyDrop();
  } else if (word == "hangup") {
    close(probe.master);
    probe.master = -1;
  } else if (word == "release") {
    probe.Lines().Release();
  } else if (word == "repeat") {
    const unsigned long times = std::stoul(next());
    const size_t start = i;
    for (unsigned long n = 0; n < times; ++n) {
      i = start;
      while (i < words.size())
        if (!Run(probe, words, i)) return false;
    }
  } else {
    std::fprintf(stderr, "serial_probe: unknown command %s\n", word.c_str());
    return false;
  }
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  Probe probe;
  for (size_t i = 0; i < words.size();)
    if (!Run(probe, words, i)) {
      std::perror("serial_probe");
      return 1;
    }
  return 0;
}
