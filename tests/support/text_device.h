// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A keying device that times its own elements, as a test plays it: the
// scripted machine's line device on one register takes text (TakesText),
// and this listener drains the keyer's character tap on the test's thread,
// keeping every entry in order. Its busy state and paddle are the test's
// to set, through the Pc as a real device's thread would.
//
//     testing::ScriptedTextDevice device(h.machine(), 0x2EC);
//     ... h.Press("<f1>"); h.Tick(3000); ...
//     EXPECT_EQ(device.Text(), "CQ TEST LA9XX/B");

#include <cstdint>
#include <string>
#include <vector>

#include "platform/char_tap.h"
#include "support/scripted.h"

namespace varno::testing {

class ScriptedTextDevice {
 public:
  // Before the program binds the register: its device then takes text.
  ScriptedTextDevice(ScriptedMachine& m, uint16_t port) : m_(m) { m_.TakeTextOn(port); }

  // Everything pushed so far, drained from the tap into the record.
  const std::vector<TapEntry>& Entries() {
    TapEntry e;
    while (m_.tap().Pop(e)) entries_.push_back(e);
    return entries_;
  }

  // The characters begun, in order, from entry `from` on (blanks are word
  // spaces), as a device keys them.
  std::string Text(size_t from = 0) {
    std::string text;
    const std::vector<TapEntry>& all = Entries();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].kind == TapEntry::Kind::kCharStart) text.push_back(static_cast<char>(all[i].ch));
    return text;
  }

  // The key of each character begun, one letter each: 1 .. 9 and 0 for F1
  // .. F10, I for Ins, A for the F3 after "+", K for keyboard sending, a
  // dot for none (the blank a stop leaves).
  std::string Sources(size_t from = 0) {
    std::string out;
    const std::vector<TapEntry>& all = Entries();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].kind == TapEntry::Kind::kCharStart) out.push_back(SourceLetter(all[i].source));
    return out;
  }

  // The kinds in order, one letter each: S start, E end, C cut end, X
  // stop, V speed.
  std::string Kinds(size_t from = 0) {
    std::string out;
    const std::vector<TapEntry>& all = Entries();
    for (size_t i = from; i < all.size(); ++i) {
      switch (all[i].kind) {
        case TapEntry::Kind::kCharStart:
          out.push_back('S');
          break;
        case TapEntry::Kind::kCharEnd:
          out.push_back(all[i].cut ? 'C' : 'E');
          break;
        case TapEntry::Kind::kStop:
          out.push_back('X');
          break;
        case TapEntry::Kind::kSpeed:
          out.push_back('V');
          break;
      }
    }
    return out;
  }

  static char SourceLetter(TapSource source) {
    const int n = static_cast<int>(source);
    if (n >= 1 && n <= 9) return static_cast<char>('0' + n);
    switch (source) {
      case TapSource::kNone:
        return '.';
      case TapSource::kIns:
        return 'I';
      case TapSource::kAutoF3:
        return 'A';
      case TapSource::kKeyboard:
        return 'K';
      default:
        return '0';  // F10
    }
  }

 private:
  ScriptedMachine& m_;
  std::vector<TapEntry> entries_;
};

}  // namespace varno::testing
