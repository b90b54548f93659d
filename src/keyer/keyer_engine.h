// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The owner of the keyer's interrupt side (keyer/tick/): it installs the
// handlers and takes them down again.

#include <cstdint>

#include "keyer/keyer_shared.h"
#include "keyer/tick/keyer_tick.h"
#include "platform/pc.h"

namespace varno {

// The first vector from 255 down to 90 that holds all zeros, or 253 when
// every one of them is in use.
uint8_t FindFreeVector(const Pc& pc);

// Installs the three handlers and speeds the timer up; uninstalls them on
// every way out. Declared last in the System, so it runs first when the
// System goes, and no handler is left pointing into it.
class KeyerOwner {
 public:
  KeyerOwner(Pc& pc, KeyerState& k) : pc_(pc), k_(k), tick_{k, pc}, idle_(tick_) {}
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
  Pc& pc_;
  KeyerState& k_;
  TickContext tick_;        // what the handlers are called with
  KeyerIdleIrq0s idle_;     // what the timer may sleep across
  bool installed_ = false;  // main flow only
};

}  // namespace varno
