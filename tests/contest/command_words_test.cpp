// SPDX-License-Identifier: GPL-3.0-or-later
// The command words typed into the call field: what each returns to the
// entry loop, what it writes in the status panel or the check area, and the
// setting it leaves.

#include "contest/command_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "contest/entry_loop.h"
#include "keyer/keyer_state.h"
#include "keyer/keying.h"
#include "screen/screen_map.h"
#include "setup/main_screen.h"
#include "support/contest.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::Contest;
using testing::Harness;
using testing::RunOnSystem;
namespace map = screen_map;

// COM1 and COM2 at 3F8h and 2F8h, LPT1 at 378h.
HostPorts TwoSerialOneParallel() {
  HostPorts ports;
  ports.com = {"/dev/com1", "/dev/com2", "", ""};
  ports.lpt = {"/dev/lpt1", "", ""};
  return ports;
}

// The main screen of a station on that machine, with the entry line's
// window in force, as the call field leaves it.
void OnTheMainScreen(System& s) {
  s.pc.InstallHostPorts(TwoSerialOneParallel());
  ReadPortTables(s);
  DrawMainScreen(s, "");
  SetSidetoneOn(s, true);
  screen_map::UseLogWindow(s.console);
  s.console.TextColor(15);
}

// A status panel place on the screen.
struct ScreenPlace {
  int column, row;
};
ScreenPlace OnScreen(map::PanelPlace place) { return {place.column + 1, place.row}; }
constexpr ScreenPlace kErrorLine{3, 25};

// What a word left behind, read in the program's thread.
struct After {
  uint8_t outcome = 255;
  bool loop_on = false, loop_held = false;
  int32_t interval = 0, counter = 0;
  bool sidetone_on = false;
  uint16_t hz = 0;
  uint8_t accel = 0;
  bool abbrev_on = false, check_calls = false, fix_la = false;
  uint16_t keying_port = 0;
  KeyingSet set = KeyingSet::kNone;
  WindowRect window;
  uint8_t attribute = 0;
};

After Observe(const System& s, uint8_t outcome) {
  const KeyerState& k = s.keyer;
  return {outcome,        k.cq_loop_on,  k.cq_loop_held, k.cq_loop_interval, k.cq_loop_counter,
          k.sidetone_on,  k.sidetone_hz, k.cw_accel,     k.abbrev_on,        s.station.check_calls,
          s.entry.fix_la, k.keying_port, k.keying_set,   s.console.Window(), s.console.Attribute()};
}

// Runs one word on the main screen after `before`; the screen stays for
// the test to read.
After RunWord(Harness& h, std::string text, std::function<void(System&)> before = {}) {
  After after;
  RunOnSystem(
      h, [&after, text](System& s) { after = Observe(s, RunCommandWord(s, text)); },
      [before](System& s) {
        OnTheMainScreen(s);
        if (before) before(s);
      });
  return after;
}

TEST(CommandWords, EachWordItsOutcomeItsPanelTextAndItsSetting) {
  struct Case {
    const char* text;
    std::function<void(System&)> before;
    uint8_t outcome;
    ScreenPlace place;
    const char* shown;  // at place; nullptr: nothing to look at
    std::function<void(const After&)> expect;
  };
  using namespace command_outcome;
  const auto speed = [](int wpm) {
    return [wpm](System& s) { s.keyer.cw_speed = static_cast<uint8_t>(wpm); };
  };
  const Case cases[] = {
      {"", {}, kHandled, {}, nullptr, [](const After& a) { EXPECT_FALSE(a.loop_on); }},
      {"LA1ABC/A", {}, kNotACommand, {}, nullptr, {}},
      // The F1 loop: 18 ticks a second, 60 when no delay is given, and the
      // first CQ five ticks early.
      {"CQCQ",
       {},
       kHandled,
       OnScreen(map::kPanelLoop),
       "ON 3 sec.",
       [](const After& a) {
         EXPECT_TRUE(a.loop_on);
         EXPECT_EQ(a.interval, 60);
         EXPECT_EQ(a.counter, 55);
       }},
      {"CQCQ5",
       {},
       kHandled,
       OnScreen(map::kPanelLoop),
       "ON 5 sec.",
       [](const After& a) { EXPECT_EQ(a.interval, 90); }},
      {"CQCQ123",
       {},
       kHandled,
       OnScreen(map::kPanelLoop),
       "ON 12 sec.",  // only characters 5 and 6
       [](const After& a) { EXPECT_EQ(a.interval, 216); }},
      {"CQCQ$A",
       {},
       kHandled,
       OnScreen(map::kPanelLoop),
       "ON 10 sec.",
       [](const After& a) { EXPECT_EQ(a.interval, 180); }},
      {"CQCQ0",
       {},
       kHandled,
       OnScreen(map::kPanelLoop),
       "ON 3 sec.",
       [](const After& a) { EXPECT_EQ(a.interval, 60); }},
      {"CQCQ5X",
       {},
       kHandled,
       OnScreen(map::kPanelLoop),
       "ON 3 sec.",  // "5X" is no number
       [](const After& a) { EXPECT_EQ(a.interval, 60); }},
      {"CQCQ", [](System& s) { s.keyer.cq_loop_held = true; }, kHandled, OnScreen(map::kPanelLoop),
       "ON 3 sec.", [](const After& a) { EXPECT_FALSE(a.loop_held); }},
      // Off again: the counter is set all the same, the hold stays.
      {"CQCQ4",
       [](System& s) {
         s.keyer.cq_loop_on = true;
         s.keyer.cq_loop_held = true;
       },
       kHandled, OnScreen(map::kPanelLoop), "OFF      ",
       [](const After& a) {
         EXPECT_FALSE(a.loop_on);
         EXPECT_TRUE(a.loop_held);
         EXPECT_EQ(a.counter, 72 - 5);
       }},
      {"CQCQ",
       [](System& s) { s.entry.fix_la = true; },
       kRefillPrefix,
       OnScreen(map::kPanelLoop),
       "ON 3 sec.",
       {}},
      // The sidetone toggles whatever follows; a number sets the pitch.
      {"SOUND",
       {},
       kHandled,
       OnScreen(map::kPanelTone),
       "OFF   ",
       [](const After& a) {
         EXPECT_FALSE(a.sidetone_on);
         EXPECT_EQ(a.hz, 500);
       }},
      {"SOUND700", [](System& s) { SetSidetoneOn(s, false); }, kHandled, OnScreen(map::kPanelTone),
       "700 Hz  ",
       [](const After& a) {
         EXPECT_TRUE(a.sidetone_on);
         EXPECT_EQ(a.hz, 700);
       }},
      {"SOUND700",
       {},
       kHandled,
       OnScreen(map::kPanelTone),
       "OFF   ",
       [](const After& a) { EXPECT_EQ(a.hz, 700); }},
      {"SOUND7X",
       {},
       kHandled,
       OnScreen(map::kPanelTone),
       "OFF   ",
       [](const After& a) { EXPECT_EQ(a.hz, 500); }},
      {"SOUND1234",
       [](System& s) { SetSidetoneOn(s, false); },
       kHandled,
       OnScreen(map::kPanelTone),
       "123 Hz  ",
       {}},
      // Acceleration, kept within 60 WPM.
      {"QRQ30", speed(40), kHandled, OnScreen(map::kPanelAccel), "20 WPM ",
       [](const After& a) { EXPECT_EQ(a.accel, 20); }},
      {"QRQ5",
       {},
       kHandled,
       OnScreen(map::kPanelAccel),
       "5 WPM ",
       [](const After& a) { EXPECT_EQ(a.accel, 5); }},
      {"QRQ123", {}, kHandled, OnScreen(map::kPanelAccel), "12 WPM ", {}},
      {"QRQ", [](System& s) { s.keyer.cw_accel = 7; }, kHandled, OnScreen(map::kPanelAccel), "7 WPM ",
       [](const After& a) { EXPECT_EQ(a.accel, 7); }},
      // A speed past 60 (an odd stored speed stepped up) leaves nothing to add.
      {"QRQ10", speed(61), kHandled, OnScreen(map::kPanelAccel), "0 WPM ",
       [](const After& a) { EXPECT_EQ(a.accel, 0); }},
      {"ABBREV",
       {},
       kHandled,
       OnScreen(map::kPanelAbbrev),
       "OFF",
       [](const After& a) { EXPECT_FALSE(a.abbrev_on); }},
      {"ABBREV",
       [](System& s) { s.keyer.abbrev_on = false; },
       kHandled,
       OnScreen(map::kPanelAbbrev),
       "ON ",
       {}},
      {"CHK",
       {},
       kHandled,
       OnScreen(map::kPanelCheck),
       "ON ",
       [](const After& a) { EXPECT_TRUE(a.check_calls); }},
      {"CHK",
       [](System& s) { s.station.check_calls = true; },
       kHandled,
       OnScreen(map::kPanelCheck),
       "OFF",
       {}},
      {"FIXLA", {}, kRefillPrefix, {}, nullptr, [](const After& a) { EXPECT_TRUE(a.fix_la); }},
      {"MEM", {}, kHandled, kErrorLine, "  Memory available for 1000 QSO`s ", {}},
      // The ports of this machine; the whole text goes into the panel, as
      // far as the call field holds it.
      {"COM2",
       {},
       kHandled,
       OnScreen(map::kPanelPort),
       "COM2",
       [](const After& a) {
         EXPECT_EQ(a.keying_port, 0x2FC);
         EXPECT_EQ(a.set, KeyingSet::kSerial);
       }},
      {"LPT1",
       {},
       kHandled,
       OnScreen(map::kPanelPort),
       "LPT1",
       [](const After& a) {
         EXPECT_EQ(a.keying_port, 0x37A);
         EXPECT_EQ(a.set, KeyingSet::kParallel);
       }},
      {"COM1ABCDEFGHIJKLM", {}, kHandled, OnScreen(map::kPanelPort), "COM1ABCDEFGHIJCHK", {}},
      // Exact words take nothing more.
      {"MEMO", {}, kNotACommand, kErrorLine, "                                    ", {}},
      {"CHKA", {}, kNotACommand, OnScreen(map::kPanelCheck), "OFF", {}},
      {"QUITE", {}, kNotACommand, {}, nullptr, {}},
      {"HELPME", {}, kNotACommand, {}, nullptr, {}},
      {"RTSX", {}, kNotACommand, {}, nullptr, {}},
  };
  for (const Case& c : cases) {
    Harness h;
    const After a = RunWord(h, c.text, c.before);
    EXPECT_EQ(a.outcome, c.outcome) << c.text;
    if (c.shown) {
      EXPECT_TRUE(h.TextIs(c.place.column, c.place.row, c.shown)) << c.text;
    }
    if (c.expect) {
      SCOPED_TRACE(c.text);
      c.expect(a);
    }
    // Every word leaves the log window in green, and the text white.
    EXPECT_EQ(a.window, (WindowRect{2, 10, 60, 16})) << c.text;
    EXPECT_EQ(a.attribute, 0x2F) << c.text;
  }
}

TEST(CommandWords, TheErrorLineIsBrownInTheCheckArea) {
  Harness h;
  RunWord(h, "MEM");
  EXPECT_EQ(h.CellAt(3, 25).attr, 0x6F);
  EXPECT_EQ(h.CellAt(38, 25).attr, 0x6F);  // cleared to column 38
  EXPECT_EQ(h.CellAt(39, 25).attr >> 4, 0);
  Harness com;
  RunWord(com, "COM3");
  EXPECT_EQ(com.CellAt(37, 25).attr, 0x6F);  // to column 37
  EXPECT_EQ(com.CellAt(38, 25).attr >> 4, 0);
}

TEST(CommandWords, MemoryCountsThePlacesLeft) {
  Harness h;
  RunWord(h, "MEM", [](System& s) {
    for (int i = 0; i < 11; ++i) testing::AddLoggedQso(s, "LA1ABC/A");
  });
  EXPECT_TRUE(h.TextIs(screen_map::kWideErrorLine, 1, 1, "  Memory available for 989 QSO`s "));
}

TEST(CommandWords, FixLaFillsTheCallOfEveryQsoStillToCome) {
  Harness h;
  RunOnSystem(
      h,
      [](System& s) {
        EXPECT_EQ(RunCommandWord(s, "FIXLA"), command_outcome::kRefillPrefix);
        for (int n = 1; n <= 11; ++n) EXPECT_EQ(s.log[n].call, "LA2XYZ/C") << n;
        for (int n = 12; n <= 1000; ++n) EXPECT_EQ(s.log[n].call, "LA") << n;
        EXPECT_TRUE(s.log[1001].call.empty());  // the spare slot of a full log
        EXPECT_EQ(RunCommandWord(s, "FIXLA"), command_outcome::kRefillPrefix);
        for (int n = 12; n <= 1000; ++n) EXPECT_TRUE(s.log[n].call.empty()) << n;
        EXPECT_EQ(s.log[11].call, "LA2XYZ/C");
      },
      [](System& s) {
        for (int i = 0; i < 11; ++i) testing::AddLoggedQso(s, "LA2XYZ/C");
        ASSERT_EQ(s.log.next_qso, 12);
      });
}

// The digit names no port of this machine: the lines of the port in use
// are dropped, and it stays the keying port with its set.
TEST(CommandWords, APortThatIsNotThereIsRefusedAfterTheDrop) {
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"COM3", "  No COM3on this machine..."}, {"COM0", "  No COM0on this machine..."},
      {"COM", "  No COMon this machine..."},   {"COM/", "  No COM/on this machine..."},
      {"LPT2", "  No LPT2on this machine..."}, {"LPTX", "  No LPTXon this machine..."},
      {"LPT", "  No LPTon this machine..."},
  };
  for (const Case& c : cases) {
    Harness h;
    uint8_t register_before = 0;
    const After a = RunWord(h, c.text, [&register_before](System& s) {
      BindSerialKeying(s, 0x3FC);
      s.pc.Out(0x3FC, 0x0B);  // DTR, RTS and OUT2 up
      register_before = s.pc.In(0x3FC);
    });
    EXPECT_TRUE(h.TextIs(screen_map::kErrorLine, 1, 1, std::string(c.line) + " ")) << c.text;
    EXPECT_EQ(a.outcome, command_outcome::kHandled) << c.text;
    EXPECT_EQ(a.keying_port, 0x3FC) << c.text;
    EXPECT_EQ(a.set, KeyingSet::kSerial) << c.text;
    EXPECT_TRUE(h.TextIs(screen_map::kPanelPort, "    ")) << c.text;  // the panel keeps its port
    // COM drops OUT2 and DTR; LPT drops DTR and RTS.
    const bool com = c.text[0] == 'C';
    EXPECT_EQ(h.pc().In(0x3FC), com ? 0x02 : 0x08) << c.text;
    EXPECT_EQ(register_before, 0x0B);
  }
}

TEST(CommandWords, ThirdSerialPortOnAMachineWithTwo) {
  Harness h;
  RunWord(h, "COM3", [](System& s) { RunCommandWord(s, "COM2"); });
  EXPECT_TRUE(h.TextIs(screen_map::kErrorLine, 1, 1, "  No COM3on this machine..."));
  EXPECT_TRUE(h.TextIs(screen_map::kPanelPort, "COM2"));
  // COM2's OUT2 and then its DTR were cleared before the refusal.
  const auto writes = h.machine().PortWrites();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[writes.size() - 2].port, 0x2FC);
  EXPECT_EQ(writes.back().port, 0x2FC);
}

TEST(CommandWords, RtsTogglesTheLineOfASerialPortOnly) {
  Harness h;
  std::string first, second;
  uint8_t raised = 0, lowered = 0;
  RunOnSystem(
      h,
      [&](System& s) {
        EXPECT_EQ(RunCommandWord(s, "RTS"), command_outcome::kHandled);
        first = std::string(1, static_cast<char>(s.pc.CharAt(19, 7))) + static_cast<char>(s.pc.CharAt(20, 7));
        raised = s.pc.In(0x2FC);
        RunCommandWord(s, "RTS");
        lowered = s.pc.In(0x2FC);
      },
      [](System& s) {
        OnTheMainScreen(s);
        RunCommandWord(s, "COM2");
        s.pc.Out(0x2FC, 0x01);  // DTR up: RTS leaves it alone
      });
  EXPECT_EQ(first, "+1");
  EXPECT_EQ(raised, 0x03);
  EXPECT_EQ(lowered, 0x01);
  EXPECT_TRUE(h.TextIs(6, 8, "RTS STAT. :   0 V  "));

  Harness lpt;
  size_t writes_before = 0;
  const After a = RunWord(lpt, "RTS", [&writes_before, &lpt](System& s) {
    RunCommandWord(s, "LPT1");
    writes_before = lpt.machine().PortWrites().size();
  });
  EXPECT_EQ(a.outcome, command_outcome::kHandled);
  EXPECT_EQ(lpt.machine().PortWrites().size(), writes_before);
  EXPECT_TRUE(lpt.TextIs(6, 8, "RTS STAT. :   0 V "));
}

TEST(CommandMessage, WhiteOnMagentaInCapitalsOnRow18) {
  Harness h;
  RunOnSystem(h, [](System& s) {
    s.log.log_name = "kvad99";
    ShowCommandMessage(s, AdifDoneText(s));
    EXPECT_EQ(s.console.Window(), (WindowRect{2, 10, 60, 16}));
  });
  const std::string text = " CONVERSION OK -> KVAD99.ADI !";
  EXPECT_TRUE(h.TextIs(14, 18, text + " "));
  EXPECT_EQ(h.CellAt(14, 18).attr, 0x5F);
  EXPECT_EQ(h.CellAt(14 + static_cast<int>(text.size()), 18).attr, 0x5F);  // n + 15
  EXPECT_EQ(h.CellAt(15 + static_cast<int>(text.size()), 18).attr >> 4, 0);

  Harness cut;
  RunOnSystem(cut, [](System& s) { ShowCommandMessage(s, std::string(40, 'x')); });
  EXPECT_TRUE(cut.TextIs(14, 18, " " + std::string(35, 'X') + "  "));
  EXPECT_EQ(cut.CellAt(50, 18).attr, 0x5F);
  EXPECT_EQ(cut.CellAt(51, 18).attr >> 4, 0);
}

TEST(CommandMessage, TheConfirmationsOfTheOutputs) {
  testing::SystemRig rig;
  EXPECT_EQ(AdifDoneText(rig.s()), "Conversion OK -> TEST.ADI !");
  EXPECT_EQ(PrintLogDoneText(rig.s()), "Contest log OK -> TEST.FIL");
  EXPECT_EQ(CabrilloDoneText(rig.s()), "Cabrillo log OK -> TEST.CBR");
}

TEST(WordNumber, SignedDecimalOrHexadecimal) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"5", 5},
      {"12", 12},
      {"  7", 7},
      {"$1F", 31},
      {"$a", 10},
      {"-3", -3},
      {"+4", 4},
      {"-$10", -16},
      {"", std::nullopt},
      {"1X", std::nullopt},
      {"$", std::nullopt},
      {"7 ", std::nullopt},
      {"$G", std::nullopt},
      {"-", std::nullopt},
      {"/5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadWordNumber(c.text), c.value) << '"' << c.text << '"';
}

// In the running program: a word typed into the call field runs when the
// field is left, and the entry line starts again, empty or with "LA".
TEST(CommandWordsInTheCallField, TheEntryLineStartsAgain) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  h.Type("MEM");
  h.Press("<enter>");
  EXPECT_TRUE(h.TextIs(screen_map::kWideErrorLine, 1, 1, "  Memory available for 1000 QSO`s"));
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 1, std::string(14, ' ')));
  EXPECT_EQ(h.pc().CursorColumn() + 1, 15);  // still in the call field
  h.Type("CHK");
  h.Press("<tab>");  // Tab and Space run a word too, and stay in the call
  EXPECT_TRUE(h.TextIs(screen_map::kPanelCheck, "ON "));
  EXPECT_EQ(h.pc().CursorColumn() + 1, 15);
  h.Type("FIXLA");
  h.Press("<enter>");
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 1, "LA "));
  h.Press("<bs><bs>");  // a word needs the field to itself
  h.Type("CQCQ");
  h.Press("<space>");
  EXPECT_TRUE(h.TextIs(screen_map::kPanelLoop, "ON 3 sec."));
  EXPECT_TRUE(
      h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 1, "LA "));  // the prefix comes back
  testing::LogQso(h, "2XYZ/C", "AKE");
  EXPECT_EQ(testing::RecordOf(h.File("TEST.LOG"), 0).call, "LA2XYZ/C");
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 2,
                       "LA "));  // the next QSO starts with it too
  h.Press("<bs><bs>");
  h.Type("FIXLA");
  h.Press("<enter>");
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 2, std::string(14, ' ')));
}

// "80" and "40" set the band of the QSO to come as Alt-F1 and Alt-F2 do,
// for a console that takes those keys; only the whole word is one.
TEST(CommandWordsInTheCallField, TheBandWords) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  const auto band = [&h](int row) {
    return h.Text(screen_map::kLogWindow, screen_map::entry_column::kBand, row, 2);
  };
  h.Type("40");
  h.Press("<enter>");
  EXPECT_EQ(band(1), "40");
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 1, std::string(14, ' ')));
  contest.Log("LA1ABC/A", "OSL");
  EXPECT_EQ(testing::RecordOf(h.File("TEST.LOG"), 0).band, 2);
  EXPECT_EQ(band(2), "40");  // the band stays for the next QSO, as a key's does
  h.Type("80");
  h.Press("<space>");
  EXPECT_EQ(band(2), "80");
  contest.Log("LA1ABC/A", "OSL");  // on 80 m no dupe of the 40 m QSO
  const QsoRecord second = testing::RecordOf(h.File("TEST.LOG"), 1);
  EXPECT_EQ(second.band, 1);
  EXPECT_EQ(second.points, 2);
  h.Type("400");  // no word: a call, and its error
  h.Press("<enter>");
  EXPECT_NE(h.Screen().find("Error in CALL"), std::string::npos);
  EXPECT_EQ(band(3), "80");
}

TEST(CommandWordsInTheCallField, QuitTimeAndList) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  h.Type("QUIT");
  h.Press("<enter>");
  EXPECT_TRUE(h.TextIs(20, 23, "  Are you sure ?  (Y/N) "));
  h.Press("n");
  h.Type("TIME");
  h.Press("<enter>");
  EXPECT_TRUE(h.TextIs(46, 10, "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD TIME OK? "));
  h.Press("<enter><enter>");
  h.Type("LIST");
  h.Press("<enter>");
  EXPECT_TRUE(h.TextIs(49, 3, "A"));
  h.Press("<esc>XYZ");                  // what was typed ahead of the close is thrown away
  EXPECT_EQ(h.CellAt(49, 3).ch, 0xCD);  // the panel's title box again
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 1, std::string(14, ' ')));
  h.Type("LA1ABC/A");
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 1, "LA1ABC/A "));
  h.Press("<a-x>y");
  EXPECT_EQ(h.ExitCode(), 0);
}

// The operator learns the words from the README's table: the help pages
// are kept as the program has always shown them and name only the first
// of them. Every word the call field takes has its row there (a word that
// takes a number, as COM for COM1 ... COM4).
TEST(CommandWords, EveryWordHasItsRowInTheReadme) {
  std::ifstream readme(VARNO_README);
  ASSERT_TRUE(readme) << VARNO_README;
  std::vector<std::string> named;  // the backquoted names in the table's first column
  bool in_section = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("## ")) in_section = line == "## Command words";
    if (!in_section || !line.starts_with("| `")) continue;
    const std::string first = line.substr(1, line.find('|', 1) - 1);
    for (size_t open = first.find('`'); open != std::string::npos; open = first.find('`', open)) {
      const size_t close = first.find('`', open + 1);
      named.push_back(first.substr(open + 1, close - open - 1));
      open = close + 1;
    }
  }
  ASSERT_FALSE(named.empty());
  for (std::string_view word : CommandWords()) {
    const bool found = std::any_of(named.begin(), named.end(),
                                   [word](const std::string& name) { return name.starts_with(word); });
    EXPECT_TRUE(found) << word << " has no row in the README's table of command words";
  }
}

}  // namespace
}  // namespace varno
