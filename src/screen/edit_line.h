// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plain editor of a dialog field (the time and date dialogs, the
// station setup), and the key reading all the field editors share.

#include <cstdint>
#include <string>

#include "platform/pc.h"

namespace varno {

class Console;
class Popups;

// How a dialog field was left.
namespace line_exit {
inline constexpr uint8_t kEnter = 0;
inline constexpr uint8_t kTab = 1;
inline constexpr uint8_t kUp = 3;
inline constexpr uint8_t kDown = 4;
inline constexpr uint8_t kEsc = 5;
}  // namespace line_exit

// The next key with a to z turned to upper case; an extended key as it is.
KeyCode ReadUpperKey(Popups& popups);

// How a dialog field was left (a line_exit code), and whether it took a
// character on the way.
struct LineEdit {
  uint8_t exit;
  bool edited;
};

// Edits a dialog field of at most 35 characters at (column, row) of the
// console's window, always overwriting, the keys read through the popups.
LineEdit EditLine(Console& console, Popups& popups, int column, int row, int width, std::string& text);

}  // namespace varno
