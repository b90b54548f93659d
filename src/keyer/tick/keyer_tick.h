// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyer's interrupt side: the timer handler on vector 8, the engine on
// a free vector of its own, the user tick on 1Ch and the clock it writes,
// and what the timer may sleep across while nothing is to be sent.
//
// Everything here runs holding the interrupt lock: it takes the keyer state
// and the Pc, never the System, never allocates and never blocks.

#include <array>
#include <cstdint>

#include "keyer/keyer_shared.h"
#include "platform/pc.h"

namespace varno {

// Vector 8: ten of every eleven interrupts step the engine and acknowledge
// the interrupt controller; the eleventh chains to the saved BIOS handler,
// which runs the user tick and acknowledges it itself.
void KeyerTick(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);
// One engine tick: the front of the send buffer, one step at a time.
void KeyerEngine(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);
// Vector 1Ch, about 18.2 times a second: the CQ loop, the active time and
// the clock on the top line.
void UserTick(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);

// The time of day as HH:MM:SS from the BIOS tick count, read as the QSO
// time stamps read it (base/bios_clock.h).
std::array<char, 8> ClockText(uint32_t bios_ticks);

// What the three vectors are called with: the state the handlers work on
// and the PC they run on.
struct TickContext {
  KeyerState& k;
  Pc& pc;
};

// The entries the vectors hold, each with a TickContext. The interrupt
// lock is held when they are called (IRQ0 delivery); debug builds check.
void TimerEntry(void* context);
void EngineEntry(void* context);
void UserTickEntry(void* context);

// While nothing is to be sent an engine tick changes only TickDivider,
// and a chained tick, when it reaches this context's UserTick through the
// BIOS handler, only counts until the user tick that reloads the CQ loop or
// writes the clock with a text the screen does not show yet.
class KeyerIdleIrq0s final : public IdleIrq0s {
 public:
  explicit KeyerIdleIrq0s(TickContext& tick) : tick_(tick) {}
  uint32_t Skippable() override;
  void Skip(uint32_t n) override;

 private:
  // Vector 8 chains to the BIOS handler and 1Ch is this context's UserTick.
  bool ChainedTicksAreOurs() const REQUIRES(tick_.k.interrupts);
  TickContext& tick_;
};

}  // namespace varno
