// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CW messages: what the message keys put into the send buffer, the
// dupe interruption (the "%" marks are expanded in keyer/tick/macros), the
// editing of the ten texts, and sending from the keyboard.

#include <cstdint>
#include <string_view>

#include "base/counted_string.h"

namespace varno {

struct KeyerDesk;

// F1 to F10 (scan codes 3Bh to 44h) or Ins (52h) from a field editor. F1
// is always a loop message; any other key holds the loop; Ins sends the
// exchange, or the F9 text at once when the call is a duplicate (dupe:
// the entry line's call was found one; only Ins reads it). True when the
// key sent the call to the station in front: Ins.
bool SendMessageKey(KeyerDesk& s, uint8_t scan_code, bool dupe = false);
// The duplicate check found one: what is being sent gives way to the F9
// text; when nothing is being sent, nothing happens.
void DupeInterrupt(KeyerDesk& s);

// A QSO number as three digits: "   7" gives 007.
CountedString<3> NrTextOf(std::string_view nr);

// Shift-F1 to Shift-F10 (54h to 5Dh): a new text for that message key.
void EditMessage(KeyerDesk& s, uint8_t scan_code);
void ShowMacroHelp(KeyerDesk& s);
// A popup of three rows centred on column c from row r, with text in
// attribute a at its first inner row; the console's attribute stays.
void CenteredBox(KeyerDesk& s, int c, int r, std::string_view text, uint8_t a);
// Alt-K: the keys typed are sent until Esc on an empty buffer, Alt-K or
// Alt-X.
void KeyboardSending(KeyerDesk& s);

}  // namespace varno
