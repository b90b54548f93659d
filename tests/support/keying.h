// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads the keying back as the contest heard it: the recorded writes of a
// keying register (or the speaker's tone events) become key-down and
// key-up spans in engine ticks, and the spans become text, so a keyer test
// reads Keyed(machine) == "CQ TEST LA1ABC".

#include <cstdint>
#include <string>
#include <vector>

#include "support/scripted.h"
#include "support/system_rig.h"
#include "system.h"

namespace varno::testing {

// The lengths the decoder holds the spans to, in engine ticks: speed 32 at
// the start ratios unless told.
struct KeyTiming {
  uint16_t dot = 9, dash = 28, element_gap = 6, char_gap = 28;
};

struct KeySpan {
  bool down;
  uint64_t ticks;  // engine ticks
  bool operator==(const KeySpan&) const = default;
};

// Engine ticks up to and including IRQ0 number n, the keyer installed at
// IRQ0 0: every eleventh IRQ0 goes to the BIOS instead.
uint64_t EngineTicks(uint64_t irq0);

// The spans of the key on a keying register (a COM base + 4: DTR set is
// down; an LPT base + 2: Select-In clear is down), from the first key-down
// to the last key-up, writes before from_irq0 left out.
std::vector<KeySpan> LineSpans(const std::vector<ScriptedMachine::PortWrite>& writes, uint16_t port,
                               uint64_t from_irq0 = 0);
// The same for the sidetone.
std::vector<KeySpan> ToneSpans(const std::vector<ScriptedMachine::ToneEvent>& tones, uint64_t from_irq0 = 0);

// Spans into text. Every key-down must be a dot or a dash exactly; a key-up
// of G + 2 joins two elements, C + 3 ends a character, and each further
// G + 2 is a blank between words. Ticks beyond that (each character taken
// without keying: a mark, "+", "-", a comma) are let pass. Anything else
// shows as "<down n>" or "<up n>", an unknown pattern as "<.-.-.->".
std::string DecodeSpans(const std::vector<KeySpan>& spans, const KeyTiming& timing = {});

// What the keying register written last keyed, from from_irq0 on.
std::string Keyed(const ScriptedMachine& m, const KeyTiming& timing = {}, uint64_t from_irq0 = 0);
// What the sidetone sounded.
std::string Heard(const ScriptedMachine& m, const KeyTiming& timing = {}, uint64_t from_irq0 = 0);

// A rig's System as start-up leaves it just before the entry loop: the
// keyer's defaults and port tables, the current QSO published, the three
// handlers installed and the timer sped up.
void StartKeyer(System& s);
// The send buffer, read under the guard from any thread.
std::string SendBufferOf(System& s);
// Fires IRQ0s until nothing is left to send, at most limit of them.
// Returns the IRQ0s fired.
int TickUntilSent(ScriptedMachine& m, System& s, int limit = 20000);

// A System on the test thread with the keyer started on a machine with
// COM1, COM2 and LPT1, and COM2 (2FCh) bound. IRQ0 is fired by hand from
// the same thread.
struct KeyerRig {
  KeyerRig();
  System& s() { return rig.s(); }
  ScriptedMachine& m() { return rig.harness.machine(); }
  Pc& pc() { return rig.harness.pc(); }
  // Queues text, fires IRQ0s until it has gone, and says what was keyed.
  std::string Send(std::string_view text, const KeyTiming& timing = {});
  SystemRig rig;
};

inline constexpr uint16_t kCom2Register = 0x2FC, kLpt1Register = 0x37A;

}  // namespace varno::testing
