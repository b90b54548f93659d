// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/edit_line.h"

#include "platform/keys.h"
#include "screen/console.h"
#include "screen/field_cursor.h"
#include "screen/popup.h"

namespace varno {

namespace {

constexpr size_t kLineRoom = 35;  // a dialog field's text

// The blank and 26h to 9Dh: a dialog field takes no "!" to "%" and nothing
// above the o with stroke.
bool IsLineCharacter(KeyCode key) { return key == ' ' || (key >= 0x26 && key <= 0x9D); }

}  // namespace

// Subtracting 32 maps 'a' (97) to 'A' (65). Extended keys are scan code x 256, so at 256 or more
// they never fall in the a to z range.
KeyCode ReadUpperKey(Popups& popups) {
  const KeyCode key = popups.GetKey();
  return key >= 'a' && key <= 'z' ? static_cast<KeyCode>(key - 32) : key;
}

// Loops on keys until Enter, Esc, Tab, Up or Down returns; the other keys go to the cursor object,
// whose answer decides what is redrawn.
LineEdit EditLine(Console& console, Popups& popups, int column, int row, int width, std::string& text) {
  // Cuts the caller's own string, so an overlong text stays shortened even when the field is left
  // at once.
  if (text.size() > kLineRoom) text.resize(kLineRoom);
  FieldCursor cursor(text,
                     {.room = kLineRoom,
                      .width = width,
                      .typing = FieldRules::Typing::kWhileTextShort,
                      .reach = FieldRules::Reach::kWidth},
                     true);
  FieldView view{console, column, row};
  view.Start(cursor);
  const auto show = [&](Redraw redraw) {
    view.Show(cursor, redraw);
    // The caller's text follows each change as it happens, so Esc returns with the edits still in
    // it; nothing here restores the old value.
    if (TextChanged(redraw)) text = cursor.text();
  };
  bool edited = false;
  for (;;) {
    const KeyCode key = ReadUpperKey(popups);
    if (!IsExtended(key)) {
      if (key == kEnter) return {line_exit::kEnter, edited};
      if (key == kEsc) return {line_exit::kEsc, edited};
      if (key == kTab) return {line_exit::kTab, edited};
      if (IsLineCharacter(key)) {
        const Redraw redraw = cursor.Type(static_cast<char>(key));
        // A full field refuses the character with kNothing, which must not count as an edit.
        // Backspace and Del leave the flag alone: deleting two characters and pressing Enter
        // returns edited false.
        if (redraw != Redraw::kNothing) edited = true;
        show(redraw);
      } else if (key == kBackspace) {
        show(cursor.Backspace());
      }
      continue;
    }
    switch (ScanCode(key)) {
      case scan::kDel:
        show(cursor.Del());
        break;
      case scan::kLeft:
        show(cursor.Left());
        break;
      case scan::kRight:
        show(cursor.Right());
        break;
      case scan::kUp:
        return {line_exit::kUp, edited};
      case scan::kDown:
        return {line_exit::kDown, edited};
      default:
        break;
    }
  }
}

}  // namespace varno
