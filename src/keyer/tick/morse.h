// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Morse table and one engine tick of the character at the front of the
// send buffer.

#include <cstdint>
#include <string_view>

#include "keyer/keyer_shared.h"
#include "platform/pc.h"

namespace varno {

// The elements of a sendable character in sending order, "." for a dot and
// "-" for a dash: A-Z, 0-9, "?", "=", "/" and the letter Ø (9Dh). Empty for
// every other code, the space among them (it has no elements).
std::string_view MorsePattern(uint8_t ch);

// One engine tick of ch (a character of the table, or the space) at the
// front of the send buffer: a tick of an element or a gap, or the removal
// of the character on its last step (then true).
bool StepCharacter(KeyerState& k, Pc& pc, uint8_t ch) REQUIRES(k.interrupts);

}  // namespace varno
