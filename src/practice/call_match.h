// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a caller takes a call the operator keyed: its own, almost its own,
// a partial with "?" that fits it, or somebody else's.

#include <string_view>

namespace varno {

// Levenshtein distance: insertions, deletions and changes of one character.
int EditDistance(std::string_view a, std::string_view b);

enum class CallMatch {
  kNone,     // another station's call
  kPartial,  // a pattern with "?" its call fits ("LA3?", "?QQ", "4?")
  kAlmost,   // close enough that it answers to correct it
  kFull,     // its call, with or without the county letter
};

// keyed: one word the operator sent; own: the caller's call as it would be
// logged (LA3QQ/F, JW5XX).
CallMatch MatchCall(std::string_view keyed, std::string_view own);

}  // namespace varno
