// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyer's interrupt side: the timer handler on vector 8, the engine on
// a free vector of its own, the user tick on 1Ch and the clock it writes,
// and the owner that installs them and takes them down again.
//
// The handlers take the keyer state and the Pc, never the System; they run
// holding the interrupt lock, never allocate and never block.

#include <array>
#include <cstdint>

#include "keyer/keyer_state.h"
#include "platform/pc.h"

namespace varno {

// The first vector from 255 down to 90 that holds all zeros, or 253 when
// every one of them is in use.
uint8_t FindFreeVector(const Pc& pc);

// Vector 8: ten of every eleven interrupts step the engine and acknowledge
// the interrupt controller; the eleventh chains to the saved BIOS handler,
// which runs the user tick and acknowledges it itself.
void KeyerTick(KeyerState& k, Pc& pc);
// One engine tick: the front of the send buffer, one step at a time.
void KeyerEngine(KeyerState& k, Pc& pc);
// Vector 1Ch, about 18.2 times a second: the CQ loop, the active time and
// the clock on the top line.
void UserTick(KeyerState& k, Pc& pc);

// The time of day as HH:MM:SS from the BIOS tick count, read as the QSO
// time stamps read it: an hour count past 23 is 23:59:59.
std::array<char, 8> ClockText(uint32_t bios_ticks);

// Installs the three handlers and speeds the timer up; uninstalls them on
// every way out. Declared last in the System, so it runs first when the
// System goes, and no handler is left pointing into it.
class KeyerOwner {
 public:
  KeyerOwner(Pc& pc, KeyerState& k) : pc_(pc), k_(k), idle_(*this) {}
  ~KeyerOwner() { Uninstall(); }
  KeyerOwner(const KeyerOwner&) = delete;
  KeyerOwner& operator=(const KeyerOwner&) = delete;

  // Saves vectors 8, 1Ch and EngineVector and points them at KeyerTick,
  // UserTick and KeyerEngine, then loads the timer divisor 5957 (about
  // 200.3 interrupts a second).
  void Install();
  // StopSending, DropDtrOut2, DropDtrRts, the three vectors back, the
  // timer divisor FFFFh, the line device let go. Does what is still to be
  // undone; safe to call again.
  void Uninstall();
  bool Installed() const { return installed_; }

 private:
  // While nothing is to be sent an engine tick changes only TickDivider,
  // and a chained tick, when it reaches this UserTick through the BIOS
  // handler, only counts until the user tick that reloads the CQ loop or
  // writes the clock with a text the screen does not show yet.
  class Idle final : public IdleIrq0s {
   public:
    explicit Idle(KeyerOwner& owner) : owner_(owner) {}
    uint32_t Skippable() override;
    void Skip(uint32_t n) override;

   private:
    // Vector 8 chains to the BIOS handler and 1Ch is this owner's UserTick.
    bool ChainedTicksAreOurs() const;
    KeyerOwner& owner_;
  };

  static void TimerEntry(void* owner);
  static void EngineEntry(void* owner);
  static void UserTickEntry(void* owner);

  Pc& pc_;
  KeyerState& k_;
  Idle idle_;
  bool installed_ = false;  // main flow only
};

}  // namespace varno
