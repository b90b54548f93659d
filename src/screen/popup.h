// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Popup windows over the screen, and the small screen tools every dialog
// shares. Popups nest as a stack: the newest is active with a double
// frame, the ones it covers show a single frame. Closing one puts back the
// cells, window, cursor and attribute it found.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "screen/console.h"

namespace varno {

inline constexpr std::array<uint8_t, 8> kDoubleFrame = {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC};
inline constexpr std::array<uint8_t, 8> kSingleFrame = {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9};

class Popups {
 public:
  explicit Popups(Console& console) : console_(console) {}

  // The outer rectangle in absolute screen positions, frame included. The
  // console window becomes the interior; the cursor is left on the frame's
  // top-left corner, so callers clear or position before writing.
  void OpenPopup(int left, int top, int right, int bottom, std::string_view title, uint8_t title_attr,
                 uint8_t frame_attr);
  void ClosePopup();  // nothing happens when no popup is open
  size_t Depth() const { return stack_.size(); }

  // A double-line box through the console's write, in window positions;
  // the colour stays set.
  void DrawDoubleBox(int left, int top, int right, int bottom, int colour);
  void HideCursor();
  void ShowCursor();
  void FlushKeys();
  // Straight into screen memory at a window position, current attribute.
  void WriteAt(int column, int row, std::string_view text);
  // width full blocks in the window's background colour.
  void BlankField(int column, int row, int width);
  // A one-line input field; the first printable key replaces the initial
  // text, Escape gives an empty text, the field keeps the last max_length
  // characters typed.
  std::string ReadField(int column, int row, int max_length, std::string_view initial);
  // A vertical menu with a bar; returns the chosen row from 0, the default
  // after Escape. Hot keys move the bar without choosing.
  int PickFromMenu(int left, int top, int right, int bottom, int default_row, uint8_t mask,
                   std::string_view hot_keys);
  // XORs the attribute of width cells with mask, through the BIOS video
  // services at the cursor; a second call restores them.
  void ToggleBar(int column, int row, int width, uint8_t mask);
  // An ordinary key as its code, an extended key as scan code x 256.
  KeyCode GetKey();
  // The position (from 1) of the upper-cased key in hot_keys; 0 if absent.
  static int HotkeyIndex(std::string_view hot_keys, KeyCode key);

 private:
  struct PopupWindow {
    WindowRect outer;
    WindowState saved;
    std::string title;
    uint8_t title_attr;
    uint8_t frame_attr;
    std::vector<uint8_t> cells;
  };

  Console& console_;
  std::vector<PopupWindow> stack_;
};

}  // namespace varno
