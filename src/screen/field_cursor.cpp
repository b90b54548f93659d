// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/field_cursor.h"

#include <algorithm>

#include "screen/console.h"

namespace varno {

// Edits a one-line text in memory and reports through a Redraw how much of it the screen must show
// again. FieldCursor itself does not write to the console; FieldView::Show takes the answer,
// repaints that much and then places the cursor. The position counts from 1 and never falls below
// it, because the edits subtract 1 from it to index the text.
FieldCursor::FieldCursor(std::string_view text, FieldRules rules, bool overwrite)
    : text_(text.substr(0, std::min(text.size(), rules.room))), rules_(rules), overwrite_(overwrite) {}

Redraw FieldCursor::Type(char ch) {
  // With room 3, width 4 and kWhileCursorInside, a character typed at position 4 behind "599" is
  // cut off again and the cursor goes to 5; the next one is refused.
  const bool full = rules_.typing == FieldRules::Typing::kWhileTextShort
                        ? static_cast<int>(text_.size()) >= rules_.width
                        : static_cast<int>(position_) > rules_.width;
  if (full) return Redraw::kNothing;
  if (overwrite_ && position_ <= text_.size()) text_.erase(position_ - 1, 1);
  // Right can carry the cursor past the text, and insert throws for an index beyond the end, hence
  // the clamp.
  text_.insert(std::min(position_ - 1, text_.size()), 1, ch);
  if (text_.size() > rules_.room) text_.resize(rules_.room);
  ++position_;
  return Redraw::kText;
}

Redraw FieldCursor::Backspace() {
  if (!text_.empty()) text_.pop_back();
  position_ = text_.size() + 1;
  return Redraw::kField;
}

Redraw FieldCursor::Del() {
  if (position_ <= text_.size()) text_.erase(position_ - 1, 1);
  return Redraw::kTextAndBlank;
}

Redraw FieldCursor::Left() {
  if (position_ > 1) --position_;
  return Redraw::kCursor;
}

Redraw FieldCursor::Right() {
  const size_t stop =
      rules_.reach == FieldRules::Reach::kBehindText ? text_.size() + 1 : static_cast<size_t>(rules_.width);
  if (position_ < stop) ++position_;
  return Redraw::kCursor;
}

Redraw FieldCursor::Home() {
  position_ = 1;
  return Redraw::kCursor;
}

Redraw FieldCursor::End() {
  position_ = text_.size() + 1;
  return Redraw::kCursor;
}

Redraw FieldCursor::Last() {
  position_ = text_.empty() ? 1 : text_.size();
  return Redraw::kCursor;
}

void FieldView::Blank(int width) {
  // A negative width would turn into a huge size_t.
  console.WriteFrom(column, row, std::string(static_cast<size_t>(std::max(width, 0)), ' '));
}

void FieldView::Start(const FieldCursor& cursor) {
  if (cursor.text().empty())
    Blank(cursor.width());
  else
    console.WriteFrom(column, row, cursor.text());
  PlaceCursor(cursor);
}

void FieldView::Show(const FieldCursor& cursor, Redraw redraw) {
  switch (redraw) {
    case Redraw::kNothing:
      return;
    case Redraw::kCursor:
      break;
    case Redraw::kText:
      console.WriteFrom(column, row, cursor.text());
      break;
    case Redraw::kTextAndBlank:
      // Del shortens the text by at most one, so one blank is enough.
      console.WriteFrom(column, row, cursor.text() + " ");
      break;
    case Redraw::kField:
      Blank(cursor.width());
      console.WriteFrom(column, row, cursor.text());
      break;
  }
  PlaceCursor(cursor);
}

void FieldView::PlaceCursor(const FieldCursor& cursor) {
  console.GoTo(column + static_cast<int>(cursor.position()) - 1, row);
}

}  // namespace varno
