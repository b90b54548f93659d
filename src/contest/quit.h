// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "system_fwd.h"

namespace varno {

// " QUIT ": on y, Y or Enter writes the files and ends the run, and does
// not return; any other key returns with the log window set and the call
// field blanked. When the files cannot be written a popup says so and
// offers to try again (Enter), to go back to the log (Esc, and this
// returns as the other keys do) or to end all the same (Alt-X).
void ConfirmQuit(System& s);
// The orderly end without the question (also on hang-up): parameter file
// and whole log written, then keying off, vectors and timer put back and
// the screen cleared. Exit code 0, or, when a file could not be written,
// the run-time error naming it and the QSOs not on disk.
[[noreturn]] void Shutdown(System& s);

}  // namespace varno
