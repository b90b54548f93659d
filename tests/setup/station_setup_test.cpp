// SPDX-License-Identifier: GPL-3.0-or-later
// The first-run setup screen, driven by keys and read on the screen and in
// the parameter file it leaves.

#include "setup/station_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "keyer/keyer_state.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::Harness;
using testing::RunOnSystem;

// Runs the setup on a machine with the given ports and no station data
// yet; what the first QSO will send is kept in first_msg_sent.
struct SetupRig {
  Harness h;
  std::string first_msg_sent;

  void Start(HostPorts ports = {}) {
    RunOnSystem(
        h,
        [this](System& s) {
          StationSetup(s);
          first_msg_sent = s.log[1].msg_sent.str();
        },
        [ports](System& s) {
          s.station = StationParameters{};
          s.log[1].msg_sent.clear();
          // Values the setup resets, and two messages it keeps.
          s.keyer.cw_speed = 20;
          s.keyer.cw_accel = 5;
          s.keyer.active_ticks = 999;
          s.keyer.cw_messages[2] = "5NN";
          s.keyer.cw_messages[5] = "AGN";
          s.pc.InstallHostPorts(ports);
          ReadPortTables(s);
        });
  }
  std::string Line(int n) {
    const std::string file = h.File("TEST.PAR");
    size_t start = 0;
    for (int i = 1; i < n; ++i) start = file.find("\r\n", start) + 2;
    return file.substr(start, file.find("\r\n", start) - start);
  }
};

TEST(StationSetup, ScreenAndTheFileOfAStationInAkershus) {
  SetupRig rig;
  Harness& h = rig.h;
  rig.Start();
  // The frame in blue, the title in light cyan, labels in white, the file
  // names in light red.
  for (auto [column, row, ch] : {std::tuple{1, 1, 0xC9},
                                 {2, 1, 0xCD},
                                 {79, 1, 0xBB},
                                 {1, 2, 0xBA},
                                 {79, 2, 0xBA},
                                 {1, 3, 0xCC},
                                 {78, 3, 0xCD},
                                 {79, 3, 0xB9},
                                 {1, 4, 0xBA},
                                 {79, 20, 0xBA},
                                 {1, 21, 0xC8},
                                 {40, 21, 0xCD},
                                 {79, 21, 0xBC}}) {
    EXPECT_EQ(h.CellAt(column, row).ch, ch) << column << "," << row;
    EXPECT_EQ(h.CellAt(column, row).attr, 0x01) << column << "," << row;
  }
  EXPECT_EQ(h.CellAt(80, 2).ch, ' ');
  EXPECT_TRUE(h.TextIs(12, 2, "V A R N O  C O N T E S T   L O G   ver. 4.3\xE1"));
  EXPECT_EQ(h.CellAt(12, 2).attr, 0x0B);
  EXPECT_TRUE(h.TextIs(5, 5, "C  A  L  L      :"));
  EXPECT_TRUE(h.TextIs(5, 7, "VARNO CHAR      :"));
  EXPECT_TRUE(h.TextIs(5, 9, "OPERATOR        :"));
  EXPECT_TRUE(h.TextIs(5, 11, "HOME ADRESS     :"));
  EXPECT_TRUE(h.TextIs(5, 13, "PORTABLE ADRESS :"));
  EXPECT_TRUE(h.TextIs(5, 15, "C L A S S       :"));
  EXPECT_EQ(h.CellAt(5, 15).attr, 0x0F);
  EXPECT_TRUE(h.TextIs(5, 20, "FILE NAME  :  TEST.LOG  &  TEST.PAR "));
  EXPECT_EQ(h.CellAt(5, 20).attr, 0x0C);

  h.Type("LA1ABC");
  h.Press("<enter>");
  // The county menu, with the bar on Oslo.
  EXPECT_TRUE(h.TextIs(45, 1, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD VARNO "));
  EXPECT_TRUE(h.TextIs(48, 2, "A       OSLO         OSL"));
  EXPECT_TRUE(h.TextIs(48, 4, "C      Akershus      AKE"));
  EXPECT_TRUE(h.TextIs(48, 22, "2       Jan Mayen    JAN"));
  EXPECT_EQ(h.CellAt(48, 2).attr, 0x17 ^ 0x40);
  EXPECT_EQ(h.CellAt(48, 3).attr, 0x17);
  h.Press("<down><down><enter>");
  EXPECT_TRUE(h.TextIs(26, 7, "C(AKE)"));
  EXPECT_EQ(h.CellAt(26, 7).attr, 0x07);
  EXPECT_TRUE(h.TextIs(45, 4, "  "));  // the menu is gone
  EXPECT_EQ(h.CellAt(45, 1).ch, 0xCD);
  h.Type("kari");
  h.Press("<enter>");
  h.Type("HOME");
  h.Press("<tab>");  // Tab stays in the field
  h.Press("<enter>");
  h.Type("AWAY");
  h.Press("<enter>");
  EXPECT_TRUE(h.TextIs(65, 6, "* A *"));
  EXPECT_TRUE(h.TextIs(65, 9, "* D *"));
  h.Press("<enter>");
  h.Press("<enter>");
  EXPECT_TRUE(h.TextIs(26, 15, "A       Enter to accept,ESC to QUIT..."));  // no port: an empty menu
  EXPECT_FALSE(h.HasFile("TEST.PAR"));
  h.Press("<enter>");
  EXPECT_EQ(h.File("TEST.PAR"),
            "LA1ABC/C\r\nC\r\nAKE\r\nKARI\r\nHOME\r\nAWAY\r\nA\r\n748\r\n"
            "CQ TEST  LA1ABC/C LA1ABC/C\r\n5NN\r\nTU  LA1ABC/C\r\nLA1ABC/C\r\nAGN\r\nQRZ ? "
            "LA1ABC/C\r\nRST?\r\n?\r\n"
            "SRI QSO B4 \r\n%1 %4 %2 %3\r\n32\r\n0\r\n0\r\nTRUE\r\n");
  EXPECT_EQ(rig.first_msg_sent, "AKE");
}

TEST(StationSetup, SvalbardAndJanMayenNeedNoMenu) {
  for (auto [call, shown] : {std::pair{"JW5X", "1 - SVA"}, {"JX7A", "2 - JAN"}}) {
    SetupRig rig;
    rig.Start();
    rig.h.Type(call);
    rig.h.Press("<enter>");
    EXPECT_TRUE(rig.h.TextIs(26, 7, shown));
    EXPECT_EQ(rig.h.CellAt(45, 1).ch, 0xCD);  // no menu's corner on the frame
    rig.h.Press("<enter><enter><enter><enter><enter><enter>");
    EXPECT_EQ(rig.Line(1), call);
    EXPECT_EQ(rig.Line(2) + " - " + rig.Line(3), shown);
    EXPECT_EQ(rig.Line(9), std::string("CQ TEST  ") + call + " " + call);
    EXPECT_EQ(rig.first_msg_sent, rig.Line(3));
  }
}

TEST(StationSetup, EscapeInTheCountyMenuPicksOsloAndAnotherKeyStartsAgain) {
  SetupRig rig;
  Harness& h = rig.h;
  rig.Start();
  h.Type("LA1ABC");
  h.Press("<enter><esc>");
  EXPECT_TRUE(h.TextIs(26, 7, "A(OSL)"));
  h.Press("<enter><enter><enter><enter><enter>");
  // Not Enter: the screen again, the call with its county, and a second
  // choice appends a second county.
  h.Press("<f1>");
  EXPECT_TRUE(h.TextIs(26, 5, "LA1ABC/A "));
  EXPECT_TRUE(h.TextIs(26, 7, "      "));
  h.Press("<enter><esc>");
  h.Press("<enter><enter><enter><enter><enter><enter>");
  EXPECT_EQ(rig.Line(1), "LA1ABC/A/A");
  EXPECT_EQ(rig.Line(2), "A");
}

TEST(StationSetup, PortMenuOfTwoSerialAndOneParallelPort) {
  SetupRig rig;
  Harness& h = rig.h;
  HostPorts ports;
  ports.com = {"/dev/a", "/dev/b", "", ""};
  ports.lpt = {"/dev/p", "", ""};
  rig.Start(ports);
  h.Type("LA1ABC");
  h.Press("<enter><enter><enter><enter><enter>");
  h.Press("c<enter>");  // the hot key moves the bar, Enter takes it
  EXPECT_TRUE(h.TextIs(26, 15, "C"));
  EXPECT_TRUE(h.TextIs(57, 10, "\xC9\xCD\xCD\xCD CW PORT \xCD\xCD\xCD\xBB"));
  EXPECT_TRUE(h.TextIs(61, 11, "1. COM1"));
  EXPECT_TRUE(h.TextIs(61, 12, "2. COM2"));
  EXPECT_TRUE(h.TextIs(61, 13, "3. LPT1"));
  EXPECT_TRUE(h.TextIs(57, 14, "\xC8\xCD"));
  EXPECT_EQ(h.CellAt(61, 11).attr, 0x07);
  EXPECT_EQ(h.CellAt(61, 12).attr, 0x07 ^ 0x20);
  h.Press("3");
  EXPECT_EQ(h.CellAt(61, 12).attr, 0x07);
  EXPECT_EQ(h.CellAt(61, 13).attr, 0x07 ^ 0x20);
  h.Press("<enter>");
  EXPECT_TRUE(h.TextIs(26, 15, "C       Enter to accept,ESC to QUIT..."));
  h.Press("<enter>");
  EXPECT_EQ(rig.Line(7), "C");
  EXPECT_EQ(rig.Line(8), std::to_string(0x378 + 2));
  EXPECT_TRUE(h.machine().PortWrites().empty());  // nothing is bound here
}

TEST(StationSetup, ASinglePortIsTheDefault) {
  SetupRig rig;
  HostPorts ports;
  ports.com = {"", "/dev/b", "", ""};
  rig.Start(ports);
  rig.h.Type("JW5X");
  rig.h.Press("<enter><enter><enter><enter><enter>");
  // COM2 keeps its number: COM1, without a device, is listed before it.
  EXPECT_TRUE(rig.h.TextIs(61, 11, "1. COM1"));
  EXPECT_EQ(rig.h.CellAt(61, 12).attr, 0x07 ^ 0x20);
  rig.h.Press("<enter><enter>");
  EXPECT_EQ(rig.Line(8), std::to_string(0x2F8 + 4));
}

TEST(StationSetup, TheBarNeverStartsOnAPortWithoutADevice) {
  SetupRig rig;
  HostPorts ports;
  ports.com = {"", "", "/dev/c", ""};
  rig.Start(ports);
  rig.h.Type("JW5X");
  rig.h.Press("<enter><enter><enter><enter><enter>");
  EXPECT_TRUE(rig.h.TextIs(61, 13, "3. COM3"));
  EXPECT_EQ(rig.h.CellAt(61, 13).attr, 0x07 ^ 0x20);  // not on COM2, the second row
  rig.h.Press("<enter><enter>");
  EXPECT_EQ(rig.Line(8), std::to_string(0x3E8 + 4));
}

TEST(StationSetup, EscapeEndsTheProgramAndWritesNothing) {
  for (const char* keys :
       {"<esc>",                                                            // in the call field
        "LA1ABC<enter><enter><esc>",                                        // operator
        "LA1ABC<enter><enter><enter><esc>",                                 // home address
        "LA1ABC<enter><enter><enter><enter><esc>",                          // portable address
        "LA1ABC<enter><enter><enter><enter><enter><enter><enter><esc>"}) {  // the final question
    SCOPED_TRACE(keys);
    SetupRig rig;
    rig.Start();
    rig.h.Press(keys);
    ASSERT_TRUE(rig.h.Ended());
    EXPECT_EQ(rig.h.ExitCode(), 0);
    EXPECT_EQ(rig.h.Report(), "");
    EXPECT_FALSE(rig.h.HasFile("TEST.PAR"));
    EXPECT_EQ(rig.h.Row(5), std::string(80, ' '));
    EXPECT_EQ(rig.h.Row(1), std::string(80, ' '));
  }
}

}  // namespace
}  // namespace varno
