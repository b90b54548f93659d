// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyer's keys in the field editors, handled once for both: Esc, the
// message keys F1 to F10 and Ins, Alt-K, Shift-F1 to Shift-F10 (the call
// field only) and the speed and ratio keys. Each editor turns the answer
// into its own exit code.

#include <cstdint>

#include "platform/pc.h"

namespace varno {

struct KeyerDesk;

enum class KeyerField : uint8_t { kCall, kExchange };

enum class KeyerAnswer : uint8_t {
  kNotMine,        // not a keyer key here
  kStopped,        // Esc: the sending stopped
  kSent,           // a message key queued its text
  kCallSent,       // Ins queued the exchange (or the F9 text): the call went out
  kKeyboardEnded,  // keyboard sending ended
  kMessageEdited,  // a message text was edited (the screen was covered)
  kSpeedChanged,   // a speed or ratio key
};

// Ins in the call field runs the duplicate check first; the editor does
// that and then hands Ins on here with what it found (dupe).
KeyerAnswer HandleKeyerKey(KeyerDesk& s, KeyCode key, KeyerField field, bool dupe);

// Before an editor waits for its next key, and when a fault wakes that
// wait: the current QSO published for the macros, a failed keying device
// and a device that could not be had named in the check area, and the
// paddle of a keying device taken by the operator.
void KeyerBetweenKeys(KeyerDesk& s);

}  // namespace varno
