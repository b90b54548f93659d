#pragma once

namespace varno {

struct System;

// " QUIT ": on y, Y or Enter shuts down and does not return; any other key
// returns with the log window set and the call field blanked.
void ConfirmQuit(System& s);
// The orderly end without the question (also on hang-up): keying off,
// vectors and timer put back, screen cleared, parameter file and whole log
// written, exit code 0.
[[noreturn]] void Shutdown(System& s);

}  // namespace varno
