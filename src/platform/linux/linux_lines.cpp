// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_lines.h"

#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/linux/keying_devices.h"

namespace varno {

namespace {

// The one device a crash handler must drop. A handler can reach nothing
// else, so this is the process's: published by the LinuxLines that opened
// the device, withdrawn before it closes it. The descriptor is stored last
// and withdrawn first, so the handler never pairs it with another device's
// drop.
struct EmergencyLine {
  std::atomic<int> fd{-1};
  std::atomic<void (*)(int, uint8_t, LineIoctl)> drop{nullptr};
  std::atomic<uint8_t> control{0};  // parallel: the control lines last written
  std::atomic<int (*)(void*, int, unsigned long, void*)> call{nullptr};
  std::atomic<void*> context{nullptr};
  std::atomic<const void*> owner{nullptr};
};
EmergencyLine g_emergency;

void PublishEmergency(const void* owner, const EmergencyKeyUp& key_up, LineIoctl io) {
  g_emergency.fd.store(-1);
  g_emergency.owner.store(owner);
  g_emergency.drop.store(key_up.drop);
  g_emergency.control.store(key_up.control);
  g_emergency.call.store(io.call);
  g_emergency.context.store(io.context);
  g_emergency.fd.store(key_up.fd);
}

void WithdrawEmergency(const void* owner) {
  if (g_emergency.owner.load() != owner) return;
  g_emergency.fd.store(-1);
  g_emergency.owner.store(nullptr);
}

struct Register {
  bool found = false;
  bool serial = false;
  size_t index = 0;
};

Register FindRegister(uint16_t port) {
  for (size_t i = 0; i < kComBase.size(); ++i)
    if (port == kComBase[i] + 4) return {true, true, i};
  for (size_t i = 0; i < kLptBase.size(); ++i)
    if (port == kLptBase[i] + 2) return {true, false, i};
  return {};
}

}  // namespace

struct LinuxLines::Device {
  // What the device's own threads tell: a failure is latched here first,
  // then passed on.
  struct News final : KeyingDeviceNews {
    News(LinuxLines& lines, Device& device, KeyingDeviceNews* outer)
        : lines(lines), device(device), outer(outer) {}
    void Busy(bool busy) override {
      if (outer) outer->Busy(busy);
    }
    void PaddleBreakIn() override {
      if (outer) outer->PaddleBreakIn();
    }
    void Note(std::string text) override {
      if (outer) outer->Note(std::move(text));
    }
    void Failed(int error) override {
      lines.GiveUp(device, error);
      if (outer) outer->Failed(error);
    }
    LinuxLines& lines;
    Device& device;
    KeyingDeviceNews* outer;
  };

  Device(LinuxLines& lines, KeyingDeviceNews* outer) : news(lines, *this, outer) {}

  News news;  // outlives the device's threads, which end in keying's Close
  uint16_t port = 0;
  std::string name;   // "COM1"
  std::string path;   // "/dev/ttyUSB0"
  bool text = false;  // times its own elements from the tap
  std::unique_ptr<KeyingDevice> keying;
  std::atomic<bool> given_up{false};
  std::atomic<int> error{0};  // what the failed write said
};

LinuxLines::LinuxLines(HostPorts ports, LineIoctl io)
    : LinuxLines(std::move(ports), [io] {
        KeyingDeviceContext context;
        context.io = io;
        return context;
      }()) {}

LinuxLines::LinuxLines(HostPorts ports, KeyingDeviceContext context)
    : ports_(std::move(ports)), context_(std::move(context)) {}

LinuxLines::~LinuxLines() { Release(); }

std::string LinuxLines::Select(uint16_t port, uint8_t value) {
  CollectFault();
  if (device_ && device_->port == port && !device_->given_up.load()) return "";
  CloseDevice();

  const Register reg = FindRegister(port);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%Xh", port);
  if (!reg.found) return std::string("No keying register at ") + hex;
  const std::string name = (reg.serial ? "COM" : "LPT") + std::to_string(reg.index + 1);
  const std::string& value_set = reg.serial ? ports_.com[reg.index] : ports_.lpt[reg.index];
  if (value_set.empty()) return name + " has no device";
  const KeyingDeviceChoice choice = ChooseKeyingDevice(value_set, reg.serial);
  if (!choice.make) return name + ": " + choice.error;

  auto device = std::make_unique<Device>(*this, context_.news);
  device->port = port;
  device->name = name;
  device->path = choice.path;
  KeyingDeviceContext context = context_;
  context.news = &device->news;
  context.port = name;
  device->keying = choice.make(context);
  const std::string failure = device->keying->Open(choice.path, value);
  if (!failure.empty()) return name + ": " + failure;
  device->text = device->keying->TakesText();

  device_ = std::move(device);
  PublishEmergency(this, device_->keying->Emergency(), context_.io);
  active_.store(device_.get());
  return "";
}

void LinuxLines::Release() {
  CollectFault();
  CloseDevice();
}

bool LinuxLines::TakesText(uint16_t port) const {
  return device_ && device_->port == port && device_->text && !device_->given_up.load();
}

void LinuxLines::WriteRegister(uint16_t port, uint8_t value) {
  writers_.fetch_add(1);
  Device* device = active_.load();
  // A text device keys from the tap: the register moves nothing of it.
  if (device && device->port == port && !device->text && !device->given_up.load()) {
    const int error = device->keying->Write(value);
    if (g_emergency.owner.load() == this) g_emergency.control.store(device->keying->Emergency().control);
    if (error && !device->given_up.load()) {
      // Gone for good, most likely (a USB adapter pulled out); if the line
      // can still be dropped, it is.
      device->keying->DropKeying();
      GiveUp(*device, error);
    }
  }
  writers_.fetch_sub(1);
}

void LinuxLines::GiveUp(Device& device, int error) {
  if (device.given_up.exchange(true)) return;
  device.error.store(error);
  fault_pending_.store(true);
}

std::string LinuxLines::TakeFault() {
  CollectFault();
  std::string text;
  text.swap(fault_text_);
  return text;
}

void LinuxLines::CollectFault() {
  if (device_ && !device_->given_up.load())
    if (const int error = device_->keying->TakeError()) GiveUp(*device_, error);
  if (fault_pending_.load() && device_ && device_->given_up.load()) CloseDevice();
}

void LinuxLines::CloseDevice() {
  if (!device_) return;
  active_.store(nullptr);
  WithdrawEmergency(this);
  // A writer that saw the device before it was withdrawn finishes one
  // ioctl at most.
  while (writers_.load() != 0) sched_yield();
  // Its threads end here; none tells anything after.
  device_->keying->Close();
  if (device_->given_up.load()) {
    fault_pending_.store(false);
    fault_text_ =
        device_->name + ": " + std::strerror(device_->error.load()) + " - keying stopped on " + device_->path;
  }
  device_.reset();
}

void LinuxLines::Resume() {
  // A writer as the tick is one: the main flow may be changing the device.
  writers_.fetch_add(1);
  Device* device = active_.load();
  if (device && !device->given_up.load()) {
    if (const int error = device->keying->Resume()) {
      device->keying->DropKeying();
      GiveUp(*device, error);
    }
  }
  writers_.fetch_sub(1);
}

void LinuxLines::EmergencyDrop() {
  const int fd = g_emergency.fd.load();
  if (fd < 0) return;
  const LineIoctl io{g_emergency.call.load(), g_emergency.context.load()};
  const auto drop = g_emergency.drop.load();
  if (!io.call || !drop) return;
  drop(fd, g_emergency.control.load(), io);
}

}  // namespace varno
