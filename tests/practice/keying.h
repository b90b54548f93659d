// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyer as the practice hears it: a text as the tick pushes it into
// the character tap, a start and an end per character.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/char_tap.h"

namespace varno::testing {

// A character takes 8 ticks and 3 more of gap: about the speed 32 of a
// parameter file. Gives the tick after the last character's end.
inline uint64_t KeyText(std::vector<TapEntry>& out, std::string_view text, uint64_t tick,
                        TapSource source = TapSource::kKeyboard) {
  for (char c : text) {
    TapEntry start;
    start.kind = TapEntry::Kind::kCharStart;
    start.ch = static_cast<uint8_t>(c);
    start.source = source;
    start.tick = tick;
    TapEntry end = start;
    end.kind = TapEntry::Kind::kCharEnd;
    end.tick = tick + 8;
    out.push_back(start);
    out.push_back(end);
    tick += 11;
  }
  return tick;
}

// The same, cut by a stop in the middle of its last character.
inline uint64_t KeyTextCut(std::vector<TapEntry>& out, std::string_view text, uint64_t tick) {
  tick = KeyText(out, text, tick);
  out.back().cut = true;
  out.back().tick -= 4;
  TapEntry stop;
  stop.kind = TapEntry::Kind::kStop;
  stop.tick = out.back().tick;
  out.push_back(stop);
  return tick;
}

inline void PushAll(CharTap& tap, const std::vector<TapEntry>& entries) {
  for (const TapEntry& e : entries) tap.Push(e);
}

}  // namespace varno::testing
