// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ansi_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/linux/cp865.h"

namespace varno {
namespace {

// Shows control bytes so a failing comparison can be read.
std::string Visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // Escape has to be tested before the other control bytes, being below 20h itself; it would
    // come out as "^[" otherwise. Bytes from 80h up pass unchanged, so UTF-8 text stays readable.
    if (c == 0x1B)
      out += "\\e";
    else if (c < 0x20)
      out += "^" + std::string(1, static_cast<char>(c + 0x40));
    else
      out += static_cast<char>(c);
  }
  return out;
}

ScreenFrame BlankFrame(uint8_t attr = 0x07) {
  ScreenFrame frame;
  for (size_t i = 0; i < frame.cells.size(); i += 2) {
    frame.cells[i] = ' ';
    frame.cells[i + 1] = attr;
  }
  return frame;
}

void SetCell(ScreenFrame& frame, int column, int row, uint8_t ch, uint8_t attr) {
  // Columns and rows count from 0 here but from 1 in the terminal's moves: column 10, row 5 is
  // byte (5 * 80 + 10) * 2 = 820, and the renderer addresses it as "6;11".
  const size_t at = (static_cast<size_t>(row) * ScreenFrame::kColumns + column) * 2;
  frame.cells[at] = ch;
  frame.cells[at + 1] = attr;
}

// Just enough of an xterm to replay the renderer's bytes: cursor moves,
// clearing, SGR colours and blink, printing with the deferred wrap of the
// last column, cursor shape and visibility.
class FakeTerminal {
 public:
  struct Cell {
    char32_t glyph = U' ';
    // The default matches no PC attribute, since Expected gives real colour codes for both. A cell
    // the renderer never painted therefore counts as a difference even when it looks blank.
    int fg = -1, bg = -1;  // SGR codes; -1 is the terminal's default
    bool blink = false;
    bool operator==(const Cell&) const = default;
  };

  FakeTerminal(int rows, int columns) : rows_(rows), columns_(columns), cells_(rows * columns) {}

  // No state is kept for a half-received sequence, so each call needs whole sequences and whole
  // characters, as one Render returns them. A sequence without its final byte reaches Csi with a
  // zero byte and fails the test there.
  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        Csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
        continue;
      }
      int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      // The lead byte of a UTF-8 character keeps 5, 4 or 3 bits for a length of 2, 3 or 4, and
      // each following byte adds 6. C3h 98h gives 3, then 3 * 64 + 18h = D8h, the letter Ø.
      char32_t glyph = length == 1 ? c : c & (0x3F >> (length - 1));
      for (int k = 1; k < length; ++k) glyph = glyph << 6 | (bytes[i + k] & 0x3F);
      Print(glyph);
      i += length;
    }
  }

  const Cell& At(int row, int column) const { return cells_[row * columns_ + column]; }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_style() const { return cursor_style_; }

 private:
  void Print(char32_t glyph) {
    // A character in the last column leaves the cursor on it, and the step to the next row waits
    // for the next character. Filling the bottom right cell is thus allowed; one more character
    // without a move fails the row check below.
    if (wrap_pending_) {
      column_ = 0;
      ++row_;
      wrap_pending_ = false;
    }
    ASSERT_LT(row_, rows_) << "printed below the last row";
    cells_[row_ * columns_ + column_] = Cell{glyph, pen_.fg, pen_.bg, pen_.blink};
    if (column_ + 1 == columns_)
      wrap_pending_ = true;
    else
      ++column_;
  }

  void Csi(const std::string& params, char final) {
    std::vector<int> n;
    std::string digits;
    const bool private_mode = !params.empty() && params[0] == '?';
    // Characters other than digits and semicolons are passed over, which is how the blank in the
    // cursor shape sequence "4 q" gets by.
    for (char c : params.substr(private_mode ? 1 : 0)) {
      if (c == ';') {
        n.push_back(digits.empty() ? 0 : std::stoi(digits));
        digits.clear();
      } else if (c >= '0' && c <= '9') {
        digits += c;
      }
    }
    // The last number has no semicolon after it and is stored here. The list is never empty, then,
    // and the cases below may read its first entry: "\e[H" gives a single 0.
    n.push_back(digits.empty() ? 0 : std::stoi(digits));
    // A missing number and a 0 both mean the fallback, so "\e[H" goes to the top left and "\e[2H"
    // to the first column of the second row.
    auto arg = [&](size_t k, int fallback) { return k < n.size() && n[k] > 0 ? n[k] : fallback; };
    // Colours, cursor shape and visibility leave a waiting wrap in place; moves and clearing
    // cancel it. A renderer that counted on the wrap after a move would print in the wrong cell.
    wrap_pending_ = wrap_pending_ && (final == 'm' || final == 'q' || final == 'h' || final == 'l');
    switch (final) {
      case 'H':
        row_ = arg(0, 1) - 1;
        column_ = arg(1, 1) - 1;
        break;
      case 'C':
        column_ = std::min(columns_ - 1, column_ + arg(0, 1));
        break;
      case 'D':
        column_ = std::max(0, column_ - arg(0, 1));
        break;
      case 'J':
        ASSERT_EQ(n[0], 2);
        // Clearing fills with the colours of the pen and leaves the cursor where it is. After
        // "\e[0m" the cells take the default colours, which no frame matches, so the whole first
        // frame has to be painted.
        for (Cell& cell : cells_) cell = Cell{U' ', pen_.fg, pen_.bg, false};
        break;
      case 'm':
        // The codes of one sequence work in order on the same pen, which keeps what they don't
        // name. A code outside those handled here fails the test instead of being ignored.
        for (int code : n) {
          if (code == 0)
            pen_ = Cell{};
          else if (code == 5)
            pen_.blink = true;
          else if (code == 25)
            pen_.blink = false;
          else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97))
            pen_.fg = code;
          else if (code >= 40 && code <= 47)
            pen_.bg = code;
          else
            ADD_FAILURE() << "SGR " << code;
        }
        break;
      case 'q':
        cursor_style_ = n[0];
        break;
      case 'h':
      case 'l':
        ASSERT_TRUE(private_mode && n[0] == 25) << params << final;
        cursor_visible_ = final == 'h';
        break;
      default:
        ADD_FAILURE() << "CSI " << params << final;
    }
  }

  int rows_, columns_;
  std::vector<Cell> cells_;
  Cell pen_;
  int row_ = 0, column_ = 0;
  bool wrap_pending_ = false;
  bool cursor_visible_ = true;
  int cursor_style_ = 0;
};

// What a PC attribute must look like on the terminal.
FakeTerminal::Cell Expected(uint8_t ch, uint8_t attr) {
  // PC colours have blue in bit 0 and red in bit 2, ANSI the other way round. CEh shows the whole
  // path: foreground 14 is bright 6, giving 93; background 4 gives 41; bit 7 is blink and so is
  // masked out of the background.
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = attr & 0x0F;
  return {kCp865ToUnicode[ch], fg < 8 ? 30 + kAnsi[fg] : 90 + kAnsi[fg - 8], 40 + kAnsi[(attr >> 4) & 7],
          (attr & 0x80) != 0};
}

// Empty when the terminal shows the frame; else the first difference.
std::string Difference(const FakeTerminal& terminal, const ScreenFrame& frame) {
  // Only the PC screen's 25 rows of 80 are compared; on a larger terminal the cells beyond them
  // are not looked at.
  for (int row = 0; row < ScreenFrame::kRows; ++row) {
    for (int column = 0; column < ScreenFrame::kColumns; ++column) {
      const size_t at = (static_cast<size_t>(row) * ScreenFrame::kColumns + column) * 2;
      if (!(terminal.At(row, column) == Expected(frame.cells[at], frame.cells[at + 1])))
        return "cell at column " + std::to_string(column) + " row " + std::to_string(row);
    }
  }
  const bool visible = (frame.cursor_start & 0x20) == 0;
  if (terminal.cursor_visible() != visible) return "cursor visibility";
  if (visible && (terminal.row() != frame.cursor_row || terminal.column() != frame.cursor_column))
    return "cursor position";
  if (visible && terminal.cursor_style() != 4) return "cursor shape";
  return "";
}

TEST(AnsiRenderer, NothingChangedWritesNothing) {
  AnsiRenderer renderer;
  const ScreenFrame frame = BlankFrame();
  renderer.Render(frame);
  EXPECT_EQ(renderer.Render(frame), "");
}

TEST(AnsiRenderer, FirstFrameClearsAndPaintsEveryCell) {
  AnsiRenderer renderer;
  const std::string bytes = renderer.Render(BlankFrame());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // colours are reset before the clearing, and the pen for attribute 07h is set after it.
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[37;40m", 0), 0u) << Visible(bytes.substr(0, 40));
  // 2000 blanks, one move per row after the first, the cursor shape.
  EXPECT_LT(bytes.size(), 2000u + 24 * 6 + 40);
}

TEST(AnsiRenderer, InvalidateRepaintsWhole) {
  AnsiRenderer renderer;
  const ScreenFrame frame = BlankFrame();
  const std::string first = renderer.Render(frame);
  renderer.Invalidate();
  // Equal bytes mean that the remembered colours and cursor shape are forgotten along with the
  // cells.
  EXPECT_EQ(renderer.Render(frame), first);
}

TEST(AnsiRenderer, OneChangedCellIsAMoveAndItsCharacter) {
  AnsiRenderer renderer;
  ScreenFrame frame = BlankFrame();
  renderer.Render(frame);
  SetCell(frame, 10, 5, 'A', 0x07);
  // No colour is sent because the pen is still at 07h from the first frame. The closing "\e[H"
  // takes the cursor back to the frame's own position, top left.
  EXPECT_EQ(Visible(renderer.Render(frame)), Visible("\x1b[6;11HA\x1b[H"));
}

TEST(AnsiRenderer, TypingAtTheCursorCostsOneByte) {
  AnsiRenderer renderer;
  ScreenFrame frame = BlankFrame();
  frame.cursor_column = 20;
  frame.cursor_row = 9;
  renderer.Render(frame);
  SetCell(frame, 20, 9, 'L', 0x07);
  frame.cursor_column = 21;
  // Printing at column 20 leaves the terminal's cursor at 21, just where the frame wants it, so no
  // move is needed before or after.
  EXPECT_EQ(renderer.Render(frame), "L");
}

// The attribute of one changed cell, from a screen of light grey on black.
TEST(AnsiRenderer, ColoursSwapRedAndBlueAndBrightenAbove7) {
  const struct {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x01, "34"},       // DOS blue is ANSI 4
      {0x04, "31"},       // DOS red is ANSI 1
      {0x03, "36"},       // cyan
      {0x06, "33"},       // brown
      {0x08, "90"},       // dark grey: bright black
      {0x09, "94"},       // light blue
      {0x0E, "93"},       // yellow
      {0x17, "44"},       // only the background changes
      {0x2F, "97;42"},    // white on green
      {0x87, "5"},        // blink alone
      {0xCE, "5;93;41"},  // blinking yellow on red
  };
  for (const auto& c : cases) {
    // A new renderer for each case starts from a pen of 07h, so the expected codes are just what
    // differs from it: 17h keeps the foreground and sends only 44.
    AnsiRenderer renderer;
    ScreenFrame frame = BlankFrame();
    renderer.Render(frame);
    SetCell(frame, 10, 5, 'A', c.attr);
    EXPECT_EQ(Visible(renderer.Render(frame)), Visible("\x1b[6;11H\x1b[" + std::string(c.sgr) + "mA\x1b[H"))
        << "attribute " << std::hex << +c.attr;
  }
}

TEST(AnsiRenderer, BlinkEndsWithSgr25) {
  AnsiRenderer renderer;
  ScreenFrame frame = BlankFrame();
  renderer.Render(frame);
  SetCell(frame, 0, 1, 'A', 0x87);
  EXPECT_EQ(Visible(renderer.Render(frame)), Visible("\x1b[2H\x1b[5mA\x1b[H"));
  SetCell(frame, 5, 1, 'B', 0x07);
  // The pen outlives the frame: blink is still on from the A and must be ended before the B. Code
  // 25 does that alone, where 0 would also drop the colours.
  EXPECT_EQ(Visible(renderer.Render(frame)), Visible("\x1b[2;6H\x1b[25mB\x1b[H"));
}

// Each row follows the one before it on the same renderer; the screen
// stays the same, only the cursor shape changes.
TEST(AnsiRenderer, CursorShapes) {
  const struct {
    uint8_t start, end;
    const char* bytes;
    const char* why;
  } steps[] = {
      {0x00, 0x1F, "\x1b[2 q", "insert mode: a block"},
      {0x20, 0x00, "\x1b[?25l", "start line with bit 5: hidden"},
      {0x1E, 0x1F, "\x1b[4 q\x1b[?25h", "overwrite mode: an underline, shown again"},
      {0x06, 0x07, "", "the shown cursor's two lines are an underline too"},
      {0x00, 0x07, "\x1b[2 q", "half the cell or more: a block"},
  };
  AnsiRenderer renderer;
  ScreenFrame frame = BlankFrame();
  renderer.Render(frame);
  for (const auto& step : steps) {
    frame.cursor_start = step.start;
    frame.cursor_end = step.end;
    EXPECT_EQ(Visible(renderer.Render(frame)), Visible(step.bytes)) << step.why;
  }
}

// Random frames replayed on a terminal as wide as the screen (where the
// last column leaves the cursor waiting to wrap) and on a bigger one: the
// terminal must show each frame exactly.
TEST(AnsiRenderer, TerminalShowsEveryFrameOfARandomRun) {
  for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{40, 132}}) {
    SCOPED_TRACE("terminal " + std::to_string(columns) + "x" + std::to_string(rows));
    // The fixed seed gives both terminals the same numbers and lets a failing step be repeated.
    std::mt19937 random(865);
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    const uint8_t chars[] = {' ', 'A', 'z', 0x9B, 0xC9, 0xCD, 0x00, 0xFF, 0x18, 0xB0};
    const uint8_t attrs[] = {0x07, 0x07, 0x1E, 0x2F, 0x70, 0x87, 0xCE, 0x0A};
    AnsiRenderer renderer;
    FakeTerminal terminal(rows, columns);
    ScreenFrame frame = BlankFrame(0x1F);
    for (int step = 0; step < 300; ++step) {
      // About one step in four changes up to 399 runs and the others at most 5. With none, the
      // frame differs in its cursor alone, or not at all.
      const int changes = pick(4) == 0 ? pick(400) : pick(6);
      for (int k = 0; k < changes; ++k) {
        // Runs along a row as well as scattered cells, often at the edges.
        const int row = pick(ScreenFrame::kRows);
        int column = pick(3) == 0 ? (pick(2) ? 0 : ScreenFrame::kColumns - 1) : pick(ScreenFrame::kColumns);
        for (int run = 1 + pick(5); run > 0 && column < ScreenFrame::kColumns; --run, ++column)
          SetCell(frame, column, row, chars[pick(sizeof chars)], attrs[pick(sizeof attrs)]);
      }
      frame.cursor_column = static_cast<uint8_t>(pick(ScreenFrame::kColumns));
      frame.cursor_row = static_cast<uint8_t>(pick(ScreenFrame::kRows));
      frame.cursor_start = pick(5) == 0 ? 0x20 : 0x06;
      if (pick(50) == 0) renderer.Invalidate();
      // Renderer and terminal both live through the 300 steps, so a wrong idea of the pen or the
      // cursor carries over and shows in a later frame.
      terminal.Feed(renderer.Render(frame));
      ASSERT_EQ(Difference(terminal, frame), "") << "step " << step;
    }
  }
}

// The fake terminal is the judge above: it notices a single lost move.
TEST(AnsiRenderer, FakeTerminalNoticesALostMove) {
  AnsiRenderer renderer;
  FakeTerminal terminal(25, 80);
  ScreenFrame frame = BlankFrame();
  terminal.Feed(renderer.Render(frame));
  SetCell(frame, 10, 5, 'A', 0x07);
  std::string bytes = renderer.Render(frame);
  // Without its move the A lands at the top left, where the first frame left the cursor, and
  // column 10 of row 5 stays blank.
  bytes.erase(0, bytes.find('H') + 1);  // drop "\e[6;11H"
  terminal.Feed(bytes);
  EXPECT_NE(Difference(terminal, frame), "");
}

}  // namespace
}  // namespace varno
