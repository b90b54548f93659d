// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/keyer_keys.h"

#include "keyer/cw_messages.h"
#include "keyer/keyer_desk.h"
#include "keyer/keyer_state.h"
#include "keyer/keying.h"
#include "keyer/speed.h"
#include "platform/keys.h"

namespace varno {

KeyerAnswer HandleKeyerKey(KeyerDesk& s, KeyCode key, KeyerField field, bool dupe) {
  if (key == kEsc) {
    StopSending(s);
    return KeyerAnswer::kStopped;
  }
  if (!IsExtended(key)) return KeyerAnswer::kNotMine;
  const uint8_t sc = ScanCode(key);
  if ((sc >= scan::kF1 && sc <= scan::kF1 + 9) || sc == scan::kIns) {
    return SendMessageKey(s, sc, dupe) ? KeyerAnswer::kCallSent : KeyerAnswer::kSent;
  }
  if (sc == scan::kAltK) {
    KeyboardSending(s);
    return KeyerAnswer::kKeyboardEnded;
  }
  if (field == KeyerField::kCall && sc >= scan::kShiftF1 && sc <= scan::kShiftF1 + 9) {
    EditMessage(s, sc);
    return KeyerAnswer::kMessageEdited;
  }
  if (IsSpeedKey(sc)) {
    SpeedKey(s, sc, true);
    return KeyerAnswer::kSpeedChanged;
  }
  return KeyerAnswer::kNotMine;
}

void KeyerBetweenKeys(KeyerDesk& s) {
  AssertNoGuardHeld(s.keyer);
  PublishCurrentQso(s);
  // A fault shown before stays until the port works again, whatever the
  // check lists drew over it since.
  if (!ShowLineFault(s)) RedrawLineFault(s);
  ShowDeviceFault(s);
  // The paddle taken stops the sending as Esc does.
  TakePaddleBreakIn(s);
  ShowPaddleUntilSent(s);
}

}  // namespace varno
