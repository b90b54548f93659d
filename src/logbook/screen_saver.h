// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The screen saver of the call field (Alt-M): the screen blanked behind a
// wandering text, the active time stopped, until a key waits.

#include "system_fwd.h"

namespace varno {

// Moves a text down the blanked screen until a key is waiting, then puts
// the screen back; the key is left for the editor.
void RunScreenSaver(System& s);

}  // namespace varno
