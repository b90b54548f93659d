// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/screen_saver.h"

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "keyer/keyer_state.h"
#include "system.h"

namespace varno {

// Copies every byte of screen memory, then redraws the whole screen in a loop, with one line of
// text visible and the other cells under attribute 0, until a key waits. Hiding changes attributes
// only, but the text overwrites the characters it passes over, so both bytes of every cell are put
// back from the copy before active time runs again. The key is tested only between steps, after
// the delay.
void RunScreenSaver(System& s) {
  Pc& pc = s.pc;
  SetActiveTimeRunning(s, false);
  std::array<uint8_t, Pc::kScreenBytes> saved{};
  for (int i = 0; i < Pc::kScreenBytes; ++i) saved[static_cast<size_t>(i)] = pc.PeekScreen(i);

  const std::string text = "VEDIDEZEV ver 4.3\xE1  op." + s.station.own_call.str();
  const int length = static_cast<int>(text.size());
  constexpr int kCells = Pc::kColumns * Pc::kRows;
  int offset = 0;
  uint8_t colour = 0;
  bool first = true;
  while (!s.console.KeyPressed()) {
    if (first || offset > 2000) {
      first = false;
      offset = std::uniform_int_distribution<int>(1, std::max(1, 79 - length))(s.random);
      colour = static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 14)(s.random));
    }
    // The text stands in cells offset + 1 .. offset + length; everything
    // else on the screen is hidden behind attribute 0.
    for (int cell = 0; cell < kCells; ++cell) {
      const int i = cell - offset - 1;
      if (i >= 0 && i < length) {
        pc.PokeScreen(cell * 2, static_cast<uint8_t>(text[static_cast<size_t>(i)]));
        pc.PokeScreen(cell * 2 + 1, colour);
      } else {
        pc.PokeScreen(cell * 2 + 1, 0);
      }
    }
    // offset is at least 1 here, so the division is defined: offset 1 waits 2640, offset 100 waits
    // 165.
    s.console.Delay(static_cast<uint32_t>(2500 / offset + 140));
    offset += 80;
  }

  for (int i = 0; i < Pc::kScreenBytes; ++i) pc.PokeScreen(i, saved[static_cast<size_t>(i)]);
  s.console.NormalAttribute();
  SetActiveTimeRunning(s, true);
  s.console.TextBackground(2);
  s.console.TextColor(15);
}

}  // namespace varno
