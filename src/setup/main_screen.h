// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The operating screen around the log: the key hints, the clock caption and
// the red status panel with the settings the command words change; and the
// help pages that Alt-H and "HELP" open.

#include <array>
#include <cstdint>
#include <string_view>

#include "system_fwd.h"

namespace varno {

// The help text, 50 lines of at most 70 characters; 18h and 19h are the
// PC's up and down arrows.
inline constexpr int kHelpLineCount = 50;
extern const std::array<std::string_view, kHelpLineCount> HelpLines;
// Rows of help shown at once.
inline constexpr int kHelpRows = 23;

// Draws the key hints, the clock caption and the status panel with its
// captions and start values; port_name is the keying port's name ("COM2",
// or empty when the stored port is not on this machine). Leaves the
// console window on the panel.
void DrawMainScreen(System& s, std::string_view port_name);

// The help popup over the whole screen; the arrows and PgUp/PgDn scroll it
// a line at a time. Returns after Escape with the screen as it was.
void ShowHelp(System& s);

}  // namespace varno
