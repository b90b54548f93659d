// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keying devices on Linux: what stands behind a COM port's modem
// control register or an LPT port's control register, as the HostPorts
// listing names it and the table of keying_devices.h makes it (a tty's DTR
// line, a ppdev node's Select-In, a WinKeyer, the radio's keyer).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/backends.h"
#include "platform/linux/keying_device.h"
#include "platform/linux/line_ioctl.h"

namespace varno {

class LinuxLines final : public LineBackend {
 public:
  // `io` moves the lines (the kernel unless a test records them).
  explicit LinuxLines(HostPorts ports, LineIoctl io = LineIoctl::Kernel());
  // What the devices get beside their paths: the tap and the news for a
  // text device, the PTT times, the radio's daemon. The context's news is
  // told of a text device's failure after this latches it.
  LinuxLines(HostPorts ports, KeyingDeviceContext context);
  // Main flow, before any Select: the Pc, for a device that needs it (it
  // is made after the backends).
  void AttachPc(Pc* pc) { context_.pc = pc; }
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
  bool TakesText(uint16_t port) const override;

  // For a crash signal handler (SignalHandling::AddEmergencyAction): drops
  // the keying line of the device open now, with async-signal-safe calls
  // only: DTR and RTS cleared, Select-In set (key up), or a WinKeyer's
  // buffer cleared.
  static void EmergencyDrop();
  // Main flow, the interrupt lock held, after a job control stop whose
  // EmergencyDrop put the lines down: PTT back up where the engine holds
  // it, the key up until its next key-down; a WinKeyer given the rest of
  // what its 0A cleared (KeyingDevice::Resume).
  void Resume();

 private:
  struct Device;

  void CloseDevice();
  void CollectFault();
  void GiveUp(Device& device, int error);

  const HostPorts ports_;
  KeyingDeviceContext context_;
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
