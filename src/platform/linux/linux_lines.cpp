// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_lines.h"

#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/linux/parallel_line.h"
#include "platform/linux/serial_line.h"

namespace varno {

namespace {

enum class Kind : int { kNone, kSerial, kParallel };

// The one device a crash handler must drop. A handler can reach nothing
// else, so this is the process's: published by the LinuxLines that opened
// the device, withdrawn before it closes it. The descriptor is stored last
// and withdrawn first, so the handler never pairs it with another device's
// kind.
struct EmergencyLine {
  std::atomic<int> fd{-1};
  std::atomic<int> kind{0};
  std::atomic<uint8_t> control{0};  // parallel: the control lines last written
  std::atomic<int (*)(void*, int, unsigned long, void*)> call{nullptr};
  std::atomic<void*> context{nullptr};
  std::atomic<const void*> owner{nullptr};
};
EmergencyLine g_emergency;

void PublishEmergency(const void* owner, Kind kind, int fd, uint8_t control, LineIoctl io) {
  g_emergency.fd.store(-1);
  g_emergency.owner.store(owner);
  g_emergency.kind.store(static_cast<int>(kind));
  g_emergency.control.store(control);
  g_emergency.call.store(io.call);
  g_emergency.context.store(io.context);
  g_emergency.fd.store(fd);
}

void WithdrawEmergency(const void* owner) {
  if (g_emergency.owner.load() != owner) return;
  g_emergency.fd.store(-1);
  g_emergency.owner.store(nullptr);
}

struct Register {
  Kind kind = Kind::kNone;
  size_t index = 0;
};

// What the operator can do about a device that cannot be had, after the
// reason: the groups that own serial and parallel devices on Debian.
std::string Remedy(int error, bool serial) {
  if (error == EACCES || error == EPERM)
    return serial ? " - add yourself to the dialout group" : " - add yourself to the lp group";
  if (error == EBUSY) return " - another program has it open";
  return "";
}

Register FindRegister(uint16_t port) {
  for (size_t i = 0; i < kComBase.size(); ++i)
    if (port == kComBase[i] + 4) return {Kind::kSerial, i};
  for (size_t i = 0; i < kLptBase.size(); ++i)
    if (port == kLptBase[i] + 2) return {Kind::kParallel, i};
  return {};
}

}  // namespace

struct LinuxLines::Device {
  Device(LineIoctl io) : serial(io), parallel(io) {}

  int Write(uint8_t value) { return kind == Kind::kSerial ? serial.Write(value) : parallel.Write(value); }
  int DropKeying() { return kind == Kind::kSerial ? serial.DropKeying() : parallel.DropKeying(); }
  int fd() const { return kind == Kind::kSerial ? serial.fd() : parallel.fd(); }

  Kind kind = Kind::kNone;
  uint16_t port = 0;
  std::string name;  // "COM1"
  std::string path;  // "/dev/ttyUSB0"
  SerialLine serial;
  ParallelLine parallel;
  std::atomic<bool> given_up{false};
  std::atomic<int> error{0};  // what the failed write said
};

LinuxLines::LinuxLines(HostPorts ports, LineIoctl io) : ports_(std::move(ports)), io_(io) {}

LinuxLines::~LinuxLines() { Release(); }

std::string LinuxLines::Select(uint16_t port, uint8_t value) {
  CollectFault();
  if (device_ && device_->port == port && !device_->given_up.load()) return "";
  CloseDevice();

  const Register reg = FindRegister(port);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%Xh", port);
  if (reg.kind == Kind::kNone) return std::string("No keying register at ") + hex;
  const bool serial = reg.kind == Kind::kSerial;
  const std::string name = (serial ? "COM" : "LPT") + std::to_string(reg.index + 1);
  const std::string& path = serial ? ports_.com[reg.index] : ports_.lpt[reg.index];
  if (path.empty()) return name + " has no device";

  auto device = std::make_unique<Device>(io_);
  device->kind = reg.kind;
  device->port = port;
  device->name = name;
  device->path = path;
  const char* step = "";
  const int error =
      serial ? device->serial.Open(path, value, &step) : device->parallel.Open(path, value, &step);
  // The reason first: a /dev/serial/by-id name alone can fill the line.
  if (error)
    return name + ": " + std::strerror(error) + Remedy(error, serial) + " - cannot " + step + " " + path;

  device_ = std::move(device);
  PublishEmergency(this, reg.kind, device_->fd(), device_->parallel.shown(), io_);
  active_.store(device_.get());
  return "";
}

void LinuxLines::Release() {
  CollectFault();
  CloseDevice();
}

void LinuxLines::WriteRegister(uint16_t port, uint8_t value) {
  writers_.fetch_add(1);
  Device* device = active_.load();
  if (device && device->port == port && !device->given_up.load()) {
    const int error = device->Write(value);
    if (device->kind == Kind::kParallel && g_emergency.owner.load() == this)
      g_emergency.control.store(device->parallel.shown());
    if (error && !device->given_up.exchange(true)) {
      // Gone for good, most likely (a USB adapter pulled out); if the line
      // can still be dropped, it is.
      device->DropKeying();
      device->error.store(error);
      fault_pending_.store(true);
    }
  }
  writers_.fetch_sub(1);
}

std::string LinuxLines::TakeFault() {
  CollectFault();
  std::string text;
  text.swap(fault_text_);
  return text;
}

void LinuxLines::CollectFault() {
  if (fault_pending_.load() && device_ && device_->given_up.load()) CloseDevice();
}

void LinuxLines::CloseDevice() {
  if (!device_) return;
  active_.store(nullptr);
  WithdrawEmergency(this);
  // A writer that saw the device before it was withdrawn finishes one
  // ioctl at most.
  while (writers_.load() != 0) sched_yield();
  if (device_->given_up.load()) {
    fault_pending_.store(false);
    fault_text_ =
        device_->name + ": " + std::strerror(device_->error.load()) + " - keying stopped on " + device_->path;
  }
  device_.reset();
}

void LinuxLines::EmergencyDrop() {
  const int fd = g_emergency.fd.load();
  if (fd < 0) return;
  const LineIoctl io{g_emergency.call.load(), g_emergency.context.load()};
  if (!io.call) return;
  if (g_emergency.kind.load() == static_cast<int>(Kind::kSerial))
    SerialLine::EmergencyDrop(fd, io);
  else
    ParallelLine::EmergencyDrop(fd, g_emergency.control.load(), io);
}

}  // namespace varno
