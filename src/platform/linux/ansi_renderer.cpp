// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ansi_renderer.h"

#include <cstring>

#include "platform/linux/cp865.h"

namespace varno {

namespace {

constexpr int kColumns = ScreenFrame::kColumns;
constexpr int kRows = ScreenFrame::kRows;

// The PC numbers its colours blue-green-red from bit 0, ANSI red-green-blue.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += digits[--len];
}

int ForegroundSgr(int attr) {
  const int fg = attr & 0x0F;
  return fg < 8 ? 30 + kAnsiColour[fg] : 90 + kAnsiColour[fg - 8];
}
int BackgroundSgr(int attr) { return 40 + kAnsiColour[(attr >> 4) & 7]; }

// CSI row;column H, with the defaults of 1 left out.
std::string AbsoluteMove(int row, int column) {
  std::string s = "\x1b[";
  if (row > 0 || column > 0) AppendNumber(s, row + 1);
  if (column > 0) {
    s += ';';
    AppendNumber(s, column + 1);
  }
  s += 'H';
  return s;
}

// CSI n C (right) or CSI n D (left) within the row.
std::string RelativeMove(int by) {
  std::string s = "\x1b[";
  const int n = by < 0 ? -by : by;
  if (n != 1) AppendNumber(s, n);
  s += by < 0 ? 'D' : 'C';
  return s;
}

}  // namespace

void AnsiRenderer::SetPen(std::string& out, int attr) {
  if (attr == pen_) return;
  out += "\x1b[";
  bool first = true;
  auto add = [&](int code) {
    if (!first) out += ';';
    AppendNumber(out, code);
    first = false;
  };
  if (pen_ < 0) {
    // The default pen after SGR 0: colours unknown to us, blink off.
    if (attr & 0x80) add(5);
    add(ForegroundSgr(attr));
    add(BackgroundSgr(attr));
  } else {
    if ((attr ^ pen_) & 0x80) add(attr & 0x80 ? 5 : 25);
    if ((attr ^ pen_) & 0x0F) add(ForegroundSgr(attr));
    if ((attr ^ pen_) & 0x70) add(BackgroundSgr(attr));
  }
  out += 'm';
  pen_ = attr;
}

void AnsiRenderer::MoveTo(std::string& out, int row, int column) {
  if (row_ == row && column_ == column) return;
  std::string best = AbsoluteMove(row, column);
  if (row_ == row && column_ >= 0) {
    std::string relative = RelativeMove(column - column_);
    if (relative.size() < best.size()) best = std::move(relative);
    // Cells between that the terminal already shows in the current pen can
    // simply be written again: one or two bytes each against a move's four
    // to eight.
    if (column > column_ && column - column_ < static_cast<int>(best.size())) {
      std::string again;
      for (int c = column_; c < column; ++c) {
        const size_t at = (static_cast<size_t>(row) * kColumns + c) * 2;
        if (shown_.cells[at + 1] != pen_) {
          again.clear();
          break;
        }
        again += glyphs_[shown_.cells[at]].view();
      }
      if (!again.empty() && again.size() <= best.size()) best = std::move(again);
    }
  }
  out += best;
  row_ = row;
  column_ = column;
}

void AnsiRenderer::PutCell(std::string& out, int row, int column, uint8_t ch, uint8_t attr) {
  MoveTo(out, row, column);
  SetPen(out, attr);
  out += glyphs_[ch].view();
  // After the last column the terminal's cursor is either one further (a
  // wider terminal) or waiting to wrap (an 80-column one): treat as unknown.
  if (++column_ >= kColumns) row_ = column_ = -1;
}

std::string AnsiRenderer::Render(const ScreenFrame& next) {
  std::string out;
  const bool full = !valid_;
  if (full) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    pen_ = -1;
    row_ = column_ = 0;
    cursor_visible_ = cursor_style_ = -1;
  }

  for (int row = 0; row < kRows; ++row) {
    const size_t row_at = static_cast<size_t>(row) * kColumns * 2;
    if (!full && std::memcmp(&next.cells[row_at], &shown_.cells[row_at], kColumns * 2) == 0) continue;
    for (int column = 0; column < kColumns; ++column) {
      const size_t at = row_at + static_cast<size_t>(column) * 2;
      const uint8_t ch = next.cells[at];
      const uint8_t attr = next.cells[at + 1];
      if (!full && ch == shown_.cells[at] && attr == shown_.cells[at + 1]) continue;
      PutCell(out, row, column, ch, attr);
      shown_.cells[at] = ch;
      shown_.cells[at + 1] = attr;
    }
  }

  // The cursor: scan-line start with bit 5 set hides it; a tall shape (the
  // insert mode's full block) is a block, a short one (overwrite's two
  // lines at the bottom) an underline.
  // A cursor placed off the screen is not seen either.
  const bool visible =
      (next.cursor_start & 0x20) == 0 && next.cursor_column < kColumns && next.cursor_row < kRows;
  if (visible) {
    const int height = (next.cursor_end & 0x1F) - (next.cursor_start & 0x1F);
    const int style = height >= 4 ? 2 : 4;
    MoveTo(out, next.cursor_row, next.cursor_column);
    if (style != cursor_style_) {
      out += style == 2 ? "\x1b[2 q" : "\x1b[4 q";
      cursor_style_ = style;
    }
  }
  if (static_cast<int>(visible) != cursor_visible_) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = visible;
  }

  shown_.cursor_column = next.cursor_column;
  shown_.cursor_row = next.cursor_row;
  shown_.cursor_start = next.cursor_start;
  shown_.cursor_end = next.cursor_end;
  valid_ = true;
  return out;
}

}  // namespace varno
