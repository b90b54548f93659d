// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace varno {

// Draws text in a window of the 80x25 screen and reads keys, all through Pc. The window is kept in
// absolute positions from 1, callers give positions from 1 relative to it, and Pc holds the one
// cursor in absolute positions from 0, so the methods keep converting between the three. Write
// sends each character through WriteChar, which wraps and scrolls, while the frame, string and
// copy methods put cells directly and leave the cursor alone. A popup saves the window before
// framing it and restores it at the end.
Console::Console(Pc& pc, std::vector<std::string> args) : pc_(pc), args_(std::move(args)) {
  normal_attribute_ = 0x07;
  attribute_ = normal_attribute_;
}

// --- Window and cursor ------------------------------------------------------

void Console::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > Pc::kColumns || bottom > Pc::kRows || left > right || top > bottom)
    return;
  window_ = {left, top, right, bottom};
  GoTo(1, 1);
}

void Console::GoTo(int column, int row) {
  if (column < 1 || row < 1 || column > window_.Width() || row > window_.Height()) return;
  // Two positions from 1 become one from 0: column 1 in a window with left 10 is cell 9.
  pc_.SetCursorPosition(window_.left + column - 2, window_.top + row - 2);
}

int Console::WhereX() const { return pc_.CursorColumn() + 2 - window_.left; }
int Console::WhereY() const { return pc_.CursorRow() + 2 - window_.top; }

void Console::ClearWindow() {
  for (int row = window_.top; row <= window_.bottom; ++row)
    for (int column = window_.left; column <= window_.right; ++column)
      pc_.PutCell(column - 1, row - 1, ' ', attribute_);
  GoTo(1, 1);
}

void Console::ClearToEndOfLine() {
  const int row = pc_.CursorRow();
  for (int column = pc_.CursorColumn(); column < window_.right; ++column)
    pc_.PutCell(column, row, ' ', attribute_);
}

// --- Attribute --------------------------------------------------------------

void Console::TextColor(int colour) {
  // Keeps the background and sets blink for a colour above 15: on attribute 0x1F, 12 gives 0x1C
  // and 28 gives 0x9C.
  attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | (colour & 0x0F) | (colour & 0xF0 ? 0x80 : 0));
}

void Console::TextBackground(int colour) {
  // 0x8F keeps blink and foreground: background 2 turns 0x1C into 0x2C.
  attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void Console::NormalAttribute() { attribute_ = normal_attribute_; }

// --- Writing ----------------------------------------------------------------

void Console::ScrollUp() {
  // Goes from the top down, so each row is read before it is overwritten.
  for (int row = window_.top; row < window_.bottom; ++row)
    for (int column = window_.left; column <= window_.right; ++column)
      pc_.PutCell(column - 1, row - 1, pc_.CharAt(column - 1, row), pc_.AttrAt(column - 1, row));
  for (int column = window_.left; column <= window_.right; ++column)
    pc_.PutCell(column - 1, window_.bottom - 1, ' ', attribute_);
}

void Console::AdvanceLine() {
  int row = pc_.CursorRow() + 1;  // 0-based absolute
  if (row > window_.bottom - 1) {
    ScrollUp();
    row = window_.bottom - 1;
  }
  // A line feed keeps the column, which is why WriteLine sends CR before it.
  pc_.SetCursorPosition(pc_.CursorColumn(), row);
}

void Console::WriteChar(uint8_t ch) {
  int column = pc_.CursorColumn();
  switch (ch) {
    case 7:  // BEL: the PC beeps; a contest operator does not want that
      return;
    case 8:
      // Only moves, and stops at the left edge; erasing takes a space written over the character.
      if (column > window_.left - 1) pc_.SetCursorPosition(column - 1, pc_.CursorRow());
      return;
    case 10:
      AdvanceLine();
      return;
    case 13:
      pc_.SetCursorPosition(window_.left - 1, pc_.CursorRow());
      return;
    default:
      break;
  }
  pc_.PutCell(column, pc_.CursorRow(), ch, attribute_);
  ++column;
  // Wraps as soon as the last column is filled, so a character in the bottom right cell scrolls
  // the window at once.
  if (column > window_.right - 1) {
    pc_.SetCursorPosition(window_.left - 1, pc_.CursorRow());
    AdvanceLine();
  } else {
    pc_.SetCursorPosition(column, pc_.CursorRow());
  }
}

void Console::Write(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void Console::WriteFrom(int column, int row, std::string_view text) {
  // When the position is outside the window the cursor stays, and the text goes where it was.
  GoTo(column, row);
  Write(text);
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  WriteChar(13);
  WriteChar(10);
}

std::string Console::NumberText(int64_t value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

std::string Console::FixedText(double value, int width, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%*.*f", std::clamp(width, 0, 40), std::clamp(decimals, 0, 20), value);
  return buffer;
}

void Console::WriteNumber(int64_t value, int width) { Write(NumberText(value, width)); }

void Console::WriteFixed(double value, int width, int decimals) { Write(FixedText(value, width, decimals)); }

// --- Input ------------------------------------------------------------------

uint8_t Console::ReadKey() {
  // An extended key comes out in two calls: 0x3B00 gives 0 and leaves 0x3B for the next one,
  // before any new key is read.
  if (pending_scan_) {
    const uint8_t scan = pending_scan_;
    pending_scan_ = 0;
    return scan;
  }
  const KeyCode key = pc_.ReadKey();
  if (key >= 256) {
    pending_scan_ = static_cast<uint8_t>(key >> 8);
    return 0;
  }
  return static_cast<uint8_t>(key);
}

// The kept scan code counts as a waiting key, or a caller that polls first would miss the second
// half.
bool Console::KeyPressed() { return pending_scan_ != 0 || pc_.KeyWaiting(); }

void Console::Delay(uint32_t ms) { pc_.Sleep(ms); }

std::string Console::ReadLine(size_t max_length) {
  // Like DOS line input: up to 127 characters are taken, the caller's
  // variable keeps its own length of them.
  constexpr size_t kBuffer = 127;
  std::string line;
  for (;;) {
    const uint8_t ch = ReadKey();
    if (ch == 0) {
      ReadKey();  // an extended key has no place in a line
      continue;
    }
    if (ch == 13) break;
    if (ch == 8) {
      if (!line.empty()) {
        line.pop_back();
        Write("\b \b");
      }
      continue;
    }
    if (ch == 27) {
      while (!line.empty()) {
        line.pop_back();
        Write("\b \b");
      }
      continue;
    }
    // What is refused here is not echoed either, so the screen and the line stay in step.
    if (ch < 32 || line.size() >= kBuffer) continue;
    line.push_back(static_cast<char>(ch));
    WriteChar(ch);
  }
  WriteChar(13);
  WriteChar(10);
  if (line.size() > max_length) line.resize(max_length);
  return line;
}

std::optional<int64_t> Console::ReadNumber() {
  const std::string line = ReadLine();
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  size_t end = line.size();
  while (end > i && line[end - 1] == ' ') --end;
  if (i == end) return std::nullopt;
  bool negative = false;
  // Takes one sign, and only digits after it: " -42 " gives -42, while "-" alone, "4 2" and "4.5"
  // give nullopt.
  if (line[i] == '+' || line[i] == '-') negative = line[i++] == '-';
  if (i == end) return std::nullopt;
  int64_t value = 0;
  for (; i < end; ++i) {
    if (line[i] < '0' || line[i] > '9') return std::nullopt;
    value = value * 10 + (line[i] - '0');
    // Checked at each digit, so value cannot overflow. The sign is applied later, so the range is
    // -2147483647 to 2147483647.
    if (value > 2'147'483'647) return std::nullopt;
  }
  return negative ? -value : value;
}

// --- Speaker ----------------------------------------------------------------

void Console::ToneOn(uint32_t hz) { pc_.ToneOn(hz); }
void Console::ToneOff() { pc_.ToneOff(); }

// --- Window primitives ------------------------------------------------------

WindowState Console::SaveWindow() const { return {window_, WhereX(), WhereY(), attribute_}; }

// Sets the fields directly, because SetWindow would home the cursor. The window goes first: the
// saved position is relative to it.
void Console::RestoreWindow(const WindowState& state) {
  window_ = state.window;
  pc_.SetCursorPosition(window_.left + state.column - 2, window_.top + state.row - 2);
  attribute_ = state.attribute;
}

void Console::FrameWindow(std::string_view title, uint8_t title_attr, uint8_t frame_attr,
                          const std::array<uint8_t, 8>& frame) {
  const WindowRect w = window_;
  const int width = w.Width();
  for (int column = w.left + 1; column < w.right; ++column) {
    pc_.PutCell(column - 1, w.top - 1, frame[1], frame_attr);
    pc_.PutCell(column - 1, w.bottom - 1, frame[6], frame_attr);
  }
  for (int row = w.top + 1; row < w.bottom; ++row) {
    pc_.PutCell(w.left - 1, row - 1, frame[3], frame_attr);
    pc_.PutCell(w.right - 1, row - 1, frame[4], frame_attr);
  }
  pc_.PutCell(w.left - 1, w.top - 1, frame[0], frame_attr);
  pc_.PutCell(w.right - 1, w.top - 1, frame[2], frame_attr);
  pc_.PutCell(w.left - 1, w.bottom - 1, frame[5], frame_attr);
  pc_.PutCell(w.right - 1, w.bottom - 1, frame[7], frame_attr);
  std::string_view shown = title.substr(0, std::min<size_t>(title.size(), 63));
  if (static_cast<int>(shown.size()) > width - 2)
    shown = shown.substr(0, static_cast<size_t>(std::max(width - 2, 0)));
  // Counts from 1 in the full width: a title of 5 in a width of 20 starts at column 8.
  const int start = (width - static_cast<int>(shown.size())) / 2 + 1;
  for (size_t i = 0; i < shown.size(); ++i)
    pc_.PutCell(w.left - 1 + start - 1 + static_cast<int>(i), w.top - 1, static_cast<uint8_t>(shown[i]),
                title_attr);
  // A window with no room inside keeps its size. The cursor is not moved and may stand on the
  // frame, so the caller places it before writing.
  if (width > 2 && w.Height() > 2) window_ = {w.left + 1, w.top + 1, w.right - 1, w.bottom - 1};
}

// Grows without asking whether FrameWindow shrank the window, so call it only after one that did.
// The frame's cells stay on the screen.
void Console::UnframeWindow() {
  window_ = {std::max(window_.left - 1, 1), std::max(window_.top - 1, 1),
             std::min(window_.right + 1, Pc::kColumns), std::min(window_.bottom + 1, Pc::kRows)};
}

void Console::WriteStringAt(int column, int row, std::string_view text, uint8_t attr) {
  if (row < 1 || row > window_.Height()) return;
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    // Text that starts left of the window loses its head: "abcd" at column -1 shows "cd" from
    // column 1.
    if (c < 1) continue;
    if (c > window_.Width()) break;
    pc_.PutCell(window_.left + c - 2, window_.top + row - 2, static_cast<uint8_t>(text[i]), attr);
  }
}

void Console::WriteRunAt(int column, int row, uint8_t ch, int count, uint8_t attr) {
  // A negative count would turn into a huge size_t.
  if (count > 0)
    WriteStringAt(column, row, std::string(static_cast<size_t>(count), static_cast<char>(ch)), attr);
}

size_t Console::WindowSizeBytes() const { return 2u * window_.Width() * window_.Height(); }

// The window's shape is not stored, so CopyWindowIn needs a window of the same width and height to
// put the cells back in place.
std::vector<uint8_t> Console::CopyWindowOut() const {
  std::vector<uint8_t> cells;
  cells.reserve(WindowSizeBytes());
  for (int row = window_.top; row <= window_.bottom; ++row)
    for (int column = window_.left; column <= window_.right; ++column) {
      cells.push_back(pc_.CharAt(column - 1, row - 1));
      cells.push_back(pc_.AttrAt(column - 1, row - 1));
    }
  return cells;
}

void Console::CopyWindowIn(const std::vector<uint8_t>& cells) {
  size_t i = 0;
  for (int row = window_.top; row <= window_.bottom; ++row)
    for (int column = window_.left; column <= window_.right; ++column, i += 2) {
      // Too few cells leave the rest of the window as it is.
      if (i + 1 >= cells.size()) return;
      pc_.PutCell(column - 1, row - 1, cells[i], cells[i + 1]);
    }
}

// --- Command line -----------------------------------------------------------

std::string Console::ParamStr(int n) const {
  if (n < 1 || n > ParamCount()) return {};
  return args_[static_cast<size_t>(n - 1)];
}

}  // namespace varno
