// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The control lines of a parallel port through ppdev (/dev/parportN).
//
// PPWCONTROL takes the control register byte as the PC sees it: the
// kernel's parport_pc writes it to base + 2 unchanged, and the port's
// hardware inverts Strobe, Auto-feed and Select-In on the way to the pins,
// exactly as on the PC. So the modeled register's low four bits pass
// through as they are: bit 3 set is Select-In (pin 17) low, the key up.
// The upper bits (interrupt enable, data direction) are not control lines
// and are never written.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/linux/keying_device.h"
#include "platform/linux/line_ioctl.h"

namespace varno {

class ParallelLine {
 public:
  static constexpr uint8_t kLines = 0x0F;     // Strobe, Auto-feed, Init, Select-In
  static constexpr uint8_t kSelectIn = 0x08;  // set: pin 17 low, key up

  explicit ParallelLine(LineIoctl io) : io_(io) {}
  ParallelLine(const ParallelLine&) = delete;
  ParallelLine& operator=(const ParallelLine&) = delete;
  ~ParallelLine() { Close(); }

  // Opens the ppdev node, claims the port (PPCLAIM) and writes the
  // register's control lines (PPWCONTROL). Returns 0 or an errno value;
  // `step` names what failed.
  int Open(const std::string& path, uint8_t reg, const char** step);

  // Writes the control lines when they differ from the last write. Never
  // blocks, never allocates. 0 or an errno value.
  int Write(uint8_t reg);

  // Sets Select-In (key up), the rest as last written.
  int DropKeying();

  // Sets Select-In if the key is down, then PPRELEASE and close. The
  // lines stay so until another user of the port claims it.
  void Close();

  int fd() const { return fd_; }
  uint8_t shown() const { return shown_.load(); }

  // For a crash signal handler: `control` with Select-In set, on fd.
  static void EmergencyDrop(int fd, uint8_t control, LineIoctl io);

 private:
  int Control(uint8_t lines);

  LineIoctl io_;
  int fd_ = -1;
  bool claimed_ = false;
  std::atomic<uint8_t> shown_{0};  // control lines as last written
};

// A parallel port keyed by its Select-In line: the device of a plain path
// on an LPT port.
class ParallelKeying final : public KeyingDevice {
 public:
  explicit ParallelKeying(LineIoctl io) : line_(io) {}

  std::string Open(const std::string& path, uint8_t reg) override;
  int Write(uint8_t reg) override { return line_.Write(reg); }
  int DropKeying() override { return line_.DropKeying(); }
  void Close() override { line_.Close(); }
  EmergencyKeyUp Emergency() const override;
  std::string Remedy(int error) const override;

 private:
  ParallelLine line_;
};

}  // namespace varno
