// SPDX-License-Identifier: GPL-3.0-or-later
// The seven rows of the log window (screen rows 10-16) while the entry row
// moves through the log, the tail shown at start-up, and the instant call
// check in the check area (screen rows 18-25).

#include "logbook/log_window.h"

#include <gtest/gtest.h>

#include "contest/entry_loop.h"
#include "logbook/editors.h"
#include "screen/screen_map.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::AddLoggedQso;
using testing::Harness;
using testing::RunOnSystem;
using testing::SystemRig;

constexpr int kScreenRowOfLogRow = 9;  // log row r is screen row 9 + r

// n QSOs LA1AA, LA1AB, ... in the log.
void LogQsos(System& s, int n) {
  // Each QSO added moves the entry on, so after n of them the new QSO is number n + 1. The last
  // letter counts up from A, which gives distinct calls for up to 26 QSOs.
  for (int i = 0; i < n; ++i) AddLoggedQso(s, std::string("LA1A") + static_cast<char>('A' + i));
}

// The QSO number shown on log row r (blank when the row is empty).
std::string NrOnRow(const Harness& h, int r) { return h.Text(4, kScreenRowOfLogRow + r, 4); }

// Fills the log window with a mark, so a redraw shows.
void MarkLogWindow(System& s) {
  // The console is left on the log window, so the function under test draws in the same
  // coordinates as the marks.
  screen_map::UseLogWindow(s.console);
  for (int r = 1; r <= 7; ++r) {
    s.console.GoTo(1, r);
    s.console.Write(std::string(58, '#'));
  }
}

bool WindowStillMarked(const Harness& h) {
  for (int r = 1; r <= 7; ++r)
    if (h.Text(2, kScreenRowOfLogRow + r, 58) != std::string(58, '#')) return false;
  return true;
}

TEST(LogWindowTest, DrawLogLineShowsTheFieldsAtTheirColumns) {
  SystemRig rig;
  System& s = rig.s();
  AddLoggedQso(s, "LA1ABC/A", 3, 2, 2, "A", "AKE");
  screen_map::UseLogWindow(s.console);
  // QSO 1 is drawn on log row 2, so the record number and the row are independent. Band 2 comes
  // out as 40 and part 3 stands in the brackets at the end.
  DrawLogLine(s, 1, 2);
  EXPECT_TRUE(rig.harness.TextIs(2, 11, "     1  1200 LA1ABC/A       599 \x9DST 599 AKE 40  2  A  (3)"));
  // An empty slot shows its number, band 80, no points and part 0.
  DrawLogLine(s, 3, 3);
  EXPECT_TRUE(rig.harness.TextIs(2, 12, "     3" + std::string(38, ' ') + "80  0     (0)"));
}

TEST(LogWindowTest, PageUpFromRowFiveMovesOnlyTheEntryRow) {
  SystemRig rig;
  System& s = rig.s();
  LogQsos(s, 8);
  s.log.current_qso = 5;
  s.entry.log_row = 5;
  MarkLogWindow(s);
  // Row 5 holds QSO 5, so row 1 already shows QSO 1. Both numbers drop by 4 and the window can
  // stay as it is, which the untouched marks prove.
  PageUp(s);
  EXPECT_EQ(s.log.current_qso, 1);
  EXPECT_EQ(s.entry.log_row, 1);
  EXPECT_TRUE(WindowStillMarked(rig.harness));
  EXPECT_EQ(s.pc.CursorStart(), 0x1E) << "the overwrite cursor is back";
}

TEST(LogWindowTest, PageDownStopsAtTheNewQso) {
  SystemRig rig;
  System& s = rig.s();
  LogQsos(s, 3);
  s.log.current_qso = 1;
  s.entry.log_row = 1;
  MarkLogWindow(s);
  // Three QSOs are logged, so the new one is number 4. The page is cut short to three rows, from
  // row 1 to row 4, and needs no redraw.
  PageDown(s);
  EXPECT_EQ(s.log.current_qso, 4);
  EXPECT_EQ(s.entry.log_row, 4);
  EXPECT_TRUE(WindowStillMarked(rig.harness));
}

TEST(LogWindowTest, StepsAtTheEdgesRedrawTheWindow) {
  SystemRig rig;
  System& s = rig.s();
  LogQsos(s, 12);
  MarkLogWindow(s);
  s.log.current_qso = 5;
  s.entry.log_row = 1;
  // The entry row can't go above row 1, so the window moves instead: QSO 4 takes the top row and
  // rows 1 to 7 show 4 to 10.
  StepToPreviousQso(s);
  EXPECT_EQ(s.log.current_qso, 4);
  EXPECT_EQ(s.entry.log_row, 1);
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(NrOnRow(rig.harness, r), NrText(static_cast<uint16_t>(3 + r)));

  s.log.current_qso = 10;
  s.entry.log_row = 7;
  // At the bottom the same happens the other way. QSO 11 comes in on row 7 and rows 1 to 7 change
  // from 4 to 10 into 5 to 11.
  StepToNextQso(s);
  EXPECT_EQ(s.log.current_qso, 11);
  EXPECT_EQ(s.entry.log_row, 7);
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(NrOnRow(rig.harness, r), NrText(static_cast<uint16_t>(4 + r)));
}

TEST(LogWindowTest, RedrawNearTheEndOfTheSlotsStopsAtTheLastSlot) {
  SystemRig rig;
  System& s = rig.s();
  testing::PrepareSystem(s, 10);  // slots 1 .. 11
  LogQsos(s, 10);
  MarkLogWindow(s);
  // From slot 8 only 8, 9, 10 and 11 exist, which fill rows 1 to 4. The marks on rows 5 to 7 must
  // be blanked, or they would look like log lines.
  s.log.current_qso = 8;
  RedrawLogWindowTop(s);
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(NrOnRow(rig.harness, r), NrText(static_cast<uint16_t>(7 + r)));
  for (int r = 5; r <= 7; ++r)
    EXPECT_TRUE(rig.harness.TextIs(2, kScreenRowOfLogRow + r, std::string(59, ' ')));
}

TEST(LogWindowTest, BeginningAndEndNeedSixLoggedQsos) {
  SystemRig rig;
  System& s = rig.s();
  LogQsos(s, 3);
  s.log.current_qso = 2;
  s.entry.log_row = 2;
  MarkLogWindow(s);
  // Both calls return false and move nothing, and the marks show that they don't draw either.
  EXPECT_FALSE(ToBeginningOfLog(s));
  EXPECT_FALSE(ToEndOfLog(s));
  EXPECT_EQ(s.log.current_qso, 2);
  EXPECT_EQ(s.entry.log_row, 2);
  EXPECT_TRUE(WindowStillMarked(rig.harness));

  SystemRig full;
  System& t = full.s();
  LogQsos(t, 8);
  t.log.current_qso = 5;
  t.entry.log_row = 3;
  screen_map::UseLogWindow(t.console);
  ASSERT_TRUE(ToBeginningOfLog(t));
  EXPECT_EQ(t.log.current_qso, 1);
  EXPECT_EQ(t.entry.log_row, 1);
  EXPECT_EQ(NrOnRow(full.harness, 1), "   1");
  EXPECT_EQ(NrOnRow(full.harness, 7), "   7");
  EXPECT_EQ(t.pc.CursorColumn(), 14) << "the call column, 0-based on the screen";
  EXPECT_EQ(t.pc.CursorRow(), 9);
  // This goes on from the beginning of the log. The new QSO 9 lands on row 7 with 3 to 8 above it,
  // one row lower than where ShowLogTail puts a new QSO.
  ASSERT_TRUE(ToEndOfLog(t));
  EXPECT_EQ(t.log.current_qso, 9);
  EXPECT_EQ(t.entry.log_row, 7);
  EXPECT_EQ(NrOnRow(full.harness, 1), "   3");
  EXPECT_EQ(NrOnRow(full.harness, 7), "   9");
  EXPECT_EQ(t.pc.CursorRow(), 15);
}

// Only 1 .. next_qso - 1 can be jumped to; anything else leaves the entry
// row where it was (QSO 6, row 4), and so do Esc and Alt-X, which close the
// popup as they close every other.
TEST(LogWindowTest, JumpToQso) {
  struct Case {
    const char* typed;
    uint16_t current;
    uint8_t row;
    const char* ending = "<enter>";
  };
  const Case cases[] = {
      {"3", 3, 1},          {" 8 ", 8, 1},       {"0", 6, 4},          {"9", 6, 4},
      {"abc", 6, 4},        {"", 6, 4},          {"65539", 6, 4},      {"-2", 6, 4},
      {"3", 6, 4, "<esc>"}, {"", 6, 4, "<esc>"}, {"3", 6, 4, "<a-x>"},
  };
  for (const Case& c : cases) {
    Harness h;
    System* system = nullptr;
    RunOnSystem(
        h, [](System& s) { JumpToQso(s); },
        [&](System& s) {
          system = &s;
          LogQsos(s, 8);
          s.log.current_qso = 6;
          s.entry.log_row = 4;
          MarkLogWindow(s);
        });
    ASSERT_NE(h.Row(22).find(" JUMP TO "), std::string::npos) << c.typed;
    EXPECT_TRUE(h.TextIs(26, 23, "QSO Nr : ")) << c.typed;
    h.Type(c.typed);
    h.Press(c.ending);
    EXPECT_EQ(system->log.current_qso, c.current) << c.typed;
    EXPECT_EQ(system->entry.log_row, c.row) << c.typed;
    EXPECT_EQ(h.Row(22).find(" JUMP TO "), std::string::npos) << "the popup is closed";
    if (c.current == 6)
      EXPECT_TRUE(WindowStillMarked(h)) << c.typed;
    else
      EXPECT_EQ(NrOnRow(h, 1), NrText(c.current));
  }
}

// Keys typed ahead of Ctrl-End: the run takes its first step, sees the
// waiting key and stops, and the key is thrown away.
TEST(LogWindowTest, AKeyWaitingStopsTheRunAndIsNotActedOn) {
  struct Case {
    const char* keys;
    uint16_t current;
    uint8_t row;
  };
  const Case cases[] = {{"<c-end>", 9, 7}, {"<c-end>x<enter>", 2, 2}};
  for (const Case& c : cases) {
    Harness h;
    System* system = nullptr;
    EditExit exit = EditExit::kEnter;
    std::string call;
    h.Queue(c.keys);
    RunOnSystem(
        h,
        [&](System& s) {
          EditCall(s, 14, s.entry.log_row, 14, s.log[1].call);
          exit = s.entry.edit_exit;
          call = s.log[1].call.str();
        },
        [&](System& s) {
          system = &s;
          LogQsos(s, 8);
          s.log.current_qso = 1;
          s.entry.log_row = 1;
          screen_map::UseLogWindow(s.console);
        });
    h.Settle();
    EXPECT_EQ(system->log.current_qso, c.current) << c.keys;
    EXPECT_EQ(system->entry.log_row, c.row) << c.keys;
    EXPECT_EQ(exit, EditExit::kRedraw) << c.keys;
    EXPECT_EQ(call, "LA1AA") << c.keys;
    EXPECT_FALSE(h.pc().KeyWaiting()) << c.keys;
  }
}

TEST(LogWindowTest, CtrlHomeRunsToTheFirstQso) {
  SystemRig rig;
  System& s = rig.s();
  LogQsos(s, 12);
  screen_map::UseLogWindow(s.console);
  s.entry.log_row = 7;
  // The run starts on the new QSO 13 on row 7. Six steps bring it to QSO 7 on row 1, and from
  // there the window has to scroll along until it shows 1 to 7.
  RunToFirstQso(s);
  EXPECT_EQ(s.log.current_qso, 1);
  EXPECT_EQ(s.entry.log_row, 1);
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(NrOnRow(rig.harness, r), NrText(static_cast<uint16_t>(r)));
}

// After the load of k QSOs: k <= 5 stands unscrolled with the new QSO on
// row k + 1; from k = 6 the last five stand above the new QSO on row 6,
// and row 7 is blank.
TEST(LogWindowTest, ShowLogTail) {
  struct Case {
    int k;
    std::vector<int> rows;  // QSO on rows 1..7, 0 for blank
    uint8_t log_row;
  };
  // 5 and 6 are the two sides of the limit: both put the new QSO on row 6, but with 6 logged QSO 1
  // has dropped off the top.
  const Case cases[] = {
      {0, {1, 0, 0, 0, 0, 0, 0}, 1}, {3, {1, 2, 3, 4, 0, 0, 0}, 4},      {5, {1, 2, 3, 4, 5, 6, 0}, 6},
      {6, {2, 3, 4, 5, 6, 7, 0}, 6}, {12, {8, 9, 10, 11, 12, 13, 0}, 6},
  };
  for (const Case& c : cases) {
    SystemRig rig;
    System& s = rig.s();
    LogQsos(s, c.k);
    screen_map::UseLogWindow(s.console);
    s.console.ClearWindow();
    ShowLogTail(s);
    for (int r = 1; r <= 7; ++r)
      EXPECT_EQ(NrOnRow(rig.harness, r),
                c.rows[r - 1] ? NrText(static_cast<uint16_t>(c.rows[r - 1])) : "    ")
          << "k " << c.k << " row " << r;
    EXPECT_EQ(s.entry.log_row, c.log_row) << "k " << c.k;
    EXPECT_EQ(s.log.current_qso, c.k + 1) << "k " << c.k;
  }
}

TEST(ShowMatchingCallsTest, ListsLoggedCallsThatBeginWithTheTextButTheCurrentQso) {
  SystemRig rig;
  System& s = rig.s();
  for (const char* call : {"LA1ABC", "DL1AB", "LA2XY", "LB1A", "LA3ZZ"}) AddLoggedQso(s, call);
  s.log.current_qso = 3;  // LA2XY is being edited
  screen_map::UseLogWindow(s.console);
  s.console.GoTo(20, 3);
  // LA2XY matches but is the current QSO, and LB1A shares only the first letter. The two calls
  // left stand on rows 18 and 19 without a gap for the skipped one.
  ShowMatchingCalls(s, "LA");
  EXPECT_TRUE(rig.harness.TextIs(1, 18, "  LA1ABC "));
  EXPECT_TRUE(rig.harness.TextIs(1, 19, "  LA3ZZ "));
  EXPECT_TRUE(rig.harness.TextIs(1, 20, std::string(61, ' ')));
  EXPECT_EQ(rig.harness.CellAt(3, 18).attr, 0x1F);
  EXPECT_EQ(rig.harness.CellAt(61, 25).attr >> 4, 1) << "the whole area is cleared in blue";
  EXPECT_EQ(s.console.Window(), (WindowRect{screen_map::kLogWindow.left, screen_map::kLogWindow.top,
                                            screen_map::kLogWindow.right, screen_map::kLogWindow.bottom}));
  // Window, cursor and colour must come back as they were, because the check runs in the middle of
  // an edit and the editor goes on writing from there.
  EXPECT_EQ(s.console.WhereX(), 20);
  EXPECT_EQ(s.console.WhereY(), 3);
  EXPECT_EQ(s.console.Attribute(), 0x2F);

  // The earlier list is still on the screen here, so this also shows that a new check clears the
  // old one.
  ShowMatchingCalls(s, "");
  EXPECT_TRUE(rig.harness.TextIs(1, 18, std::string(61, ' '))) << "an empty text lists nothing";
}

TEST(ShowMatchingCallsTest, FourColumnsOfSevenAtMost) {
  SystemRig rig;
  System& s = rig.s();
  // Four columns of seven hold 28 calls, so LA29 and LA30 find no place. The columns are 14 apart,
  // which puts LA8 at column 17 and LA28 at the foot of the fourth, column 45.
  for (int i = 1; i <= 30; ++i) AddLoggedQso(s, "LA" + std::to_string(i));
  ShowMatchingCalls(s, "LA");
  EXPECT_TRUE(rig.harness.TextIs(3, 18, "LA1"));
  EXPECT_TRUE(rig.harness.TextIs(3, 24, "LA7"));
  EXPECT_TRUE(rig.harness.TextIs(17, 18, "LA8"));
  EXPECT_TRUE(rig.harness.TextIs(45, 24, "LA28"));
  EXPECT_TRUE(rig.harness.TextIs(3, 25, std::string(59, ' ')));
  EXPECT_EQ(rig.harness.Screen().find("LA29"), std::string::npos);
}

}  // namespace
}  // namespace varno
