// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which of the machine's devices stand for COM1-COM4 and LPT1-LPT3. The
// devices are only listed here; a port is opened when a keying set is
// bound to it.

#include <functional>
#include <optional>
#include <string>

#include "platform/backends.h"

namespace varno {

// Where the listing looks. Tests point the roots at a folder tree of their
// own and give their own environment.
struct PortEnvironment {
  std::string sys_root = "/sys";
  std::string dev_root = "/dev";
  // Looks up an environment variable; empty means the process environment.
  std::function<std::optional<std::string>(const std::string& name)> getenv;
};

// COM1-COM4: the legacy UARTs the kernel found (ttyS with a known UART
// type) in numeric order, then USB serial adapters (ttyUSB, then ttyACM);
// the device of the system console is never one of them. LPT1-LPT3:
// parport0-parport2 where their device nodes exist. VARNO_COM1 ...
// VARNO_COM4 and VARNO_LPT1 ... VARNO_LPT3 replace a slot with a device
// path or a keying device's word ("winkey:PATH", "rigctld": the slot keeps
// it as it stands, for keying_devices.h), or empty it with "none"; an
// empty variable counts as unset.
HostPorts ListHostPorts(const PortEnvironment& environment = {});

}  // namespace varno
