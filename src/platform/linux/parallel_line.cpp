// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/parallel_line.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

namespace varno {

// Gives 0 or the errno of the failed ioctl. Only EINTR is tried again, three attempts in all, so a
// run of signals cannot hold the caller here.
int ParallelLine::Control(uint8_t lines) {
  unsigned char byte = lines;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (io_(fd_, PPWCONTROL, &byte) == 0) return 0;
    if (errno != EINTR) return errno;
  }
  return EINTR;
}

int ParallelLine::Open(const std::string& path, uint8_t reg, const char** step) {
  Close();
  *step = "open";
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return errno;
  *step = "claim";
  if (io_(fd_, PPCLAIM, nullptr) != 0) {
    // Saved first, since the calls in Close may overwrite errno.
    const int error = errno;
    Close();
    return error;
  }
  claimed_ = true;
  *step = "write control";
  const uint8_t lines = reg & kLines;
  if (const int error = Control(lines)) {
    Close();
    return error;
  }
  shown_.store(lines);
  return 0;
}

int ParallelLine::Write(uint8_t reg) {
  const uint8_t lines = reg & kLines;
  // The exchange stores the new lines and yields the old in one step: with 0x0C shown, a reg of
  // 0x1C masks to 0x0C and costs no ioctl.
  if (shown_.exchange(lines) == lines) return 0;
  return Control(lines);
}

int ParallelLine::DropKeying() {
  // fetch_or returns the value before the change, so the bit is set again for the write: 0x04
  // becomes 0x0C.
  const uint8_t lines = shown_.fetch_or(kSelectIn) | kSelectIn;
  return Control(lines);
}

void ParallelLine::Close() {
  // Makes a second Close harmless, and lets Open begin with one.
  if (fd_ < 0) return;
  // The port keeps its lines after the release: whatever way the program
  // ends, the key is left up.
  if (claimed_ && !(shown_.load() & kSelectIn)) DropKeying();
  if (claimed_) io_(fd_, PPRELEASE, nullptr);
  claimed_ = false;
  close(fd_);
  fd_ = -1;
}

void ParallelLine::EmergencyDrop(int fd, uint8_t control, LineIoctl io) {
  unsigned char byte = (control & kLines) | kSelectIn;
  io(fd, PPWCONTROL, &byte);
}

std::string ParallelKeying::Remedy(int error) const {
  if (error == EACCES || error == EPERM) return " - add yourself to the lp group";
  if (error == EBUSY) return " - another program has it open";
  return "";
}

std::string ParallelKeying::Open(const std::string& path, uint8_t reg) {
  const char* step = "";
  const int error = line_.Open(path, reg, &step);
  // For EACCES at the first step: "Permission denied - add yourself to the lp group - cannot open
  // /dev/parport0".
  if (error) return std::string(std::strerror(error)) + Remedy(error) + " - cannot " + step + " " + path;
  return "";
}

EmergencyKeyUp ParallelKeying::Emergency() const {
  // The descriptor and lines are those at the time of this call; a later Write does not change
  // them.
  return {[](int fd, uint8_t control, LineIoctl io) { ParallelLine::EmergencyDrop(fd, control, io); },
          line_.fd(), line_.shown()};
}

}  // namespace varno
