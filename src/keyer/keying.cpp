// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/keying.h"

#include <utility>
#include <vector>

#include "keyer/keyer_desk.h"
#include "keyer/keyer_state.h"
#include "keyer/tick/keying_lines.h"
#include "screen/console.h"
#include "screen/screen_map.h"

namespace varno {

namespace {

// The rows of the check area the keying fault takes: the bottom one, and
// the one above when the text needs two.
constexpr int kFaultRows = 2;
int FirstFaultRow() { return screen_map::kCheckArea.bottom - screen_map::kCheckArea.top + 2 - kFaultRows; }

void ClearFaultRows(KeyerDesk& s) {
  const ScopedWindow kept(s.console);
  screen_map::UseRect(s.console, screen_map::kCheckArea);
  const int width = screen_map::kCheckArea.right - screen_map::kCheckArea.left + 1;
  for (int r = 0; r < kFaultRows; ++r) s.console.WriteRunAt(1, FirstFaultRow() + r, ' ', width, 0x07);
}

// Takes the device behind the register before the set writes to it; the
// lines come up as the register holds them. A device taken again ends the
// fault shown for it. True when the device taken times its own elements
// from the character tap: the engine then keys no line for it.
bool SelectDevice(KeyerDesk& s, uint16_t port) {
  const std::string why = s.pc.SelectLineDevice(port);
  s.keyer.line_selected = true;
  if (!why.empty()) {
    s.keyer.line_fault = why;
    return false;
  }
  if (!s.keyer.line_fault_held.empty()) {
    s.keyer.line_fault_held.clear();
    s.keyer.line_fault.clear();
    ClearFaultRows(s);
    MarkKeyingPort(s, true);
  }
  return s.pc.LineDeviceTakesText(port);
}

// "PADDLE" after the port's name in the status panel, or blanks.
constexpr screen_map::PanelPlace kPanelPaddle{screen_map::kPanelPort.column + kPortNameLength + 1,
                                              screen_map::kPanelPort.row};

void ShowPaddle(KeyerDesk& s, bool shown) {
  s.keyer.paddle_shown = shown;
  screen_map::WritePanelValue(s.console, kPanelPaddle, shown ? "PADDLE" : "      ");
}

void WriteFaultLine(KeyerDesk& s, std::string_view fault) {
  const std::string line = " CW keying off - " + std::string(fault) + " ";
  WriteFaultRows(s, FirstFaultRow(), kFaultRows, line);
}

}  // namespace

void WriteFaultRows(KeyerDesk& s, int first_row, int rows, std::string_view text) {
  Console& console = s.console;
  const ScopedWindow kept(console);
  screen_map::UseRect(console, screen_map::kCheckArea);
  console.TextBackground(4);
  console.TextColor(15);
  const size_t width = static_cast<size_t>(screen_map::kCheckArea.right - screen_map::kCheckArea.left + 1);
  // A text that fits takes the last row only; a longer one is broken at a
  // blank, so the reason is read whole, and the last row takes the rest.
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (static_cast<int>(lines.size()) < rows - 1 && rest.size() > width) {
    size_t cut = rest.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    lines.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut);  // the blank it was broken at leads the next row
  }
  lines.emplace_back(rest);
  int row = first_row + rows - static_cast<int>(lines.size());
  for (std::string& line : lines) {
    line.resize(width, ' ');
    console.WriteStringAt(1, row++, line, console.Attribute());
  }
}

void StopSending(KeyerDesk& s) {
  KeyerGuard guard(s);
  StopSendingLocked(s.keyer, s.pc);
}

void BindSerialKeying(KeyerDesk& s, uint16_t port) {
  const bool dry_run = SelectDevice(s, port);
  KeyerGuard guard(s);
  BindSerialLocked(s.keyer, port, dry_run);
}

void BindParallelKeying(KeyerDesk& s, uint16_t port) {
  const bool dry_run = SelectDevice(s, port);
  KeyerGuard guard(s);
  BindParallelLocked(s.keyer, s.pc, port, dry_run);
}

void DropDtrOut2(KeyerDesk& s) {
  KeyerGuard guard(s);
  DropDtrOut2Locked(s.keyer, s.pc);
}

void DropDtrRts(KeyerDesk& s) {
  KeyerGuard guard(s);
  DropDtrRtsLocked(s.keyer, s.pc);
}

bool ShowLineFault(KeyerDesk& s) {
  std::string fault = s.pc.TakeLineFault();
  if (!fault.empty()) {
    // The device is gone: what was queued would be timed for nothing, and
    // a CQ loop would call into nothing.
    StopSending(s);
  } else {
    fault = std::exchange(s.keyer.line_fault, std::string());
  }
  if (fault.empty()) return false;
  s.keyer.line_fault_held = fault;
  ClearFaultRows(s);  // a shorter fault leaves nothing of a longer one before it
  WriteFaultLine(s, fault);
  MarkKeyingPort(s, false);
  return true;
}

void RedrawLineFault(KeyerDesk& s) {
  if (s.keyer.line_fault_held.empty()) return;
  WriteFaultLine(s, s.keyer.line_fault_held);
  MarkKeyingPort(s, false);
}

bool TakePaddleBreakIn(KeyerDesk& s) {
  if (!s.pc.TakePaddleBreakIn()) return false;
  StopSending(s);
  ShowPaddle(s, true);
  return true;
}

void ShowPaddleUntilSent(KeyerDesk& s) {
  if (s.keyer.paddle_shown && CwQueued(s)) ShowPaddle(s, false);
}

bool ShowDeviceFault(KeyerDesk& s) {
  const std::string fault = s.pc.TakeDeviceFault();
  if (fault.empty()) return false;
  // Above the radio's row and the keying fault's two.
  WriteFaultRows(s, screen_map::kCheckArea.bottom - screen_map::kCheckArea.top - 3, 2, " " + fault + " ");
  return true;
}

void MarkKeyingPort(KeyerDesk& s, bool open) {
  // The cells as they stand: whatever name the panel shows keeps its text.
  const screen_map::PanelPlace place = screen_map::kPanelPort;
  const int column = screen_map::kStatusPanel.left + place.column - 2;  // 0-based screen column
  const int row = screen_map::kStatusPanel.top + place.row - 2;
  const uint8_t attr = open ? kPortOpen : kPortNotOpen;
  for (int i = 0; i < kPortNameLength; ++i) s.pc.PutCell(column + i, row, s.pc.CharAt(column + i, row), attr);
}

}  // namespace varno
