// SPDX-License-Identifier: GPL-3.0-or-later
// Keying faults in the whole logger on the scripted PC: a device that fails
// or cannot be taken is shown without a key, stays on screen until the port
// works again, stops the CQ loop and marks the port in the panel; a sound
// device that could not be opened is said; and the ports keep their numbers
// when the machine has gaps between them.

#include <gtest/gtest.h>

#include "keyer/keying.h"
#include "support/contest.h"
#include "support/harness.h"

namespace varno {
namespace {

using screen_map::kPanelPort;
using testing::Harness;

// The parameter file names 748 (2ECh), the register of COM4.
constexpr uint16_t kCom4Register = 0x2EC;

// The two rows of the keying fault.
std::string FaultRows(const Harness& h) { return h.Text(1, 24, 61) + "|" + h.Text(1, 25, 61); }

size_t KeyingWrites(Harness& h) {
  size_t n = 0;
  for (const auto& write : h.machine().PortWrites()) n += write.port == kCom4Register;
  return n;
}

class KeyingFaultsTest : public ::testing::Test {
 protected:
  // The machine's one serial port is its fourth.
  void Start() {
    c.Ports(testing::OneComAsCom4());
    c.Start();
  }
  testing::Contest c;
  Harness& h = c.h;
};

// The adapter fails in the middle of a CQ loop: with no key pressed, in the
// call field as in the exchange fields, the fault is shown, the loop stops
// and nothing more is keyed.
TEST_F(KeyingFaultsTest, AFailureInACqLoopIsShownWithoutAKeyAndStopsTheLoop) {
  const struct {
    const char* field;
    const char* keys;  // from the call field
  } cases[] = {{"call", ""}, {"RST sent", "<enter>"}, {"RST received", "<tab>"}, {"message", "<space>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    testing::Contest one;
    one.Ports(testing::OneComAsCom4());
    one.Start();
    Harness& run = one.h;
    run.Type("CQCQ1");
    run.Press("<enter>");
    run.Press(c.keys);
    run.Press("<f1>");
    run.Tick(40);
    run.machine().FailLine("COM4: Input/output error - keying stopped on /dev/ttyUSB0");
    run.Tick(40);
    run.Settle();
    EXPECT_EQ(FaultRows(run),
              " CW keying off - COM4: Input/output error - keying stopped on|"
              " /dev/ttyUSB0                                                ");
    EXPECT_EQ(run.CellAt(kPanelPort).attr, kPortNotOpen);
    const size_t writes = KeyingWrites(run);
    run.Tick(3000);  // fifteen seconds: the loop would have called again
    run.Settle();
    EXPECT_EQ(KeyingWrites(run), writes);
  }
}

// The check lists clear the check area; the fault comes back over them and
// stays until a port is taken again, here by the COM4 word.
TEST_F(KeyingFaultsTest, TheFaultStaysUntilThePortWorksAgain) {
  Start();
  c.Log("LA2XYZ/C", "AKE");
  h.machine().FailNextLineSelect("COM4: Device or resource busy");
  h.Type("COM4");
  h.Press("<enter>");
  const std::string fault = FaultRows(h);
  EXPECT_NE(fault.find(" CW keying off - COM4: Device or resource busy "), std::string::npos) << h.Screen();
  EXPECT_TRUE(h.TextIs(kPanelPort, "COM4"));
  EXPECT_EQ(h.CellAt(kPanelPort).attr, kPortNotOpen);
  for (const char* keys : {"CHK<enter>", "LA2XYZ/C", "<bs><bs><bs>X<enter>"}) {
    h.Press(keys);  // the instant check, a dupe list, a call error
    EXPECT_EQ(FaultRows(h), fault) << keys;
  }
  h.Press("<esc>");
  for (int i = 0; i < 14; ++i) h.Press("<bs>");
  h.Type("COM4");
  h.Press("<enter>");
  EXPECT_EQ(FaultRows(h).find("CW keying off"), std::string::npos) << FaultRows(h);
  EXPECT_TRUE(h.TextIs(kPanelPort, "COM4"));
  EXPECT_EQ(h.CellAt(kPanelPort).attr, kPortOpen);
}

// A long device name never hides the reason: the line is broken at a blank
// onto the row above.
TEST_F(KeyingFaultsTest, ALongFaultIsWrappedSoTheReasonIsRead) {
  h.machine().FailNextLineSelect(
      "COM4: Permission denied - add yourself to the dialout group - cannot open "
      "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KXYZ1-if00-port0");
  Start();
  EXPECT_EQ(h.Text(1, 24, 61), " CW keying off - COM4: Permission denied - add yourself to   ");
  EXPECT_EQ(h.Text(1, 25, 61), " the dialout group - cannot open /dev/serial/by-id/usb-FTDI_F");
  EXPECT_EQ(h.CellAt(kPanelPort).attr, kPortNotOpen);
  // A shorter fault after it takes the bottom row alone.
  h.machine().FailNextLineSelect("COM4: No such file or directory");
  h.Type("COM4");
  h.Press("<enter>");
  EXPECT_EQ(h.Text(1, 24, 61), std::string(61, ' '));
  EXPECT_TRUE(h.TextIs(1, 25, " CW keying off - COM4: No such file or directory "));
}

// No sound device: the operator is told during the contest, not only on
// standard error after the quit.
TEST(DeviceFault, ASidetoneThatCannotBeOpenedIsSaidInTheCheckArea) {
  testing::Contest c;
  Harness& h = c.h;
  h.pc().PostDeviceFault("no sidetone: ALSA device \"default\": cannot open: Host is down");
  c.Start();
  EXPECT_EQ(h.Text(1, 21, 61), " no sidetone: ALSA device \"default\": cannot open: Host is    ");
  EXPECT_EQ(h.Text(1, 22, 61).substr(0, 6), " down ");
  EXPECT_EQ(h.CellAt(2, 21).attr, 0x4F);
}

// One number for one device: with only the fourth serial port present, the
// panel, the COM4 word and the device taken all say COM4, and COM1 takes no
// device.
TEST_F(KeyingFaultsTest, APortKeepsItsNumberWhenThePortsBeforeItAreMissing) {
  Start();
  EXPECT_TRUE(h.TextIs(kPanelPort, "COM4"));
  EXPECT_EQ(h.CellAt(kPanelPort).attr, kPortOpen);
  h.Type("COM4");
  h.Press("<enter>");
  EXPECT_FALSE(h.TextIs(screen_map::kErrorLine, 1, 1, "  No COM4"));
  EXPECT_TRUE(h.TextIs(kPanelPort, "COM4"));
  ASSERT_FALSE(h.machine().LineEvents().empty());
  EXPECT_EQ(h.machine().LineEvents().back().port, kCom4Register);
}

}  // namespace
}  // namespace varno
