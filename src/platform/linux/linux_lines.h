// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keying lines on Linux: the tty behind a COM port's modem control
// register, the ppdev node behind an LPT port's control register. Which
// device belongs to which register comes from the HostPorts listing.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/backends.h"
#include "platform/linux/line_ioctl.h"

namespace varno {

class LinuxLines final : public LineBackend {
 public:
  // `io` moves the lines (the kernel unless a test records them).
  explicit LinuxLines(HostPorts ports, LineIoctl io = LineIoctl::Kernel());
  LinuxLines(const LinuxLines&) = delete;
  LinuxLines& operator=(const LinuxLines&) = delete;
  ~LinuxLines() override;  // Release()

  // Opens the device of the register at `port` (COM base + 4 or LPT base
  // + 2). A device that failed is opened again when its register is
  // selected again (the adapter plugged back in).
  std::string Select(uint16_t port, uint8_t value) override;
  void Release() override;
  void WriteRegister(uint16_t port, uint8_t value) override;
  // Also closes a device that failed, so a USB adapter plugged back in
  // gets its old name.
  std::string TakeFault() override;
  // From the failed write on, until TakeFault.
  bool FaultPending() const override { return fault_pending_.load(); }

  // For a crash signal handler (SignalHandling::AddEmergencyAction): drops
  // the keying line of the device open now, with async-signal-safe calls
  // only: DTR and RTS cleared, or Select-In set (key up).
  static void EmergencyDrop();

 private:
  struct Device;

  void CloseDevice();
  void CollectFault();

  const HostPorts ports_;
  const LineIoctl io_;
  // Owned and replaced by the main flow only.
  std::unique_ptr<Device> device_;
  // What the writers see: device_ while it may be written, else null.
  std::atomic<Device*> active_{nullptr};
  // Writers inside a write now; the main flow closes a device only once
  // it is no longer active and none is left.
  std::atomic<int> writers_{0};
  // Set by a writer that gave the device up; read by the main flow.
  std::atomic<bool> fault_pending_{false};
  std::string fault_text_;  // main flow only
};

}  // namespace varno
