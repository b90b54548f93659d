// SPDX-License-Identifier: GPL-3.0-or-later
// The field cursor at the edges of its text, its width and its room: the
// places where the three field editors' typing and cursor keys meet.

#include "screen/field_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace varno {
namespace {

using Typing = FieldRules::Typing;
using Reach = FieldRules::Reach;

// The call and dialog fields: typing stops when the text fills the width.
constexpr FieldRules kCall{
    .room = 14, .width = 14, .typing = Typing::kWhileTextShort, .reach = Reach::kBehindText};
constexpr FieldRules kLine{.room = 35, .width = 5, .typing = Typing::kWhileTextShort, .reach = Reach::kWidth};
// The message field: 3 characters kept in 4 columns.
constexpr FieldRules kMessage{
    .room = 3, .width = 4, .typing = Typing::kWhileCursorInside, .reach = Reach::kWidth};

// The cursor keys of the cases; every other character is typed.
constexpr struct {
  char key;
  Redraw (FieldCursor::*edit)();
} kCursorKeys[] = {{'<', &FieldCursor::Left}, {'>', &FieldCursor::Right}, {'^', &FieldCursor::Home},
                   {'$', &FieldCursor::End},  {'_', &FieldCursor::Last},  {'~', &FieldCursor::Backspace},
                   {'!', &FieldCursor::Del}};

// Applies the keys to the cursor and answers the last key's redraw.
Redraw Apply(FieldCursor& cursor, std::string_view keys) {
  Redraw last = Redraw::kNothing;
  for (char key : keys) {
    const auto* move = std::find_if(std::begin(kCursorKeys), std::end(kCursorKeys),
                                    [key](const auto& cursor_key) { return cursor_key.key == key; });
    last = move != std::end(kCursorKeys) ? (cursor.*move->edit)() : cursor.Type(key);
  }
  return last;
}

TEST(FieldCursorTest, EdgesOfTextWidthAndRoom) {
  struct Case {
    const char* what;
    FieldRules rules;
    bool overwrite;
    const char* initial;
    const char* keys;
    const char* text;
    size_t position;
    Redraw last;
  };
  const Case cases[] = {
      // A full field refuses a character and does not move, in either mode.
      {"full call, overwrite", kCall, true, "LA1ABCDEFGHIJK", "^Z", "LA1ABCDEFGHIJK", 1, Redraw::kNothing},
      {"full call, insert", kCall, false, "LA1ABCDEFGHIJK", "$Z", "LA1ABCDEFGHIJK", 15, Redraw::kNothing},
      // The message field drops what its room cannot keep, the cursor moves
      // on, and past the width it takes nothing more.
      {"fourth letter dropped", kMessage, true, "", "OSLX", "OSL", 5, Redraw::kText},
      {"past the width", kMessage, true, "", "OSLXY", "OSL", 5, Redraw::kNothing},
      {"insert pushes the last out", kMessage, false, "599", "7", "759", 2, Redraw::kText},
      // Overwriting behind the text adds; on the last character it replaces.
      {"overwrite behind the text", kLine, true, "599", "$7", "5997", 5, Redraw::kText},
      {"overwrite on the last", kLine, true, "599", "_7", "597", 4, Redraw::kText},
      {"overwrite beyond the text", kLine, true, "12", ">>>>9", "129", 6, Redraw::kText},
      // Del with nothing under the cursor changes nothing but still redraws.
      {"del behind the text", kCall, true, "LA1", "$!", "LA1", 4, Redraw::kTextAndBlank},
      {"del on an empty field", kCall, true, "", "!", "", 1, Redraw::kTextAndBlank},
      {"del in the middle", kCall, true, "LA1ABC", "^>!", "L1ABC", 2, Redraw::kTextAndBlank},
      // Backspace takes the last character wherever the cursor stands.
      {"backspace from the start", kCall, true, "LA1ABC", "^~", "LA1AB", 6, Redraw::kField},
      {"backspace on an empty field", kCall, true, "", "~", "", 1, Redraw::kField},
      // Home, End and Last; Right stops behind the text or at the width.
      {"home", kCall, true, "LA1AB", "$^", "LA1AB", 1, Redraw::kCursor},
      {"end", kCall, true, "LA1AB", "^$", "LA1AB", 6, Redraw::kCursor},
      {"last", kMessage, true, "599", "_", "599", 3, Redraw::kCursor},
      {"last on an empty field", kMessage, true, "", "_", "", 1, Redraw::kCursor},
      {"left stops at the first", kCall, true, "LA", "<<<", "LA", 1, Redraw::kCursor},
      {"right stops behind the call", kCall, true, "LA", ">>>>", "LA", 3, Redraw::kCursor},
      {"right stops at the width", kMessage, true, "5", ">>>>>", "5", 4, Redraw::kCursor},
  };
  for (const Case& c : cases) {
    FieldCursor cursor(c.initial, c.rules, c.overwrite);
    const Redraw last = Apply(cursor, c.keys);
    EXPECT_EQ(cursor.text(), c.text) << c.what;
    EXPECT_EQ(cursor.position(), c.position) << c.what;
    EXPECT_EQ(last, c.last) << c.what;
  }
}

TEST(FieldCursorTest, TextBeyondTheRoomIsCut) {
  FieldCursor cursor(std::string(40, 'X'), kLine, true);
  EXPECT_EQ(cursor.text(), std::string(35, 'X'));
}

}  // namespace
}  // namespace varno
