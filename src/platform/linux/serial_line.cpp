// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/serial_line.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace varno {

namespace {

// Keys through a serial port's DTR and RTS, changed with TIOCMBIS and TIOCMBIC so that other modem
// lines are left alone. Open sets both lines before any other setup and records them in shown_;
// Write compares against that record and moves only what differs. Line changes go through a
// LineIoctl, for which Kernel supplies the plain ioctl.
int KernelIoctl(void*, int fd, unsigned long request, void* arg) { return ioctl(fd, request, arg); }

int TiocmBits(uint8_t reg) {
  return ((reg & SerialLine::kDtr) ? TIOCM_DTR : 0) | ((reg & SerialLine::kRts) ? TIOCM_RTS : 0);
}

}  // namespace

LineIoctl LineIoctl::Kernel() { return LineIoctl{&KernelIoctl, nullptr}; }

int SerialLine::Lines(unsigned long request, int bits) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (io_(fd_, request, &bits) == 0) return 0;
    if (errno != EINTR) return errno;
  }
  return EINTR;
}

int SerialLine::Open(const std::string& path, uint8_t reg, const char** step) {
  Close();
  *step = "open";
  // O_NONBLOCK keeps the open from waiting for carrier; O_NOCTTY keeps the tty from becoming the
  // controlling terminal.
  fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return errno;

  // First of all, before anything else can delay it: the lines the open
  // raised go back to the register's state.
  *step = "set DTR/RTS";
  const int wanted = TiocmBits(reg);
  int error = 0;
  // With only kDtr in reg, RTS is cleared here and DTR is set next.
  if (const int clear = (TIOCM_DTR | TIOCM_RTS) & ~wanted) error = Lines(TIOCMBIC, clear);
  if (!error && wanted) error = Lines(TIOCMBIS, wanted);
  // Exclusive, so that rigctld or a modem manager cannot open the tty
  // behind the keyer's back and move its lines.
  if (!error) {
    *step = "take exclusively";
    if (io_(fd_, TIOCEXCL, nullptr) != 0) error = errno;
  }
  if (!error) {
    *step = "set HUPCL";
    struct termios settings {};
    if (tcgetattr(fd_, &settings) != 0) {
      error = errno;
    } else if (!(settings.c_cflag & HUPCL)) {
      // With HUPCL the kernel lowers DTR and RTS at the last close, even when the process dies.
      settings.c_cflag |= HUPCL;
      if (tcsetattr(fd_, TCSANOW, &settings) != 0) error = errno;
    }
  }
  if (error) {
    Close();
    return error;
  }
  shown_.store(reg & (kDtr | kRts));
  return 0;
}

int SerialLine::Write(uint8_t reg) {
  const uint8_t lines = reg & (kDtr | kRts);
  const uint8_t before = shown_.exchange(lines);
  // Going from DTR alone to RTS alone, raised is RTS and dropped is DTR; the drop goes first, so
  // both are not up in between.
  const uint8_t raised = lines & ~before;
  const uint8_t dropped = before & ~lines;
  if (dropped) {
    if (const int error = Lines(TIOCMBIC, TiocmBits(dropped))) return error;
  }
  if (raised) {
    if (const int error = Lines(TIOCMBIS, TiocmBits(raised))) return error;
  }
  return 0;
}

int SerialLine::DropKeying() {
  // The ioctl is sent even when DTR is already recorded as down; RTS stays as it was.
  shown_.fetch_and(static_cast<uint8_t>(~kDtr));
  return Lines(TIOCMBIC, TIOCM_DTR);
}

int SerialLine::Resume() {
  // The record still shows what the drop took down. PTT first: the key
  // comes back only at the engine's next key-down, behind it.
  const uint8_t kept = shown_.fetch_and(static_cast<uint8_t>(~kDtr)) & kRts;
  return kept ? Lines(TIOCMBIS, TIOCM_RTS) : 0;
}

void SerialLine::Close() {
  if (fd_ < 0) return;
  io_(fd_, TIOCNXCL, nullptr);
  close(fd_);
  fd_ = -1;
}

void SerialLine::EmergencyDrop(int fd, LineIoctl io) {
  int bits = TIOCM_DTR | TIOCM_RTS;
  io(fd, TIOCMBIC, &bits);
}

std::string SerialKeying::SerialRemedy(int error) {
  if (error == EACCES || error == EPERM) return " - add yourself to the dialout group";
  if (error == EBUSY) return " - another program has it open";
  return "";
}

std::string SerialKeying::Open(const std::string& path, uint8_t reg) {
  const char* step = "";
  const int error = line_.Open(path, reg, &step);
  // The reason first: a /dev/serial/by-id name alone can fill the line.
  if (error)
    return std::string(std::strerror(error)) + SerialRemedy(error) + " - cannot " + step + " " + path;
  return "";
}

EmergencyKeyUp SerialKeying::Emergency() const {
  return {[](int fd, uint8_t, LineIoctl io) { SerialLine::EmergencyDrop(fd, io); }, line_.fd(), 0};
}

}  // namespace varno
