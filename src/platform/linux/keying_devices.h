// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keying devices a port can have, by its VARNO_COMn / VARNO_LPTn
// value: one row each, as keyer daemons and rig libraries keep theirs.
//
//   winkey:PATH   a WinKeyer (WK2 or WK3, host mode) at PATH, COM ports only
//   rigctld       the radio's own keyer through the daemon of VARNO_RIGCTLD,
//                 COM ports only
//   PATH          the serial port's DTR line, or the parallel port's
//                 Select-In
//
// The prefix and the word are taken whatever their case; a path is taken
// as it stands.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/keying_device.h"

namespace varno {

using KeyingDeviceFactory = std::unique_ptr<KeyingDevice> (*)(const KeyingDeviceContext& context);

struct KeyingDeviceChoice {
  // Null when the value names no device this port can have; `error` says
  // why, after the port's name ("COM1: " + error).
  KeyingDeviceFactory make = nullptr;
  std::string path;  // what the device opens: the value without its prefix
  std::string kind;  // the row's name, "winkey", "rigctld", "line"
  std::string error;
};

// The row for a port's value; `serial` for a COM port, else an LPT port.
KeyingDeviceChoice ChooseKeyingDevice(std::string_view value, bool serial);

// VARNO_PTT=LEAD,TAIL in milliseconds, each 0..1000. No times for an
// unset or empty value; for a value it cannot read, none and the reason.
struct PttSetting {
  std::optional<PttTimes> times;
  std::string error;
};
PttSetting ParsePtt(const char* value);

}  // namespace varno
