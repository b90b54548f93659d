// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console layer under all screen, key and speaker work: a text
// window on the 80x25 screen with a cursor and one current attribute,
// writing that wraps and scrolls, line and key input, the speaker, the
// window primitives the popups are built from, and the command line. The
// files of the current folder are the DOS files' (platform/dos_files.h).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace varno {

struct WindowRect {
  int left = 1, top = 1, right = 80, bottom = 25;  // absolute, 1-based
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  bool operator==(const WindowRect&) const = default;
};

// What a popup saves and puts back: window, cursor and attribute.
struct WindowState {
  WindowRect window;
  int column = 1, row = 1;  // window-relative
  uint8_t attribute = 0x07;
  bool operator==(const WindowState&) const = default;
};

class Console {
 public:
  // args: the command-line words after the program name.
  Console(Pc& pc, std::vector<std::string> args);

  Pc& pc() { return pc_; }

  // --- Window and cursor. Positions are (column, row) from 1, relative to
  // the window.
  void SetWindow(int left, int top, int right, int bottom);  // impossible: ignored
  const WindowRect& Window() const { return window_; }
  void GoTo(int column, int row);  // outside the window: ignored
  int WhereX() const;
  int WhereY() const;
  void ClearWindow();
  void ClearToEndOfLine();

  // --- Attribute.
  void TextColor(int colour);       // 0-15; 16 and more add blink
  void TextBackground(int colour);  // 0-7
  void NormalAttribute();           // the start-up attribute
  uint8_t Attribute() const { return attribute_; }
  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }

  // --- Writing at the cursor in the current attribute: wraps at the
  // window's right edge and scrolls it at the bottom. CR, LF, BS and BEL
  // act as on the PC; every other byte is a glyph.
  void Write(std::string_view text);
  void WriteChar(uint8_t ch);
  void WriteLine(std::string_view text = {});  // text, then CR LF
  // GoTo(column, row), then Write(text): the cursor ends behind the text.
  void WriteFrom(int column, int row, std::string_view text);
  // A number right-aligned in width (wider when it needs it).
  void WriteNumber(int64_t value, int width = 0);
  // A number with decimals, right-aligned in width.
  void WriteFixed(double value, int width, int decimals);
  static std::string NumberText(int64_t value, int width = 0);
  static std::string FixedText(double value, int width, int decimals);

  // --- Input.
  // A line with echo: Backspace deletes, Escape clears, Enter ends (and
  // moves to the next line). The result is cut to max_length.
  std::string ReadLine(size_t max_length = 255);
  // A line holding a number; nullopt when it is malformed (input error).
  std::optional<int64_t> ReadNumber();
  // 0 then the scan code for an extended key.
  uint8_t ReadKey();
  bool KeyPressed();
  void Delay(uint32_t ms);

  // --- Speaker.
  void ToneOn(uint32_t hz);
  void ToneOff();

  // --- Window primitives.
  // What a popup keeps while it is open; ScopedWindow for the length of a
  // scope.
  WindowState SaveWindow() const;
  void RestoreWindow(const WindowState& state);
  // Frames the window on its outer cells: the eight characters top-left,
  // top, top-right, left, right, bottom-left, bottom, bottom-right in
  // frame_attr, the title (cut to 63 and to the width less 2) centred on
  // the top line in title_attr. The window then shrinks by one cell on
  // each side.
  void FrameWindow(std::string_view title, uint8_t title_attr, uint8_t frame_attr,
                   const std::array<uint8_t, 8>& frame);
  void UnframeWindow();  // grows the window back by one cell on each side
  // Straight into screen memory at a window position, clipped to the
  // window; the cursor does not move.
  void WriteStringAt(int column, int row, std::string_view text, uint8_t attr);
  void WriteRunAt(int column, int row, uint8_t ch, int count, uint8_t attr);
  size_t WindowSizeBytes() const;
  std::vector<uint8_t> CopyWindowOut() const;
  void CopyWindowIn(const std::vector<uint8_t>& cells);

  // --- Command line.
  int ParamCount() const { return static_cast<int>(args_.size()); }
  std::string ParamStr(int n) const;  // 1-based; empty beyond the last

 private:
  void AdvanceLine();
  void ScrollUp();

  Pc& pc_;
  std::vector<std::string> args_;
  WindowRect window_;
  uint8_t attribute_ = 0x07;
  uint8_t normal_attribute_ = 0x07;
  uint8_t pending_scan_ = 0;  // second half of an extended key
};

// Keeps the console's window, cursor and attribute while it lives and puts
// them back when it goes, on every way out of the scope: what draws in
// another part of the screen leaves the editor where it was.
class ScopedWindow {
 public:
  explicit ScopedWindow(Console& console) : console_(console), kept_(console.SaveWindow()) {}
  ~ScopedWindow() { console_.RestoreWindow(kept_); }
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;
  // As it was when the scope began.
  const WindowState& state() const { return kept_; }

 private:
  Console& console_;
  WindowState kept_;
};

}  // namespace varno
