// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main loop: leads the operator through the call, the two RSTs and the
// received message of the QSO on the entry row, evaluates the call when
// its field is left and commits the QSO when the message is a county.

#include <cstdint>
#include <string_view>

#include "logbook/entry_state.h"
#include "system_fwd.h"

namespace varno {

// The number (1..) of the last county whose abbreviation is the first three
// characters of text, or 0.
uint8_t CheckMessage(const System& s, std::string_view text);
void ReportCallError(System& s);
void CommitQso(System& s);
// Runs until the operator quits; the program ends inside.
[[noreturn]] void RunEntryLoop(System& s);

}  // namespace varno
