// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/log_window.h"

#include <string>

#include "logbook/editors.h"
#include "logbook/history_entry.h"
#include "logbook/qso_record.h"
#include "platform/keys.h"
#include "scoring/score.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

namespace {

constexpr int kRows = 7;
namespace entry_col = screen_map::entry_column;
namespace entry_width = screen_map::entry_width;

// Blanks width + 1 columns at column, then writes the text there.
void BlankAndWrite(System& s, int column, int row, int width, std::string_view text) {
  s.console.GoTo(column, row);
  s.console.Write(std::string(static_cast<size_t>(width + 1), ' '));
  s.console.GoTo(column, row);
  s.console.Write(text);
}

void BlankRow(System& s, int row) {
  s.console.GoTo(1, row);
  s.console.ClearToEndOfLine();
}

// Rows 1-7 show QSOs first .. first + 6; rows with no slot behind them
// (before the first QSO or past the last slot) are blanked.
void RedrawFrom(System& s, int first) {
  for (int row = 1; row <= kRows; ++row) {
    const int qso = first + row - 1;
    if (qso >= 1 && qso <= s.log.LastSlot())
      DrawLogLine(s, static_cast<uint16_t>(qso), row);
    else
      BlankRow(s, row);
  }
}

// Moving off a logged QSO without committing it drops what was typed into
// it: the row shows again what the log holds.
void LeaveQso(System& s) {
  if (DropUncommitted(s, s.log.current_qso)) DrawLogLine(s, s.log.current_qso, s.entry.log_row);
}

}  // namespace

void DrawLogLine(System& s, uint16_t n, int row) {
  const QsoRecord& qso = s.log[n];
  const std::string points = std::to_string(qso.points);
  BlankAndWrite(s, entry_col::kNr, row, entry_width::kNr, qso.nr.view());
  BlankAndWrite(s, entry_col::kTime, row, entry_width::kTime, qso.time.view());
  BlankAndWrite(s, entry_col::kCall, row, entry_width::kCall, qso.call.view());
  BlankAndWrite(s, entry_col::kRstSent, row, entry_width::kRst, qso.rst_sent.view());
  BlankAndWrite(s, entry_col::kMsgSent, row, entry_width::kMsg, qso.msg_sent.view());
  BlankAndWrite(s, entry_col::kRstRcvd, row, entry_width::kRst, qso.rst_rcvd.view());
  BlankAndWrite(s, entry_col::kMsgRcvd, row, entry_width::kMsg, qso.msg_rcvd.view());
  s.console.WriteFrom(entry_col::kPoints, row, points);
  BlankAndWrite(s, entry_col::kMult, row, entry_width::kMult, qso.mult.view());
  s.console.WriteFrom(entry_col::kBand, row, BandName(qso.band));
  s.console.WriteFrom(entry_col::kPoints, row, points);
  s.console.WriteFrom(entry_col::kPart, row, "(" + std::to_string(qso.part) + ")");
}

void RedrawLogWindowTop(System& s) { RedrawFrom(s, s.log.current_qso); }

void RedrawLogWindowBottom(System& s) { RedrawFrom(s, s.log.current_qso - (kRows - 1)); }

void StepToPreviousQso(System& s) {
  LeaveQso(s);
  s.log.current_qso -= 1;
  if (s.entry.log_row > 1)
    s.entry.log_row -= 1;
  else
    RedrawLogWindowTop(s);
}

void StepToNextQso(System& s) {
  LeaveQso(s);
  s.log.current_qso += 1;
  if (s.entry.log_row < kRows)
    s.entry.log_row += 1;
  else
    RedrawLogWindowBottom(s);
}

void PageUp(System& s) {
  s.popups.HideCursor();
  for (int i = 0; i < kRows && s.log.current_qso > 1; ++i) StepToPreviousQso(s);
  ShowEditCursor(s);
}

void PageDown(System& s) {
  s.popups.HideCursor();
  for (int i = 0; i < kRows && s.log.current_qso < s.log.next_qso; ++i) StepToNextQso(s);
  ShowEditCursor(s);
}

// The runs stop at the first key the operator presses; that key only
// stops the run and is thrown away.
void RunToFirstQso(System& s) {
  s.popups.HideCursor();
  do {
    StepToPreviousQso(s);
  } while (s.log.current_qso > 1 && !s.console.KeyPressed());
  s.popups.FlushKeys();
  ShowEditCursor(s);
}

void RunToNewestQso(System& s) {
  s.popups.HideCursor();
  do {
    StepToNextQso(s);
  } while (s.log.current_qso < s.log.next_qso && !s.console.KeyPressed());
  s.popups.FlushKeys();
  ShowEditCursor(s);
}

// Both need a log that fills the window's six rows above the entry line.
bool ToBeginningOfLog(System& s) {
  if (s.log.next_qso < 7) return false;
  LeaveQso(s);
  s.log.current_qso = 1;
  s.entry.log_row = 1;
  RedrawLogWindowTop(s);
  s.console.GoTo(entry_col::kCall, 1);
  return true;
}

bool ToEndOfLog(System& s) {
  if (s.log.next_qso < 7) return false;
  LeaveQso(s);
  s.log.current_qso = s.log.next_qso;
  s.entry.log_row = kRows;
  RedrawLogWindowBottom(s);
  s.console.GoTo(entry_col::kCall, kRows);
  return true;
}

void BackToNewQso(System& s) {
  LeaveQso(s);
  s.log.current_qso = s.log.next_qso;
  if (s.log.next_qso < kRows) {
    // A log shorter than the window has each QSO on the row of its number.
    s.entry.log_row = static_cast<uint8_t>(s.log.next_qso);
  } else {
    s.entry.log_row = kRows;
    RedrawLogWindowBottom(s);
  }
  s.console.GoTo(entry_col::kCall, s.entry.log_row);
}

// The QSO number typed as a line is typed at the DOS prompt, or nullopt:
// Esc, and Alt-X, close the popup as they close every other one, and a
// line that holds no 16-bit number is none either.
std::optional<uint16_t> ReadQsoNumber(Console& con) {
  constexpr size_t kBuffer = 127;
  std::string line;
  for (;;) {
    const uint8_t ch = con.ReadKey();
    if (ch == 0) {
      if (con.ReadKey() == scan::kAltX) return std::nullopt;
      continue;
    }
    if (ch == kEnter) break;
    if (ch == kEsc) return std::nullopt;
    if (ch == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        con.Write("\b \b");
      }
      continue;
    }
    if (ch < 32 || line.size() >= kBuffer) continue;
    line.push_back(static_cast<char>(ch));
    con.WriteChar(ch);
  }
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const std::string_view digits =
      std::string_view(line).substr(first, line.find_last_not_of(' ') + 1 - first);
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

void JumpToQso(System& s) {
  s.popups.OpenPopup(23, 22, 41, 24, " JUMP TO ", 0x0B, 0x0C);
  s.console.ClearWindow();
  s.console.TextColor(15);
  s.console.GoTo(3, 1);
  s.console.Write("QSO Nr : ");
  const std::optional<uint16_t> n = ReadQsoNumber(s.console);
  s.popups.ClosePopup();
  // Only a logged QSO can be jumped to; anything else is refused quietly.
  if (!n || *n < 1 || *n >= s.log.next_qso) return;
  LeaveQso(s);
  s.log.current_qso = *n;
  s.entry.log_row = 1;
  RedrawLogWindowTop(s);
  s.console.GoTo(entry_col::kCall, 1);
}

void ShowMatchingCalls(System& s, std::string_view text) {
  const int cursor_column = s.pc.CursorColumn(), cursor_row = s.pc.CursorRow();
  s.console.TextBackground(1);
  screen_map::UseCheckArea(s.console);
  s.console.ClearWindow();
  s.console.TextColor(15);
  int column = 3, row = 1;
  if (!text.empty()) {
    for (uint16_t j = 1; j < s.log.next_qso && column <= 46; ++j) {
      if (j == s.log.current_qso) continue;
      const std::string_view call = s.log[j].call.view();
      if (!call.starts_with(text)) continue;
      s.console.WriteFrom(column, row, call);
      if (++row == 8) {
        column += 14;
        row = 1;
      }
    }
    ListHistoryCalls(s, text, column, row);
  }
  s.console.TextColor(15);
  screen_map::UseLogWindow(s.console);
  s.pc.SetCursorPosition(cursor_column, cursor_row);
}

void ShowLogTail(System& s) {
  const int k = s.log.next_qso - 1;
  s.entry.log_row = 1;
  int row = 1;
  const int first = k <= 6 ? 1 : k - 6;
  for (int i = first; i <= k + 1; ++i) {
    DrawLogLine(s, static_cast<uint16_t>(i), row);
    if (row <= 6) {
      ++row;
      ++s.entry.log_row;
    } else {
      // The line end on the bottom row scrolls the window up one row.
      s.console.WriteLine();
    }
  }
  s.entry.log_row -= 1;
  s.log.current_qso = s.log.next_qso;
}

void WipeQso(System& s, uint16_t n) {
  if (n == 0 || n > s.log.next_qso) return;
  QsoRecord& qso = s.log[n];
  if (n == s.log.next_qso) {
    // Not logged yet: only the entry line forgets it.
    qso.date.clear();
    qso.msg_rcvd.clear();
    qso.mult.clear();
    qso.points = 0;
    qso.call = s.entry.fix_la ? "SP" : "";
    s.console.WriteFrom(entry_col::kMsgRcvd, s.entry.log_row, "   ");
    return;
  }
  // A correction typed into the QSO before it was wiped is not logged.
  DropUncommitted(s, n);
  qso.nr = kWipedNr;
  qso.points = 0;
  qso.mult.clear();
  s.console.WriteFrom(entry_col::kNr, s.entry.log_row, qso.nr.view());
  s.console.WriteFrom(entry_col::kPoints, s.entry.log_row, std::to_string(qso.points));
  // The mark's one column is blanked, so a wiped multiplier does not go on
  // showing its letter.
  s.console.WriteFrom(entry_col::kMult, s.entry.log_row, " ");
  Rescore(s, s.log.current_qso, s.entry.dupe_flag, s.entry.log_row);
  WriteQsoRecord(s, n);
  // A wiped multiplier passes its county to a later QSO: its row shows it.
  for (const uint16_t moved : CommitRecount(s)) {
    const int row = s.entry.log_row - (s.log.current_qso - moved);
    if (moved != n && row >= 1 && row <= kRows) DrawLogLine(s, moved, row);
  }
  DrawScorePanel(s);
}

}  // namespace varno
