// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The element lengths for a speed, for the interrupt side ("+" and "-" in
// a message) and for a main flow that holds the guard.

#include <cstdint>

#include "keyer/keyer_shared.h"
#include "platform/pc.h"

namespace varno {

// The four lengths for speed s in WPM, at the present ratios. A speed of 0
// (a sum of speed and acceleration carried past 8 bits) is taken as 1.
void SetTimingLocked(KeyerState& k, uint8_t speed) REQUIRES(k.interrupts);
// The same, and lengths that changed told to the character tap.
void SetTimingLocked(KeyerState& k, Pc& pc, uint8_t speed) REQUIRES(k.interrupts);

}  // namespace varno
