// SPDX-License-Identifier: GPL-3.0-or-later
// The call field, the RST and message fields and the dialog field, driven
// by keys on the scripted PC and read back from the field, the exit code
// and the screen.

#include "logbook/editors.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "contest/entry_loop.h"
#include "logbook/screen_saver.h"
#include "screen/edit_line.h"
#include "screen/screen_map.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::Harness;
using testing::RunOnSystem;

// Runs EditCall on the entry line of a log holding `logged` QSOs, with the
// keys typed ahead. The field is the entry line's call, preset to initial.
struct CallRun {
  // What the field held when the editor returned, read from the log record itself.
  std::string call;
  EditExit exit = EditExit::kEnter;
  // Tells whether the editor marked the call as changed after it had been sent.
  bool call_changed = false;
};

// The keys are queued before the program starts, so the editor finds them waiting. Each key string
// must hold a key that leaves the field, since the results are copied only after EditCall returns.
CallRun RunEditCall(Harness& h, std::string_view initial, std::string_view keys, bool insert_mode = false,
                    bool call_sent = false) {
  CallRun out;
  h.Queue(keys);
  RunOnSystem(
      h,
      [&](System& s) {
        // The setup below presets log[1] while this edits the current QSO. The two are the same
        // record because no QSO is logged here, which leaves QSO 1 as the one being entered.
        QsoRecord& qso = s.log[s.log.current_qso];
        EditCall(s, 14, s.entry.log_row, 14, qso.call);
        out = {qso.call.str(), s.entry.edit_exit, s.entry.call_changed};
      },
      [&](System& s) {
        screen_map::UseLogWindow(s.console);
        s.entry.insert_mode = insert_mode;
        // Set before the editor runs, because a change of the call is only marked when the call
        // has already been sent.
        s.entry.call_sent = call_sent;
        s.log[1].call = initial;
      });
  return out;
}

TEST(EditCallTest, KeysEditTheCallInPlace) {
  struct Case {
    const char* what;
    const char* initial;
    bool insert;
    const char* keys;
    const char* call;
  };
  // The cursor starts behind the last character. In DL1AB two Lefts bring it onto the A, so X
  // gives DL1XB when overwriting and DL1XAB when inserting. Backspace ignores the cursor and
  // shortens the call at its end, while Del works at the cursor. A call of 14 characters is full
  // and refuses even an overwrite.
  const Case cases[] = {
      {"overwrite after the 1", "DL1AB", false, "<left><left>X<enter>", "DL1XB"},
      {"insert after the 1", "DL1AB", true, "<left><left>X<enter>", "DL1XAB"},
      {"a full field takes nothing", "LA1ABCDEFGHIJK", false, "<home>Z<enter>", "LA1ABCDEFGHIJK"},
      {"a full field, insert mode", "LA1ABCDEFGHIJK", true, "Z<enter>", "LA1ABCDEFGHIJK"},
      {"backspace deletes the last character", "LA1ABC", false, "<left><left><left><bs><enter>", "LA1AB"},
      {"a dash is stored as a slash", "LA1ABC", false, "-A<enter>", "LA1ABC/A"},
      {"home, then overwrite the first", "LA1ABC", false, "<home>P<enter>", "PA1ABC"},
      {"lower case comes out upper", "", false, "la1abc<enter>", "LA1ABC"},
      {"del takes the character under the cursor", "LA1ABC", false, "<home><right><del><enter>", "L1ABC"},
      {"right stops behind the last character", "LA", false, "<right><right>1<enter>", "LA1"},
      {"end after home", "LA1AB", false, "<home><end>C<enter>", "LA1ABC"},
      {"other characters are ignored", "LA", false, "#.,<0x9b>1<enter>", "LA1"},
  };
  // The screen check adds a blank behind the expected call, so a character that a deletion left
  // standing on the screen fails the case too.
  for (const Case& c : cases) {
    Harness h;
    const CallRun run = RunEditCall(h, c.initial, c.keys, c.insert);
    EXPECT_EQ(run.call, c.call) << c.what;
    EXPECT_EQ(run.exit, EditExit::kEnter) << c.what;
    // The field on screen shows the call (screen column 15 of row 10).
    EXPECT_TRUE(
        h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 1, std::string(c.call) + " "))
        << c.what;
  }
}

TEST(EditCallTest, ExitCodes) {
  struct Case {
    const char* keys;
    EditExit exit;
  };
  // Where an Enter follows other keys, kEnter shows that none of them left the field: any that did
  // would have returned its own code first.
  const Case cases[] = {
      {"<tab>", EditExit::kTab},
      {"<space>", EditExit::kSpace},
      {"<a-x>", EditExit::kQuit},
      {"<a-p>", EditExit::kEvaluate},
      {"<a-f2>", EditExit::kEvaluate},
      {"<a-3>", EditExit::kEvaluate},
      {"<a-w>", EditExit::kWiped},
      // Alt-F on the QSO being entered, and the browsing keys on an empty
      // log, do nothing: the Enter after them ends the field.
      {"<a-f><enter>", EditExit::kEnter},
      {"<up><down><pgup><pgdn><c-home><c-end><enter>", EditExit::kEnter},
      // Alt-B and Alt-E redraw the row even when the log is too short to move.
      {"<a-b>", EditExit::kRedraw},
      {"<a-e>", EditExit::kRedraw},
  };
  for (const Case& c : cases) {
    Harness h;
    EXPECT_EQ(RunEditCall(h, "LA1ABC", c.keys).exit, c.exit) << c.keys;
  }
}

// Ins checks the call for a duplicate and stays in the field with the
// cursor where it was.
TEST(EditCallTest, InsChecksTheCallAndStays) {
  Harness h;
  bool dupe = false;
  int cursor_column = 0, cursor_row = 0;
  // Left moves from behind the call onto its last letter, which gives Ins a cursor position that
  // is not the starting one. The Enter is needed to end the field, as Ins does not.
  h.Queue("<left><ins><enter>");
  RunOnSystem(
      h,
      [&](System& s) {
        EditCall(s, 14, s.entry.log_row, 14, s.log[s.log.current_qso].call);
        // Flag and cursor are read inside the program, straight after the editor returns and
        // before anything else can change them.
        dupe = s.entry.dupe_flag;
        cursor_column = s.pc.CursorColumn();
        cursor_row = s.pc.CursorRow();
      },
      [](System& s) {
        // With LA1ABC logged as QSO 1, the QSO being entered is number 2. It gets the same call
        // below, which makes it the duplicate.
        testing::AddLoggedQso(s, "LA1ABC");
        screen_map::UseLogWindow(s.console);
        s.log[2].call = "LA1ABC";
        s.log[2].part = 1;  // as the entry loop prepares the new QSO
      });
  EXPECT_TRUE(dupe);
  // The field begins at screen column 15, so the six characters of LA1ABC fill columns 15 to 20.
  // One Left from column 21 gives 20, and the PC counts from 0, hence 19.
  EXPECT_EQ(cursor_column, 19) << "on the C of LA1ABC (screen column 20)";
  // Also counted from 0: this is screen row 10, the row of the entry line.
  EXPECT_EQ(cursor_row, 9);
}

TEST(EditCallTest, CallChangedOnlyByTypingOrBackspaceAfterTheCallWasSent) {
  struct Case {
    bool call_sent;
    const char* keys;
    bool changed;
  };
  // Typing and Backspace mark the call as changed, Del does not, and before the call was sent
  // nothing does.
  const Case cases[] = {
      {true, "X<enter>", true},
      {true, "<bs><enter>", true},
      {true, "<home><del><enter>", false},
      {false, "X<bs><enter>", false},
  };
  for (const Case& c : cases) {
    Harness h;
    EXPECT_EQ(RunEditCall(h, "LA1ABC", c.keys, false, c.call_sent).call_changed, c.changed) << c.keys;
  }
}

TEST(EditCallTest, AltITogglesInsertModeAndTheCursorShape) {
  struct Case {
    const char* keys;
    bool insert;
    uint8_t start;
  };
  // Only the start of the cursor shape differs: 00h in insert mode, 1Eh when overwriting, with the
  // end at 1Fh in both. The second case toggles twice, to show that the old shape comes back as
  // well as the mode.
  const Case cases[] = {{"<a-i><enter>", true, 0x00}, {"<a-i><a-i><enter>", false, 0x1E}};
  for (const Case& c : cases) {
    Harness h;
    bool insert = false;
    uint8_t start = 0, end = 0;
    h.Queue(c.keys);
    RunOnSystem(h, [&](System& s) {
      EditCall(s, 14, s.entry.log_row, 14, s.log[1].call);
      insert = s.entry.insert_mode;
      start = s.pc.CursorStart();
      end = s.pc.CursorEnd();
    });
    EXPECT_EQ(insert, c.insert) << c.keys;
    EXPECT_EQ(start, c.start) << c.keys;
    EXPECT_EQ(end, 0x1F) << c.keys;
  }
}

// The instant check lists logged calls in the check area (screen rows
// 18-25) after each change of the call.
TEST(EditCallTest, InstantCheckNeedsALoggedQso) {
  // First half: the check is switched on but the log is empty, so typing a call must leave the
  // check area untouched.
  Harness h;
  h.Queue("LA<enter>");
  RunOnSystem(
      h, [&](System& s) { EditCall(s, 14, s.entry.log_row, 14, s.log[1].call); },
      [](System& s) {
        screen_map::UseLogWindow(s.console);
        s.station.check_calls = true;
      });
  for (int row = 18; row <= 25; ++row) {
    EXPECT_TRUE(h.TextIs(1, row, std::string(61, ' ')));
    // Blanks alone would not prove it, since a drawn area can be blank and coloured. The high half
    // of the attribute is the background, and 0 is black.
    EXPECT_EQ(h.CellAt(3, row).attr >> 4, 0) << "no check was drawn";
  }

  // Second half: the same keys with two QSOs logged, on a fresh PC so that nothing is left over on
  // the screen.
  Harness h2;
  h2.Queue("LA<enter>");
  RunOnSystem(
      h2,
      [&](System& s) {
        QsoRecord& qso = s.log[s.log.current_qso];
        EditCall(s, 14, s.entry.log_row, 14, qso.call);
      },
      [](System& s) {
        testing::AddLoggedQso(s, "LA1ABC");
        testing::AddLoggedQso(s, "DL1AB");
        screen_map::UseLogWindow(s.console);
        s.station.check_calls = true;
      });
  // Typing LA lists LA1ABC in the first row of the area. DL1AB holds no LA, so the next row stays
  // empty.
  EXPECT_TRUE(h2.TextIs(3, 18, "LA1ABC "));
  EXPECT_TRUE(h2.TextIs(3, 19, "  "));
}

TEST(EditExchangeTest, KeysEditTheField) {
  struct Case {
    const char* what;
    const char* initial;
    int width;
    const char* keys;
    const char* field;
    EditExit exit;
  };
  // Unlike in the call field, the cursor starts on the first character. In 579, Right and Del
  // remove the 7 and leave the cursor on the 9, which the 8 then overwrites: 58. The field takes
  // three characters even where the width is 4, so OSLX ends as OSL.
  const Case cases[] = {
      {"End, then 7 over the last 9", "599", 3, "<end>7<enter>", "597", EditExit::kEnter},
      {"a fourth letter is dropped", "", 4, "OSLX<enter>", "OSL", EditExit::kEnter},
      {"small o with stroke stored as the capital", "", 4, "<0x9b>ST+", "\x9DST", EditExit::kPlus},
      {"the capital o with stroke is taken", "", 4, "<0x9d>st<tab>", "\x9DST", EditExit::kTab},
      {"Home leaves the field", "599", 3, "<home>", "599", EditExit::kRedraw},
      {"right stops at the width", "5", 3, "<right><right><right>9<enter>", "59", EditExit::kEnter},
      {"backspace deletes the last character", "599", 3, "<left><bs><space>", "59", EditExit::kSpace},
      {"del keeps the cursor", "579", 3, "<right><del>8<enter>", "58", EditExit::kEnter},
      {"a message key leaves the field", "599", 3, "<f3>", "599", EditExit::kStay},
      {"Ins leaves the field", "599", 3, "<ins>", "599", EditExit::kStay},
      {"a speed key leaves the field", "599", 3, "<c-pgup>", "599", EditExit::kKeyboardSent},
      {"Alt-X", "599", 3, "<a-x>", "599", EditExit::kQuit},
      {"wiping the QSO being entered", "599", 3, "<a-w>", "599", EditExit::kWiped},
      {"browsing keys at the ends of an empty log", "599", 3, "<up><pgdn><c-end><enter>", "599",
       EditExit::kEnter},
  };
  for (const Case& c : cases) {
    Harness h;
    std::string field;
    EditExit exit = EditExit::kEnter;
    h.Queue(c.keys);
    RunOnSystem(
        h,
        [&](System& s) {
          // The rows with letters run on the same RST field; only the width passed in differs.
          EditExchange(s, 29, s.entry.log_row, c.width, s.log[1].rst_sent);
          field = s.log[1].rst_sent.str();
          exit = s.entry.edit_exit;
        },
        [&](System& s) {
          screen_map::UseLogWindow(s.console);
          s.log[1].rst_sent = c.initial;
        });
    EXPECT_EQ(field, c.field) << c.what;
    EXPECT_EQ(exit, c.exit) << c.what;
  }
}

TEST(EditExchangeTest, InsertModeDropsWhatWouldBeAFourthCharacter) {
  Harness h;
  std::string field;
  // The cursor is on the first 5, so inserting 7 would make 7599. The last 9 falls off and 759
  // remains.
  h.Queue("<a-i>7<enter>");
  RunOnSystem(
      h,
      [&](System& s) {
        EditExchange(s, 37, s.entry.log_row, 3, s.log[1].rst_rcvd);
        field = s.log[1].rst_rcvd.str();
      },
      [](System& s) { s.log[1].rst_rcvd = "599"; });
  EXPECT_EQ(field, "759");
}

TEST(EditExchangeTest, WipingAnOlderQsoIsRefused) {
  Harness h;
  EditExit exit = EditExit::kEnter;
  // Starts as true so that the false expected below can only come from the program.
  bool wiped = true;
  // Both wipe keys are tried. The Enter ends the field, and its exit code shows that neither of
  // them left it.
  h.Queue("<a-w><a-f8><enter>");
  RunOnSystem(
      h,
      [&](System& s) {
        EditExchange(s, 37, s.entry.log_row, 3, s.log[1].rst_rcvd);
        exit = s.entry.edit_exit;
        wiped = IsWiped(s.log[1]);
      },
      [](System& s) {
        testing::AddLoggedQso(s, "LA1ABC");
        testing::AddLoggedQso(s, "LA2ABC");
        screen_map::UseLogWindow(s.console);
        // Two QSOs are logged, so going back to number 1 makes the edited QSO an older one.
        s.log.current_qso = 1;
      });
  EXPECT_EQ(exit, EditExit::kEnter);
  EXPECT_FALSE(wiped);
}

TEST(EditLineTest, KeysEditTheText) {
  struct Case {
    const char* what;
    const char* initial;
    int width;
    const char* keys;
    const char* text;
    uint8_t exit;
    bool edited;
  };
  // The exit codes are 0 for Enter, 1 for Tab, 3 for Up, 4 for Down and 5 for Esc. Only a
  // character that was taken counts as an edit: Backspace and Del change the text but leave the
  // mark false. Esc does not undo anything, so 12 overwritten with 9 stays 92.
  const Case cases[] = {
      {"# is not taken, a becomes A", "", 5, "#a<enter>", "A", 0, true},
      {"always overwrites", "1705", 5, "1430<enter>", "1430", 0, true},
      {"a full field takes nothing", "1234", 4, "<right>9<enter>", "1234", 0, false},
      {"! to % and codes above 9Dh are not taken", "", 5, "!%<0x9e><0xe1>&<enter>", "&", 0, true},
      {"the o with stroke is taken", "", 5, "<0x9d><enter>", "\x9D", 0, true},
      {"backspace deletes the last character", "1234", 5, "<home><bs><enter>", "123", 0, false},
      {"del under the cursor", "1234", 5, "<right><del><enter>", "134", 0, false},
      {"right stops at the width", "12", 3, "<right><right><right><right>9<enter>", "129", 0, true},
      {"Tab", "12", 5, "<tab>", "12", 1, false},
      {"Up", "12", 5, "<up>", "12", 3, false},
      {"Down", "12", 5, "<down>", "12", 4, false},
      {"Esc", "12", 5, "9<esc>", "92", 5, true},
      {"other extended keys are ignored", "12", 5, "<f1><pgup><home><enter>", "12", 0, false},
  };
  for (const Case& c : cases) {
    Harness h;
    std::string text = c.initial;
    // No case expects 255, so a result that was never stored cannot pass.
    uint8_t exit = 255;
    bool edited = false;
    h.Queue(c.keys);
    RunOnSystem(h, [&](System& s) {
      const LineEdit edit = EditLine(s.console, s.popups, 9, 1, c.width, text);
      exit = edit.exit;
      edited = edit.edited;
    });
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(exit, c.exit) << c.what;
    EXPECT_EQ(edited, c.edited) << c.what;
    EXPECT_TRUE(h.TextIs(9, 1, std::string(c.text) + " ")) << c.what;
  }
}

TEST(SetBandAndPartTest, TheNewQsoSetsTheDefaultsAnOlderOneItsOwnFields) {
  testing::SystemRig rig;
  System& s = rig.s();
  testing::AddLoggedQso(s, "LA1ABC");
  testing::AddLoggedQso(s, "LA2ABC");
  // The current QSO is still the new one, so band and part become the defaults and the logged QSOs
  // keep theirs.
  SetBand(s, 2);
  SetPart(s, 3);
  EXPECT_EQ(s.log.new_band, 2);
  EXPECT_EQ(s.log.new_part, 3);
  EXPECT_EQ(s.log[1].band, 1);
  EXPECT_TRUE(rig.harness.TextIs(64, 3, "VARNO - B")) << "the score panel is drawn";

  // A second rig, so that the defaults are back at 1 and the screen has no score panel from the
  // first half.
  testing::SystemRig older;
  System& t = older.s();
  testing::AddLoggedQso(t, "LA1ABC");
  testing::AddLoggedQso(t, "LA2ABC");
  // From here on the same two calls must change QSO 1 and nothing else: neither the defaults nor
  // QSO 2.
  t.log.current_qso = 1;
  SetBand(t, 2);
  SetPart(t, 4);
  EXPECT_EQ(t.log.new_band, 1);
  EXPECT_EQ(t.log.new_part, 1);
  EXPECT_EQ(t.log[1].band, 2);
  EXPECT_EQ(t.log[1].part, 4);
  EXPECT_EQ(t.log[2].band, 1);
  EXPECT_FALSE(older.harness.TextIs(64, 3, "VARNO")) << "no score panel for an older QSO";
}

// Waits until the program has begun its n-th sleep and rests in it (the
// count shows the sleep has begun, so a release cannot come too early).
void AwaitSleep(Harness& h, uint64_t n) {
  // Gives up after 20000 waits of a millisecond, at least 20 seconds, so a program that never
  // sleeps fails the test and does not hang it.
  for (int i = 0; i < 20000 && h.machine().SleepCount() < n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(h.machine().SleepCount(), n);
  h.Settle();
}

TEST(ScreenSaverTest, BlanksTheScreenMovesItsTextAndRestoresTheScreenOnAKey) {
  Harness h;
  std::array<uint8_t, Pc::kScreenBytes> before{};
  System* system = nullptr;
  KeyCode key_after = 0;
  uint8_t attribute_after = 0;
  RunOnSystem(
      h,
      [&](System& s) {
        RunScreenSaver(s);
        // Taken before GetKey, so it is the attribute just as the screen saver left it.
        attribute_after = s.console.Attribute();
        key_after = s.popups.GetKey();
      },
      [&](System& s) {
        // Lets the test look at the keyer while the program rests inside the screen saver.
        system = &s;
        screen_map::UseLogWindow(s.console);
        s.console.TextColor(14);
        s.console.ClearWindow();
        s.console.Write("LA1ABC 599 OSL");
        // Text goes both into the log window and onto the bottom row of the full screen, in
        // different colours, so the restore is tested beyond a single window.
        s.console.SetWindow(1, 1, 80, 25);
        s.console.TextBackground(4);
        s.console.GoTo(1, 25);
        s.console.Write("BOTTOM");
        // The copy is taken after the last write and holds characters and attributes alike.
        for (int i = 0; i < Pc::kScreenBytes; ++i) before[i] = s.pc.PeekScreen(i);
      });
  AwaitSleep(h, 1);  // the first step's wait
  const std::string text = "VEDIDEZEV ver 4.3\xE1  op.LA9XX/B";
  // The active time stands still while the screen is blanked and runs again after the key.
  EXPECT_FALSE(system->keyer.active_time_running);
  // Column and colour are read from the screen because only their ranges are fixed.
  const size_t at = h.Row(1).find(text);
  ASSERT_NE(at, std::string::npos) << h.Screen();
  const int column = static_cast<int>(at) + 1;
  EXPECT_GE(column, 3);
  // The rightmost start that still fits: the text is 30 characters long, so a start at 51 ends in
  // column 80.
  EXPECT_LE(column, 81 - static_cast<int>(text.size()));
  const uint8_t colour = h.CellAt(column, 1).attr;
  EXPECT_GE(colour, 1);
  // The whole attribute is at most 14, so the background is black and the text does not blink.
  EXPECT_LE(colour, 14);
  for (int row = 1; row <= 25; ++row) {
    for (int c = 1; c <= 80; ++c) {
      const bool in_text = row == 1 && c >= column && c < column + static_cast<int>(text.size());
      if (!in_text) {
        // Attribute 0 is black on black, which hides a cell whatever character it holds, so the
        // characters are not checked.
        ASSERT_EQ(h.CellAt(c, row).attr, 0) << "column " << c << " row " << row;
      }
    }
  }

  // The next step draws it one row down, in the same colour.
  h.machine().ReleaseSleep();
  // The count must reach 2 before the screen is read, or the first step could still be showing.
  AwaitSleep(h, 2);
  EXPECT_TRUE(h.TextIs(column, 2, text));
  EXPECT_EQ(h.CellAt(column, 2).attr, colour);
  // The old place was blanked again; the text moves and leaves no trail.
  EXPECT_EQ(h.CellAt(column, 1).attr, 0);

  h.Press("x");
  // Compares every byte, so colours must come back as well as characters.
  for (int i = 0; i < Pc::kScreenBytes; ++i) ASSERT_EQ(h.pc().PeekScreen(i), before[i]) << "byte " << i;
  EXPECT_TRUE(system->keyer.active_time_running);
  EXPECT_EQ(key_after, 'x') << "the key that ends the screen saver is left for the editor";
  // The screen cells are restored but not the writing attribute: the setup ended with colour 14 on
  // background 4, and 2Fh is white on green.
  EXPECT_EQ(attribute_after, 0x2F);
}

}  // namespace
}  // namespace varno
