// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DTR and RTS lines of a serial port, moved from the bits of the
// modeled modem control register (bit 0 DTR, bit 1 RTS).

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/linux/keying_device.h"
#include "platform/linux/line_ioctl.h"

namespace varno {

class SerialLine {
 public:
  static constexpr uint8_t kDtr = 0x01;
  static constexpr uint8_t kRts = 0x02;

  explicit SerialLine(LineIoctl io) : io_(io) {}
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;
  ~SerialLine() { Close(); }

  // Opens the tty (O_RDWR | O_NONBLOCK | O_NOCTTY) and puts DTR and RTS
  // straight back to the register's bits: Linux raises both on open, and a
  // raised DTR is a keyed transmitter. Then takes the tty exclusively
  // (TIOCEXCL: nobody else may open it), and makes sure HUPCL is set, so the
  // kernel drops the lines at the last close even when the process is
  // killed. Returns 0 or an errno value; `step` names what failed.
  int Open(const std::string& path, uint8_t reg, const char** step);

  // Moves the lines whose bits differ from the last write. Never blocks,
  // never allocates. 0 or an errno value.
  int Write(uint8_t reg);

  // Clears DTR, the keying line: what can still be done after a failure.
  int DropKeying();

  // After an emergency drop the process lived through (a job control
  // stop): RTS back as last written, DTR left down until the next write
  // raises it. 0 or an errno value.
  int Resume();

  // Gives up the exclusive hold (TIOCNXCL) and closes the tty; HUPCL drops
  // DTR and RTS.
  void Close();

  int fd() const { return fd_; }

  // For a crash signal handler: clears DTR and RTS on fd with one ioctl.
  static void EmergencyDrop(int fd, LineIoctl io);

 private:
  int Lines(unsigned long request, int bits);

  LineIoctl io_;
  int fd_ = -1;
  std::atomic<uint8_t> shown_{0};  // DTR and RTS as last put on the lines
};

// A serial port keyed by its DTR line (RTS as the register says): the
// device of a plain path on a COM port.
class SerialKeying final : public KeyingDevice {
 public:
  explicit SerialKeying(LineIoctl io) : line_(io) {}

  std::string Open(const std::string& path, uint8_t reg) override;
  int Write(uint8_t reg) override { return line_.Write(reg); }
  int DropKeying() override { return line_.DropKeying(); }
  int Resume() override { return line_.Resume(); }
  void Close() override { line_.Close(); }
  EmergencyKeyUp Emergency() const override;
  std::string Remedy(int error) const override { return SerialRemedy(error); }

  // What the operator can do about errno `error` on a serial port.
  static std::string SerialRemedy(int error);

 private:
  SerialLine line_;
};

}  // namespace varno
