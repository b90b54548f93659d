// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-line editors: the call field (which also dispatches nearly every
// key command), the RST and message fields, and the plain dialog field.

#include <cstdint>
#include <string>

#include "base/counted_string.h"

namespace varno {

struct System;

// Edits the call at (column, row) of the log window; the browsing keys may
// move row. Sets s.entry.edit_exit.
void EditCall(System& s, int column, uint8_t& row, int width, CountedString<14>& call);
// Edits an RST or the received message. Sets s.entry.edit_exit.
void EditExchange(System& s, int column, uint8_t& row, int width, CountedString<3>& field);
// Edits a dialog field of at most 35 characters. Returns 0 Enter, 1 Tab,
// 3 Up, 4 Down, 5 Esc.
uint8_t EditLine(System& s, int column, int row, int width, std::string& text);

void SetBand(System& s, uint8_t band);
void SetPart(System& s, uint8_t part);
// The cursor shape of the insert or overwrite mode.
void ShowEditCursor(System& s);
// Moves a text down the blanked screen until a key is waiting.
void RunScreenSaver(System& s);

}  // namespace varno
