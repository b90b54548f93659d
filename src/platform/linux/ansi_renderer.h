// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns pictures of the PC's text screen into the bytes an ANSI terminal
// (xterm, tmux) needs to show them: cells in, bytes out. It remembers what
// it last sent, so each Render writes only the cells that changed, and the
// attribute and cursor only when they change. The 80x25 screen sits at the
// top-left corner of the terminal, which may be bigger.

#include <array>
#include <string>

#include "platform/backends.h"
#include "platform/linux/cp865.h"

namespace varno {

class AnsiRenderer {
 public:
  // The bytes that bring the terminal from the last frame rendered to
  // `next`; empty when nothing changed. The first call, and the first after
  // Invalidate, clears the whole terminal and paints every cell. The caller
  // must write every byte returned, in order, before the next call.
  std::string Render(const ScreenFrame& next);

  // Forgets what the terminal shows (after a resize, or after anyone else
  // wrote to it), so the next Render repaints it whole.
  void Invalidate() { valid_ = false; }

  // The bytes each code page 865 byte is shown with, UTF-8 unless the
  // locale has another character set; the next Render repaints.
  void UseGlyphs(const std::array<Utf8Glyph, 256>& glyphs) {
    glyphs_ = glyphs;
    valid_ = false;
  }

 private:
  // Moves the terminal's cursor to (row, column), by the shortest of an
  // absolute move, a relative move or, when `shown_` cells lie between in
  // the current pen, writing those cells again.
  void MoveTo(std::string& out, int row, int column);
  void SetPen(std::string& out, int attr);
  void PutCell(std::string& out, int row, int column, uint8_t ch, uint8_t attr);

  bool valid_ = false;
  std::array<Utf8Glyph, 256> glyphs_ = kCp865Utf8;
  ScreenFrame shown_;  // what the terminal shows, once valid_
  // The terminal's state as our bytes left it; -1 where it is not known.
  int pen_ = -1;  // attribute of the pen; -1 is the default pen after SGR 0
  int row_ = -1;  // cursor position, 0-based
  int column_ = -1;
  int cursor_visible_ = -1;  // 0 or 1
  int cursor_style_ = -1;    // DECSCUSR style: 2 block, 4 underline
};

}  // namespace varno
