// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text and cursor of a one-line field, shared by the call field, the
// RST and message fields and the dialog fields, and the field's place on
// the screen that shows what each edit changed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varno {

class Console;

// What an edit leaves for the screen to show again.
enum class Redraw : uint8_t {
  kNothing,       // the key was refused: neither text nor cursor moved
  kCursor,        // the text is as it was; the cursor goes to its position
  kText,          // the text from the field's first column, then the cursor
  kTextAndBlank,  // the text and one blank over the character it lost
  kField,         // the field's width blanked, then the text
};

// Does the answer say the text may have changed (the caller's copy follows)?
constexpr bool TextChanged(Redraw redraw) {
  return redraw == Redraw::kText || redraw == Redraw::kTextAndBlank || redraw == Redraw::kField;
}

// How far a field takes typing and how far right its cursor goes.
struct FieldRules {
  // The call and dialog fields take a character while the text is shorter
  // than the width; the exchange fields while the cursor stands within the
  // width, so a character past their room is dropped and the cursor moves
  // on all the same.
  enum class Typing : uint8_t { kWhileTextShort, kWhileCursorInside };
  // Right stops behind the text (the call field) or on the width's last
  // column (the others).
  enum class Reach : uint8_t { kBehindText, kWidth };

  size_t room;  // the most characters the text keeps
  int width;    // the field's columns on the screen
  Typing typing;
  Reach reach;
};

// The text of a field and the 1-based position where the next character
// goes. Each edit answers what of the field the screen must show again.
class FieldCursor {
 public:
  // The text is cut to the room; the cursor starts on the first character.
  FieldCursor(std::string_view text, FieldRules rules, bool overwrite);

  const std::string& text() const { return text_; }
  size_t position() const { return position_; }
  int width() const { return rules_.width; }
  // Overwrite replaces the character under the cursor; else it is inserted.
  void SetOverwrite(bool overwrite) { overwrite_ = overwrite; }

  // Puts ch at the cursor (a position beyond the end adds at the end) and
  // moves on; what the room cannot keep falls off the end. A full field
  // refuses it.
  Redraw Type(char ch);
  // Deletes the last character wherever the cursor is, and puts the cursor
  // behind the text.
  Redraw Backspace();
  // Deletes the character under the cursor, if there is one.
  Redraw Del();
  Redraw Left();
  Redraw Right();
  Redraw Home();
  Redraw End();   // behind the last character
  Redraw Last();  // on the last character; the first place of an empty field

 private:
  std::string text_;
  size_t position_ = 1;
  FieldRules rules_;
  bool overwrite_;
};

// Where a field stands: (column, row) of the console's window. Shows a
// cursor's answers there, over the cursor's width.
struct FieldView {
  Console& console;
  int column;
  int row;

  void Blank(int width);
  // Blanks the field when the text is empty, else writes the text; then
  // the cursor goes to its position.
  void Start(const FieldCursor& cursor);
  void Show(const FieldCursor& cursor, Redraw redraw);
  void PlaceCursor(const FieldCursor& cursor);
};

}  // namespace varno
