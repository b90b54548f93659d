// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer inside the whole logger on the scripted PC: the keys of the
// editors key COM1, the messages expand as they are sent, and every way out
// leaves the line up and the PC's own handlers in place.

#include <gtest/gtest.h>

#include <cerrno>

#include "keyer/keyer_engine.h"
#include "logbook/startup.h"
#include "support/harness.h"
#include "support/keying.h"

namespace varno {
namespace {

using testing::Harness;
using testing::Keyed;

// COM1 is the one serial port of the machine, at 2E8h: its register 2ECh
// (748) is the port the parameter file names.
constexpr uint16_t kKeyingRegister = 0x2EC;

std::string ParameterFile(int speed = 32, int port = 748) {
  return "LA9XX/B\r\nB\r\n\x9DST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n" + std::to_string(port) +
         "\r\n"
         "CQ TEST LA9XX/B\r\n5NN\r\nTU  LA9XX/B\r\nLA9XX/B\r\n\r\nQRZ ? LA9XX/B\r\nRST?\r\n?\r\n"
         "SRI QSO B4 \r\n%1 %4 %2 %3\r\n" +
         std::to_string(speed) + "\r\n0\r\n0\r\nFALSE\r\n";
}

class KeyerProgramTest : public ::testing::Test {
 protected:
  void Start(const std::string& parameters = ParameterFile()) {
    HostPorts ports;
    ports.com[3] = "/dev/ttyUSB0";
    h.pc().InstallHostPorts(ports);
    h.PutFile("TEST.PAR", parameters);
    h.machine().SetUtc(2026, 12, 22, 17, 5, 30);
    h.Start(RunProgram, {"test"});
    h.Press("<esc>");           // the help shown at every start
    h.Press("<enter><enter>");  // TIME OK?
  }
  // Fires enough IRQ0s for any message and lets the program rest again.
  void SendAll(int irq0s = 6000) {
    h.Tick(irq0s);
    h.Settle();
  }
  uint64_t Now() { return h.pc().Irq0Count(); }

  Harness h;
};

TEST_F(KeyerProgramTest, F1CallsCqAndTheSidetoneFollows) {
  Start();
  EXPECT_EQ(h.machine().DivisorChanges(), (std::vector<uint32_t>{5957}));
  h.Press("<f1>");
  SendAll();
  EXPECT_EQ(Keyed(h.machine()), "CQ TEST LA9XX/B");
  EXPECT_EQ(testing::Heard(h.machine()), "CQ TEST LA9XX/B");
  EXPECT_EQ(h.machine().LineEvents().front(), (ScriptedMachine::LineEvent{true, kKeyingRegister, 0, 0}));
  const auto clock = ClockText(h.pc().BiosTicks());  // the clock runs on the top line
  EXPECT_TRUE(h.TextIs(71, 1, std::string(clock.begin(), clock.end())));
  EXPECT_TRUE(h.TextIs(71, 1, "17:05:"));
}

TEST_F(KeyerProgramTest, InsSendsTheExchangeWithTheCallAsCorrectedWhileQueued) {
  Start();
  h.Type("LA1ABC/A");
  h.Press("<f4><ins>");
  h.Tick(200);       // into the own call
  h.Press("<bs>C");  // the county was wrong
  SendAll();
  EXPECT_EQ(Keyed(h.machine()), "LA9XX/B LA1ABC/C GA 5NN \x9DST");
}

TEST_F(KeyerProgramTest, PlusCommitsAndSendsTheF3Text) {
  Start();
  h.Type("LA1ABC/A");
  h.Press("<enter><enter><enter>");
  h.Type("OSL+");
  SendAll();
  EXPECT_EQ(Keyed(h.machine()), "TU  LA9XX/B");
}

TEST_F(KeyerProgramTest, ADupeCutsTheMessageShortAndSendsTheF9Text) {
  Start();
  h.Type("LA2XYZ/A");
  h.Press("<enter><enter><enter>");
  h.Type("OSL");
  h.Press("<enter>");
  h.Type("LA2XYZ/C");
  h.Press("<f1>");
  h.Tick(100);
  const uint64_t dupe = Now();
  h.Press("<enter>");  // leaving the call field finds the dupe
  SendAll();
  EXPECT_EQ(Keyed(h.machine(), {}, dupe), "SRI QSO B4");
}

TEST_F(KeyerProgramTest, EscInTheCallFieldStopsTheCw) {
  Start();
  h.Press("<f1>");
  h.Tick(300);
  h.Press("<esc>");
  EXPECT_EQ(h.pc().In(kKeyingRegister) & 0x01, 0);
  const size_t writes = h.machine().PortWrites().size();
  SendAll();
  EXPECT_EQ(h.machine().PortWrites().size(), writes);  // only a blank was left
}

TEST_F(KeyerProgramTest, SpeedKeysShowInThePanelAndTheStoredSpeedKeysTheFirstMessage) {
  Start(ParameterFile(40));
  h.Press("<f4>");
  SendAll();
  EXPECT_EQ(Keyed(h.machine(), {7, 22, 5, 22}), "LA9XX/B");
  h.Press("<c-pgup>");
  EXPECT_TRUE(h.TextIs(47, 5, "50 "));
  h.Press("<c-f1>");
  EXPECT_TRUE(h.TextIs(35, 23, "          1 : 3.17"));
  const uint64_t from = Now();
  h.Press("<f4>");
  SendAll();
  EXPECT_EQ(Keyed(h.machine(), {6, 19, 4, 19}, from), "LA9XX/B");
}

TEST_F(KeyerProgramTest, AltKSendsFromTheKeyboardAndComesBackToTheCall) {
  Start();
  h.Type("LA1");
  h.Press("<a-k>");
  EXPECT_TRUE(h.TextIs(26, 21, "CW = KEYBOARD"));
  h.Press("tu");
  SendAll();
  h.Press("<a-k>");
  EXPECT_FALSE(h.TextIs(26, 21, "CW = KEYBOARD"));
  EXPECT_EQ(Keyed(h.machine()), "TU");
  h.Type("ABC");
  EXPECT_TRUE(h.TextIs(15, 10, "LA1ABC"));
}

TEST_F(KeyerProgramTest, APulledAdapterIsNamedAndTheLoggerGoesOn) {
  Start();
  h.Press("<f1>");
  h.machine().FailLine("/dev/ttyUSB0: No such device");
  h.Tick(50);
  h.Press("<left>");
  EXPECT_TRUE(h.TextIs(1, 25, " CW keying off - /dev/ttyUSB0: No such device "));
  h.Type("LA2XYZ/A");
  h.Press("<enter><enter><enter>");
  h.Type("OSL");
  h.Press("<enter>");
  EXPECT_EQ(h.File("TEST.LOG").size(), 53u);
}

TEST_F(KeyerProgramTest, QuitDropsTheLinesAndGivesTheTimerBack) {
  Start();
  h.pc().Out(kKeyingRegister, 0x0A);  // RTS and OUT2 on
  h.Press("<f1>");
  h.Tick(5);  // key down in the C
  ASSERT_EQ(h.pc().In(kKeyingRegister), 0x0B);
  h.Press("<a-x>y");
  ASSERT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(h.pc().In(kKeyingRegister), 0x00);
  EXPECT_EQ(h.machine().DivisorChanges(), (std::vector<uint32_t>{5957, 65535}));
  EXPECT_FALSE(h.machine().LineEvents().back().select);
  const size_t writes = h.machine().PortWrites().size();
  const uint64_t eois = h.pc().EoiCount();
  h.Tick(22);
  EXPECT_EQ(h.machine().PortWrites().size(), writes);
  EXPECT_EQ(h.pc().EoiCount(), eois + 22);
}

// The disk refuses the files at quit and the operator insists: the run
// ends with a run-time error while a dash is keyed.
TEST_F(KeyerProgramTest, ARunTimeErrorInTheMiddleOfADashLeavesTheKeyUp) {
  Start();
  h.Press("<f1>");
  h.Tick(5);
  ASSERT_EQ(h.pc().In(kKeyingRegister) & 0x01, 0x01);
  h.disk().FailWrites(ENOSPC);
  h.Press("<a-x>y");
  h.Press("<a-x>");
  EXPECT_EQ(h.ExitCode(), 101);
  EXPECT_EQ(h.pc().In(kKeyingRegister) & 0x01, 0);
  EXPECT_EQ(h.machine().DivisorChanges(), (std::vector<uint32_t>{5957, 65535}));
  const size_t writes = h.machine().PortWrites().size();
  h.Tick(100);  // the System is gone: no handler of it is left
  EXPECT_EQ(h.machine().PortWrites().size(), writes);
  EXPECT_EQ(h.pc().EoiCount(), h.pc().Irq0Count());
}

TEST_F(KeyerProgramTest, NoPortOnTheMachineStillSoundsTheSidetone) {
  h.PutFile("TEST.PAR", ParameterFile());
  h.Start(RunProgram, {"test"});
  h.Press("<esc>");  // the help shown at every start
  h.Press("<enter><enter>");
  h.Press("<f4>");
  SendAll();
  EXPECT_EQ(testing::Heard(h.machine()), "LA9XX/B");
  EXPECT_TRUE(h.machine().PortWrites().empty());
}

}  // namespace
}  // namespace varno
