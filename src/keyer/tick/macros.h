// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "%" marks of a message, expanded by the engine as it reaches them.

#include <string_view>

#include "base/counted_string.h"
#include "keyer/keyer_shared.h"
#include "platform/pc.h"

namespace varno {

// The send buffer begins with "%": the mark and its letter give way to the
// current QSO's call (1), RST sent (2), message sent (3) or the greeting
// (4), as published when the engine reaches the mark.
void ExpandMacro(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);
// With abbreviation on, 9 is sent as N and 0 as T.
CountedString<6> Abbreviate(std::string_view text, bool abbrev_on);
// "GM", "GA" or "GE" for the time of day.
std::string_view Greeting(int hour, int minute);

}  // namespace varno
