// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter file beside the log, and the keying port it names.

#include "setup/station_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyer/keyer_state.h"
#include "support/contest.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::Contest;
using testing::Harness;
using testing::SystemRig;

// The 22 lines of a station in Akershus keying COM2, with its check off.
const std::string kFile =
    "LA1ABC/C\r\nC\r\nAKE\r\nKARI NORDMANN\r\nHJEMME 1\r\nHYTTA \x9B\r\nB\r\n764\r\n"
    "CQ TEST  LA1ABC/C LA1ABC/C\r\n5NN \r\nTU  LA1ABC/C\r\nLA1ABC/C\r\n\r\nQRZ ? LA1ABC/C\r\nRST?\r\n?\r\n"
    "SRI QSO B4 \r\n%1 %4 %2 %3\r\n28\r\n123456\r\n3\r\nFALSE\r\n";

// Reads text as TEST.PAR into the rig; the report of a run-time error, or
// empty.
std::string ReadInto(SystemRig& rig, const std::string& text) {
  rig.harness.PutFile("TEST.PAR", text);
  try {
    ReadParameterFile(rig.s());
  } catch (const ProgramHalt& halt) {
    return halt.report;
  }
  return {};
}

std::string WithLine(int n, const std::string& text, std::string file = kFile) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) start = file.find("\r\n", start) + 2;
  return file.replace(start, file.find("\r\n", start) - start, text);
}

TEST(ParameterFile, ReadsAndWritesTheSameBytesAndValues) {
  SystemRig rig;
  ASSERT_EQ(ReadInto(rig, kFile), "");
  const System& s = rig.s();
  EXPECT_EQ(s.station.own_call, "LA1ABC/C");
  EXPECT_EQ(s.station.own_county_letter, "C");
  EXPECT_EQ(s.station.own_county_abbrev, "AKE");
  EXPECT_EQ(s.station.operator_name, "KARI NORDMANN");
  EXPECT_EQ(s.station.home_address, "HJEMME 1");
  EXPECT_EQ(s.station.portable_address, "HYTTA \x9B");
  EXPECT_EQ(s.station.station_class, "B");
  EXPECT_EQ(s.keyer.keying_port, 764);
  EXPECT_EQ(s.keyer.cw_messages[1], "CQ TEST  LA1ABC/C LA1ABC/C");
  EXPECT_EQ(s.keyer.cw_messages[2], "5NN ");
  EXPECT_EQ(s.keyer.cw_messages[5], "");
  EXPECT_EQ(s.keyer.cw_messages[10], "%1 %4 %2 %3");
  EXPECT_EQ(s.keyer.cw_speed, 28);
  EXPECT_EQ(s.keyer.active_ticks, 123456u);
  EXPECT_EQ(s.keyer.cw_accel, 3);
  EXPECT_FALSE(s.station.check_calls);

  rig.harness.PutFile("TEST.PAR", "");
  WriteParameterFile(rig.s());
  EXPECT_EQ(rig.harness.File("TEST.PAR"), kFile);
  rig.s().station.check_calls = true;
  WriteParameterFile(rig.s());
  EXPECT_EQ(rig.harness.File("TEST.PAR"), WithLine(22, "TRUE"));
}

TEST(ParameterFile, LongLinesAreCutAndShortFilesKeepWhatIsMissing) {
  SystemRig rig;
  const std::string long_message(50, 'M');
  ASSERT_EQ(ReadInto(rig, WithLine(9, long_message)), "");
  EXPECT_EQ(rig.s().keyer.cw_messages[1], long_message.substr(0, 35));
  EXPECT_EQ(rig.s().keyer.cw_messages[2], "5NN ");  // the next line is the next message
  ASSERT_EQ(ReadInto(rig, WithLine(3, "AKERSHUS")), "");
  EXPECT_EQ(rig.s().station.own_county_abbrev, "AKE");

  // Three lines and a cut fourth: the rest keeps the start-up values.
  SystemRig short_file;
  ASSERT_EQ(ReadInto(short_file, "LA2XY/A\r\nA\r\nOSL\r\nOLA"), "");
  const System& s = short_file.s();
  EXPECT_EQ(s.station.own_call, "LA2XY/A");
  EXPECT_EQ(s.station.operator_name, "OLA");
  EXPECT_EQ(s.station.station_class, "");
  EXPECT_EQ(s.keyer.keying_port, 748);
  EXPECT_EQ(s.keyer.cw_speed, 32);
  EXPECT_EQ(s.keyer.cw_accel, 0);
  EXPECT_FALSE(s.station.check_calls);
}

// Each number line takes what its setting can hold; anything else ends
// the run naming the line and its text, and no number wraps into another.
TEST(ParameterFile, NumberLines) {
  struct Case {
    int line;
    std::string text;
    int64_t value;        // read when refused is empty
    const char* refused;  // how the report ends after the quoted line
  } cases[] = {
      {8, "1020", 1020, ""},
      {8, "   1020", 1020, ""},    // leading blanks skipped
      {8, "1020 COM1", 1020, ""},  // the rest of the line skipped
      {8, "65535", 65535, ""},
      {8, "66556", 0, "is out of range (0 to 65535)"},  // not its low 16 bits, 1020
      {8, "-1", 0, "is out of range (0 to 65535)"},     // not 65535
      {19, "\t25", 25, ""},
      {19, "255", 99, ""},                                      // the keyer's top speed
      {19, "256", 0, "is out of range (0 to 255)"},             // not 0
      {20, "4294967295", 0, "is out of range (0 to 6553499)"},  // not 65537 hours, written back as 3
      {20, "4294967296", 0, "is out of range (0 to 6553499)"},
      {20, "6553499", 6553499, ""},  // 99 HOUR 59 MIN
      {20, "6553500", 0, "is out of range (0 to 6553499)"},
      {20, "123456789012345678901234567890", 0, "is out of range (0 to 6553499)"},
      {21, "200", 200, ""},
      {21, "300", 0, "is out of range (0 to 255)"},  // not its low 8 bits, 44
      {8, "", 0, "is not a number"},
      {8, "COM1", 0, "is not a number"},
      {19, "32x", 0, "is not a number"},
      {21, " ", 0, "is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + " \"" + c.text + "\"");
    SystemRig rig;
    const std::string report = ReadInto(rig, WithLine(c.line, c.text));
    if (*c.refused) {
      const bool range = std::string_view(c.refused).find("range") != std::string_view::npos;
      EXPECT_EQ(report, "Runtime error " + std::string(range ? "201" : "106") + " at reading TEST.PAR line " +
                            std::to_string(c.line) + ": \"" + c.text + "\" " + c.refused);
      continue;
    }
    ASSERT_EQ(report, "");
    const System& s = rig.s();
    const int64_t got = c.line == 8    ? s.keyer.keying_port
                        : c.line == 19 ? s.keyer.cw_speed
                        : c.line == 20 ? s.keyer.active_ticks
                                       : s.keyer.cw_accel;
    EXPECT_EQ(got, c.value);
  }
}

// The program tests' parameter file, built by name, is one the program
// reads into those values and writes back byte for byte.
TEST(ParameterFile, TheContestFixturesFileIsOneTheProgramWrites) {
  testing::Parameters p;
  p.Speed(40).Port(1020).Message(3, "TU %1").Message(10, "");
  p.active_ticks = 250;
  p.cw_accel = 2;
  p.check_calls = true;
  SystemRig rig;
  ASSERT_EQ(ReadInto(rig, p.Text()), "");
  const System& s = rig.s();
  EXPECT_EQ(s.station.own_call, "LA9XX/B");
  EXPECT_EQ(s.station.own_county_abbrev, "\x9DST");
  EXPECT_EQ(s.keyer.keying_port, 1020);
  EXPECT_EQ(s.keyer.cw_messages[1], "CQ TEST  LA9XX/B LA9XX/B");
  EXPECT_EQ(s.keyer.cw_messages[3], "TU %1");
  EXPECT_EQ(s.keyer.cw_messages[10], "");
  EXPECT_EQ(s.keyer.cw_speed, 40);
  EXPECT_EQ(s.keyer.active_ticks, 250u);
  EXPECT_EQ(s.keyer.cw_accel, 2);
  EXPECT_TRUE(s.station.check_calls);
  rig.harness.PutFile("TEST.PAR", "");
  WriteParameterFile(rig.s());
  EXPECT_EQ(rig.harness.File("TEST.PAR"), p.Text());
}

// The longest active time the file takes shows on the panel as it is.
TEST(ParameterFile, TheLongestActiveTimeShowsAsItIs) {
  Contest contest;
  Harness& h = contest.h;
  contest.parameters.active_ticks = 6553499;
  contest.Start();
  EXPECT_NE(h.Screen().find("99 HOUR 59 MIN"), std::string::npos) << h.Screen();
}

TEST(ParameterFile, OnlyFalseTurnsTheCallCheckOff) {
  struct Case {
    std::string text;
    bool on;
  } cases[] = {{"FALSE", false},   {"TRUE", true}, {"", true},
               {"false", true},    {"NO", true},   {"FALSE ", true},  // six characters read, not "FALSE"
               {"FALSEHOOD", true}};
  for (const Case& c : cases) {
    SystemRig rig;
    rig.s().station.check_calls = !c.on;
    ASSERT_EQ(ReadInto(rig, WithLine(22, c.text)), "");
    EXPECT_EQ(rig.s().station.check_calls, c.on) << "\"" << c.text << "\"";
  }
}

// A Ctrl-J typed first into a new message went into it, and the file
// written at quit then had a line more: the next start found the message
// where the speed belongs and ended.
TEST(ParameterFile, AControlKeyTypedIntoAMessageLeavesTheFileReadable) {
  Contest first_run;
  Harness& first = first_run.h;
  first_run.Start();
  first.Press("<s-f2><0x0a>5NN<enter>");
  first.Press("<a-x>y");
  ASSERT_EQ(first.ExitCode(), 0) << first.Report();
  const std::string file = first.File("TEST.PAR");
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(file.substr(at, end - at));
  ASSERT_EQ(lines.size(), 22u) << file;
  EXPECT_EQ(lines[9], "5NN");  // F2

  Contest again_run(first.folder());
  Harness& again = again_run.h;
  again_run.Resume();
  EXPECT_FALSE(again.Ended()) << again.Report();
}

TEST(KeyingPort, NamedFromThePortTablesAndAParallelPortIsLeftKeyUp) {
  struct Case {
    uint16_t keying_port;
    const char* name;
    std::vector<ScriptedMachine::PortWrite> writes;
  } cases[] = {
      {0x2FC, "COM2", {}},  // a serial port is not touched until it keys
      {0x3FC, "COM1", {}}, {0x37A, "LPT1", {{0x37A, 0x01, 0}, {0x37A, 0x09, 0}}},  // Strobe, then Select-In
      {0x2EC, "", {}},  // the start-up value: no COM4 on this machine
      {0x378, "", {}},  // a base address is no register
  };
  for (const Case& c : cases) {
    SystemRig rig;
    HostPorts ports;
    ports.com = {"/dev/a", "/dev/b", "", ""};
    ports.lpt = {"/dev/p", "", ""};
    rig.harness.pc().InstallHostPorts(ports);
    ReadPortTables(rig.s());
    rig.s().keyer.keying_port = c.keying_port;
    EXPECT_EQ(IdentifyKeyingPort(rig.s()), c.name) << c.keying_port;
    EXPECT_EQ(rig.harness.machine().PortWrites(), c.writes) << c.keying_port;
  }

  SystemRig bare;
  ReadPortTables(bare.s());
  EXPECT_EQ(bare.s().keyer.serial_port_count, 0);
  EXPECT_EQ(bare.s().keyer.parallel_port_count, 0);
  EXPECT_EQ(IdentifyKeyingPort(bare.s()), "");
  EXPECT_EQ(bare.s().keyer.keying_port, 748);
}

TEST(KeyingPort, PortTablesComeFromTheEquipmentByte) {
  SystemRig rig;
  HostPorts ports;
  ports.com = {"", "/dev/b", "", "/dev/d"};
  ports.lpt = {"/dev/p0", "/dev/p1", "/dev/p2"};
  rig.harness.pc().InstallHostPorts(ports);
  ReadPortTables(rig.s());
  const KeyerState& k = rig.s().keyer;
  // The ports keep their numbers across the gaps.
  EXPECT_EQ(k.serial_port_count, 4);
  EXPECT_EQ(k.serial_ports[1], 0x3F8);
  EXPECT_EQ(k.serial_ports[2], 0x2F8);
  EXPECT_EQ(k.serial_ports[3], 0x3E8);
  EXPECT_EQ(k.serial_ports[4], 0x2E8);
  EXPECT_EQ(k.parallel_port_count, 3);
  EXPECT_EQ(k.parallel_ports[1], 0x378);
  EXPECT_EQ(k.parallel_ports[3], 0x3BC);
}

}  // namespace
}  // namespace varno
