// SPDX-License-Identifier: GPL-3.0-or-later
// The main screen around the log, its status panel, and the help pages,
// read on the scripted screen.

#include "setup/main_screen.h"

#include <gtest/gtest.h>

#include "contest/command_words.h"
#include "contest/entry_loop.h"
#include "contest/startup.h"
#include "screen/screen_map.h"
#include "support/contest.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::Harness;
using testing::RunOnSystem;

constexpr uint8_t Attr(int background, int foreground) {
  return static_cast<uint8_t>(background << 4 | foreground);
}

// Screen column of a status panel column.
int PanelColumn(int column) { return column + 1; }

TEST(MainScreen, StatusPanelCaptionsAndStartValues) {
  Harness h;
  RunOnSystem(
      h, [](System& s) { DrawMainScreen(s, "COM2"); },
      [](System& s) {
        s.log.log_name = "kvad99";  // typed at the prompt in lower case
        s.keyer.cw_accel = 5;
        s.keyer.cw_speed = 40;
        s.station.check_calls = true;
      });
  const struct {
    int column, row;
    const char* text;
  } places[] = {
      {5, 4, "F I L E   :   KVAD99"}, {5, 5, "C A L L   :   LA9XX/B"}, {5, 6, "CW ACCEL. :   5 WPM"},
      {5, 7, "PORT CW   :   COM2"},   {5, 8, "RTS STAT. :   0 V"},     {33, 4, "CW TONE   :  500 Hz"},
      {33, 5, "SPEED     :  40 WPM"}, {33, 6, "CW ABBREV :  ON "},     {33, 7, "CHK       :  ON "},
      {33, 8, "F1 LOOP   :  OFF"},
  };
  for (const auto& p : places) {
    EXPECT_TRUE(h.TextIs(PanelColumn(p.column), p.row, p.text));
    EXPECT_EQ(h.CellAt(PanelColumn(p.column), p.row).attr, Attr(4, 15)) << p.text;
  }
  // The title in its box, white on red.
  EXPECT_TRUE(h.TextIs(12, 2, "V A R N O S  T E S T   L O G  ver 4.3\xE1"));
  for (auto [column, row, ch] :
       {std::tuple{5, 1, 0xC9}, {57, 1, 0xBB}, {5, 3, 0xC8}, {57, 3, 0xBC}, {5, 2, 0xBA}}) {
    EXPECT_EQ(h.CellAt(column, row).ch, ch) << column << "," << row;
    EXPECT_EQ(h.CellAt(column, row).attr, Attr(4, 15)) << column << "," << row;
  }
  // The whole panel is red, the rest of the top line and the hints cyan.
  EXPECT_EQ(h.CellAt(2, 1).attr >> 4, 4);
  EXPECT_EQ(h.CellAt(60, 8).attr >> 4, 4);
  EXPECT_EQ(h.CellAt(61, 1).attr >> 4, 0);
  EXPECT_TRUE(h.TextIs(62, 1, " TIME -           "));
  EXPECT_EQ(h.CellAt(80, 1).attr >> 4, 3);
  EXPECT_TRUE(h.TextIs(62, 23, "    Alt-H   HELP"));
  EXPECT_TRUE(h.TextIs(62, 24, "    Alt-X   QUIT"));
  EXPECT_NE(h.Text(62, 25, 19), std::string(19, ' '));  // the credit line
  EXPECT_EQ(h.CellAt(62, 25).attr >> 4, 3);
  EXPECT_EQ(h.CellAt(80, 25).attr >> 4, 3);
}

TEST(MainScreen, AnUnknownPortLeavesThePortFieldEmpty) {
  Harness h;
  RunOnSystem(h, [](System& s) { DrawMainScreen(s, ""); });
  EXPECT_TRUE(h.TextIs(6, 7, "PORT CW   :   " + std::string(14, ' ') + "CHK       :  OFF"));
  EXPECT_TRUE(h.TextIs(34, 6, "CW ABBREV :  ON "));
}

// The help's first line and its row: screen column 7 holds the start of
// each line, rows 2 to 24 the 23 lines shown.
std::string HelpRow(const Harness& h, int r) { return h.Text(7, r + 1, 70); }
std::string Line(int n) {
  std::string line(HelpLines[static_cast<size_t>(n - 1)]);
  line.resize(70, ' ');
  return line;
}

TEST(Help, OpensAtTheFirstLineInItsColours) {
  Harness h;
  RunOnSystem(
      h, [](System& s) { ShowHelp(s); }, [](System& s) { DrawMainScreen(s, "LPT1"); });
  EXPECT_TRUE(h.TextIs(1, 1, "\xC9"));
  EXPECT_TRUE(h.TextIs(36, 1, " H E L P "));
  EXPECT_EQ(h.CellAt(36, 1).attr, 0x0B);
  EXPECT_EQ(h.CellAt(1, 1).attr, 0x0C);
  EXPECT_EQ(h.CellAt(80, 25).ch, 0xBC);
  // The arrows are the PC's own glyphs.
  EXPECT_TRUE(h.TextIs(7, 2, "  C O M M A N D S" + std::string(33, ' ') + "\x18,\x19,PgUp,PgDn"));
  EXPECT_TRUE(h.TextIs(7, 13, "FIXLA           -  enable/disable \"LA\"-prefix constant"));
  EXPECT_TRUE(h.TextIs(7, 16, "CABRILLO        -  log in CABRILLO format (for the log checker)"));
  for (int r = 1; r <= kHelpRows; ++r) {
    EXPECT_EQ(HelpRow(h, r), Line(r)) << "row " << r;
    if (HelpLines[static_cast<size_t>(r - 1)].empty()) continue;
    // Headings (lines starting with a blank) light cyan, the rest yellow.
    const bool heading = r == 1 || r == 2 || r == 23;
    EXPECT_EQ(h.CellAt(7, r + 1).attr, Attr(1, heading ? 11 : 14)) << "row " << r;
  }
  EXPECT_EQ(h.CellAt(2, 2).attr >> 4, 1);  // the interior is blue
  for (std::string_view line : HelpLines) EXPECT_LE(line.size(), 70u) << line;
}

TEST(Help, ScrollsALineAtATimeBetweenItsEnds) {
  Harness h;
  RunOnSystem(h, [](System& s) { ShowHelp(s); });
  h.Press("<up><pgup>");  // at the top already
  EXPECT_EQ(HelpRow(h, 1), Line(1));
  h.Press("<down>");
  EXPECT_EQ(HelpRow(h, 1), Line(2));
  EXPECT_EQ(h.CellAt(7, 2).attr, Attr(1, 11));  // line 2 is a heading
  EXPECT_EQ(HelpRow(h, 22), Line(23));
  EXPECT_EQ(HelpRow(h, 23), Line(24));
  EXPECT_EQ(h.CellAt(7, 24).attr, Attr(1, 11));  // and so is line 24
  for (int i = 0; i < 30; ++i) h.Press("<pgdn>");
  for (int r = 1; r <= kHelpRows; ++r) EXPECT_EQ(HelpRow(h, r), Line(27 + r)) << "row " << r;
  EXPECT_TRUE(h.TextIs(7, 23, std::string(70, ' ')));  // line 49 is empty
  h.Press("<pgup>");
  EXPECT_EQ(HelpRow(h, 1), Line(27));
  h.Press("<up>");
  EXPECT_EQ(HelpRow(h, 1), Line(26));
  h.Press("x<f1><enter>");  // other keys only redraw
  EXPECT_EQ(HelpRow(h, 1), Line(26));
}

// "HELP" leaves the log window in green as it found it.
TEST(Help, EscapePutsTheScreenBack) {
  Harness h;
  RunOnSystem(
      h,
      [](System& s) {
        RunCommandWord(s, "HELP");
        s.console.Write("AFTER");
      },
      [](System& s) {
        DrawMainScreen(s, "COM1");
        screen_map::UseLogWindow(s.console);
        s.console.GoTo(30, 3);
      });
  h.Press("<esc>");
  EXPECT_TRUE(h.TextIs(6, 7, "PORT CW   :   COM1"));
  // The cursor is back where it was in the log window.
  EXPECT_TRUE(h.TextIs(31, 12, "AFTER"));
  EXPECT_EQ(h.CellAt(31, 12).attr, Attr(2, 15));
}

TEST(Help, OpensAtEveryStartAndOnAltH) {
  Harness h;
  h.PutFile("TEST.PAR", testing::kContestParameterFile);
  h.Start([](Pc& pc, const std::vector<std::string>& args,
             std::string& report) { return RunProgram(pc, args, report); },
          {"test"});
  EXPECT_EQ(HelpRow(h, 1), Line(1));
  h.Press("<pgdn><esc>");
  // The main screen is under it; the stored port is not on this machine.
  EXPECT_TRUE(h.TextIs(6, 4, "F I L E   :   TEST"));
  EXPECT_TRUE(h.TextIs(6, 7, "PORT CW   :    "));
  EXPECT_TRUE(h.TextIs(46, 10, "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD TIME OK? "));
  h.Press("<enter><enter>");
  h.Type("LA1");
  h.Press("<a-h>");
  EXPECT_EQ(HelpRow(h, 1), Line(1));  // at the first line again
  h.Press("<esc>");
  h.Type("ABC/A");
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 1, "LA1ABC/A "));
  EXPECT_EQ(h.CellAt(screen_map::kLogWindow, screen_map::entry_column::kCall, 1).attr, Attr(2, 15));
}

}  // namespace
}  // namespace varno
