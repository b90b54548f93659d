// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Speed and element ratios: the element lengths for a speed, the speed and
// ratio keys, and the stored speeds brought into range.

#include <cstdint>

namespace varno {

struct KeyerDesk;

// The four lengths for speed s in WPM, at the present ratios, in one hold
// of the guard (SetTimingLocked in keyer/tick/ for a caller holding it):
// the engine never times an element with a mix of old and new lengths.
void SetTiming(KeyerDesk& s, uint8_t speed);

// One speed or ratio key (Ctrl-Left, Ctrl-Right, Ctrl-PgUp, Ctrl-PgDn,
// Ctrl-F1 to Ctrl-F4 by scan code); with show, the new value goes to the
// status panel or its ratio box. Always recomputes the lengths for CwSpeed
// and throws away the keys typed ahead.
void SpeedKey(KeyerDesk& s, uint8_t scan_code, bool show);
bool IsSpeedKey(uint8_t scan_code);

// A parameter file may hold any number: CwSpeed is brought into 1 .. 99
// and CwAccel cut so that CwSpeed + CwAccel fits in 8 bits.
void BringStoredSpeedsIntoRange(KeyerDesk& s);

}  // namespace varno
