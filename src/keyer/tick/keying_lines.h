// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keying register's bits as the interrupt side and a guarded main flow
// write them: one element tick of the bound set, the stop, the drops of a
// port's lines and the key-up state of a parallel port just bound.

#include <cstdint>

#include "keyer/keyer_state.h"
#include "platform/pc.h"

namespace varno {

// One engine tick of a dot or a dash on the bound set. With no set bound
// the element is timed and the sidetone sounds, and the line is left alone.
void KeyDot(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);
void KeyDash(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);

// Ends all sending at once: key up, tone off, one blank left to send, the
// CQ loop held.
void StopSendingLocked(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);

// Drop the lines of the port at KeyingPort: before another port is
// selected, and at quit. With no set bound they leave the register alone.
void DropDtrOut2Locked(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);
void DropDtrRtsLocked(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);

// The serial or the parallel set on the keying register `port`; the
// parallel port is put in its key-up state first (Strobe, then Select-In).
// The serial register is not written: DTR stays as it is until the first
// element or stop.
void BindSerialLocked(KeyerState& k, uint16_t port) REQUIRES(k.interrupts);
void BindParallelLocked(KeyerState& k, Pc& pc, uint16_t port) REQUIRES(k.interrupts);

}  // namespace varno
