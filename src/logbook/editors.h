// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editors of the entry line: the call field (which also dispatches
// nearly every key command) and the RST and message fields.

#include <cstdint>

#include "base/counted_string.h"
#include "system_fwd.h"

namespace varno {

// Edits the call at (column, row) of the log window; the browsing keys may
// move row. Sets s.entry.edit_exit.
void EditCall(System& s, int column, uint8_t& row, int width, CountedString<14>& call);
// Edits an RST or the received message. Sets s.entry.edit_exit.
void EditExchange(System& s, int column, uint8_t& row, int width, CountedString<3>& field);
void SetBand(System& s, uint8_t band);
void SetPart(System& s, uint8_t part);
// The cursor shape of the insert or overwrite mode.
void ShowEditCursor(System& s);

}  // namespace varno
