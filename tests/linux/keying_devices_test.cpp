// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/keying_devices.h"

#include <gtest/gtest.h>

#include "platform/linux/linux_lines.h"

namespace varno {
namespace {

// Runs port values through ChooseKeyingDevice and compares the whole result. A word before the
// path picks the kind whatever its case, so "WinKey:/dev/ttyUSB1" gives kind "winkey" and path
// "/dev/ttyUSB1"; a value with no such word is a "line" whose path is the value itself. Refused
// rows still carry their kind and path.
TEST(KeyingDevicesTest, APortsValuePicksItsRow) {
  struct Case {
    std::string value;
    // True for a COM port, false for an LPT port; "winkey:" with a path is accepted only with
    // true.
    bool serial;
    std::string kind;
    std::string path;
    std::string error;  // "" when the row makes a device
  };
  const Case cases[] = {
      {"/dev/ttyUSB0", true, "line", "/dev/ttyUSB0", ""},
      {"/dev/parport0", false, "line", "/dev/parport0", ""},
      {"winkey:/dev/serial/by-id/usb-K1EL_WKUSB-if00-port0", true, "winkey",
       "/dev/serial/by-id/usb-K1EL_WKUSB-if00-port0", ""},
      {"WinKey:/dev/ttyUSB1", true, "winkey", "/dev/ttyUSB1", ""},
      {"winkey:", true, "winkey", "", "winkey: names no device"},
      {"winkey:/dev/parport0", false, "winkey", "/dev/parport0", "winkey: is for a COM port"},
      {"rigctld", false, "rigctld", "", "rigctld is for a COM port"},
      // A path that merely begins like a word is a path.
      {"rigctld-pty", true, "line", "rigctld-pty", ""},
      {"./winkey", true, "line", "./winkey", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const KeyingDeviceChoice choice = ChooseKeyingDevice(c.value, c.serial);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(choice.error, c.error);
    // A choice has either a maker or an error, never both and never neither.
    EXPECT_EQ(choice.make != nullptr, c.error.empty());
  }
  // The radio's keyer is a row of its own whether or not this build has it.
  const KeyingDeviceChoice radio = ChooseKeyingDevice("RIGCTLD", true);
  // Only kind and path are compared, since make and error may differ between builds.
  EXPECT_EQ(radio.kind, "rigctld");
  EXPECT_EQ(radio.path, "");
}

TEST(KeyingDevicesTest, AWrongValueIsTheFaultLineOfItsPort) {
  HostPorts ports;
  ports.com[1] = "winkey:";
  ports.lpt[0] = "winkey:/dev/ttyUSB0";
  LinuxLines lines(ports);
  // 0x2FC selects com[1] and 0x37A selects lpt[0]; Select puts the port's name before the
  // chooser's error.
  EXPECT_EQ(lines.Select(0x2FC, 0), "COM2: winkey: names no device");
  EXPECT_EQ(lines.Select(0x37A, 0x08), "LPT1: winkey: is for a COM port");
  EXPECT_FALSE(lines.TakesText(0x37A));
}

TEST(KeyingDevicesTest, PttIsLeadAndTailInMilliseconds) {
  struct Case {
    const char* value;
    bool on;
    uint16_t lead, tail;
    // Tells a malformed value from an unset or empty one: both leave PTT off, but only the
    // malformed one gives an error.
    bool refused;
  };
  const Case cases[] = {
      {nullptr, false, 0, 0, false},
      {"", false, 0, 0, false},
      {"50,200", true, 50, 200, false},
      {"0,0", true, 0, 0, false},
      {"1000,1000", true, 1000, 1000, false},
      {"1001,0", false, 0, 0, true},
      {"50", false, 0, 0, true},
      {"50,", false, 0, 0, true},
      {"-5,10", false, 0, 0, true},
      {"5,10,15", false, 0, 0, true},
      {" 5,10", false, 0, 0, true},
      {"ms,ms", false, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    const auto [ptt, error] = ParsePtt(c.value);
    EXPECT_EQ(ptt.has_value(), c.on);
    if (ptt) {
      EXPECT_TRUE(ptt->enabled);
      EXPECT_EQ(ptt->lead_ms, c.lead);
      EXPECT_EQ(ptt->tail_ms, c.tail);
    }
    EXPECT_EQ(!error.empty(), c.refused) << error;
  }
}

}  // namespace
}  // namespace varno
