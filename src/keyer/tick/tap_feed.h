// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the engine tells the keyer's character tap (Pc::Tap) as it reaches
// each character: its start and end, every stop, and the element lengths
// in force. Nothing is pushed while nobody listens; the bookkeeping runs
// all the same, so a listener attached later starts on a true picture.

#include <cstdint>

#include "keyer/keyer_shared.h"
#include "platform/pc.h"

namespace varno {

// The engine begins ch (upper case, marks filled; a blank is a word space)
// queued by source. A message's first character is preceded by its speed.
void TapCharStartLocked(KeyerState& k, Pc& pc, uint8_t ch, TapSource source) REQUIRES(k.interrupts);
// The engine has ended the character it began; cut when a stop ended it.
// Nothing when no character is begun.
void TapCharEndLocked(KeyerState& k, Pc& pc, bool cut) REQUIRES(k.interrupts);
// A stop: what was begun is cut, and the next character starts a message.
void TapStopLocked(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);
// The element lengths, when they differ from those told last, or always.
void TapSpeedLocked(KeyerState& k, Pc& pc, bool always) REQUIRES(k.interrupts);

// The mean length of n engine ticks in microseconds at the timer divisor
// (ten engine ticks in eleven IRQ0s).
uint32_t EngineTicksUs(uint32_t n, uint32_t divisor);

}  // namespace varno
