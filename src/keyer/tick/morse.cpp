// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/tick/morse.h"

#include <array>

#include "keyer/tick/keying_lines.h"
#include "keyer/tick/send_buffer.h"

namespace varno {

namespace {

struct MorseEntry {
  uint8_t ch;
  std::string_view pattern;
};

constexpr std::array<MorseEntry, 40> kMorseTable = {{
    {'A', ".-"},    {'B', "-..."},   {'C', "-.-."},  {'D', "-.."},   {'E', "."},     {'F', "..-."},
    {'G', "--."},   {'H', "...."},   {'I', ".."},    {'J', ".---"},  {'K', "-.-"},   {'L', ".-.."},
    {'M', "--"},    {'N', "-."},     {'O', "---"},   {'P', ".--."},  {'Q', "--.-"},  {'R', ".-."},
    {'S', "..."},   {'T', "-"},      {'U', "..-"},   {'V', "...-"},  {'W', ".--"},   {'X', "-..-"},
    {'Y', "-.--"},  {'Z', "--.."},   {0x9D, "---."}, {'1', ".----"}, {'2', "..---"}, {'3', "...--"},
    {'4', "....-"}, {'5', "....."},  {'6', "-...."}, {'7', "--..."}, {'8', "---.."}, {'9', "----."},
    {'0', "-----"}, {'?', "..--.."}, {'=', "-...-"}, {'/', "-..-."},
}};

// A tick of a gap of length ticks; the line and the speaker are left alone.
void GapTick(KeyerState& k, uint16_t length) REQUIRES(k.interrupts) {
  if (k.element_ticks < length) {
    ++k.element_ticks;
  } else {
    k.element_ticks = 0;
    ++k.element_step;
  }
}

}  // namespace

std::string_view MorsePattern(uint8_t ch) {
  for (const MorseEntry& e : kMorseTable)
    if (e.ch == ch) return e.pattern;
  return {};
}

bool StepCharacter(KeyerState& k, Pc& pc, uint8_t ch) {
  const std::string_view pattern = MorsePattern(ch);
  // n elements take 2n + 1 steps: element, gap, element ... character gap,
  // removal. The space is a lone element gap and its removal.
  const size_t n = pattern.size();
  const size_t step = k.element_step;
  if (n == 0) {
    if (step != 0) {
      RemoveFirstLocked(k);
      return true;
    }
    GapTick(k, k.element_gap_ticks);
    return false;
  }
  if (step == 2 * n) {
    RemoveFirstLocked(k);
    return true;
  }
  if (step == 2 * n - 1) {
    GapTick(k, k.char_gap_ticks);
  } else if (step % 2 == 1) {
    GapTick(k, k.element_gap_ticks);
  } else if (pattern[step / 2] == '.') {
    KeyDot(k, pc);
  } else {
    KeyDash(k, pc);
  }
  return false;
}

}  // namespace varno
