// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keying register's bits as the interrupt side and a guarded main flow
// write them: one element tick of the bound set, the stop, the drops of a
// port's lines, the key-up state of a parallel port just bound, and PTT on
// the RTS line of a keying serial port.

#include <cstdint>

#include "keyer/keyer_shared.h"
#include "platform/pc.h"

namespace varno {

// One engine tick of a dot or a dash on the bound set. With no set bound,
// or a device bound that times its own elements (a dry run), the element
// is timed and the sidetone sounds, and the line is left alone.
void KeyDot(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);
void KeyDash(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);

// Ends all sending at once: key up, PTT down, tone off, one blank left to
// send, the CQ loop held, and the stop told to the character tap.
void StopSendingLocked(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);

// Drop the lines of the port at KeyingPort: before another port is
// selected, and at quit. With no set bound, or in a dry run, they leave
// the register alone.
void DropDtrOut2Locked(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);
void DropDtrRtsLocked(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);

// The serial or the parallel set on the keying register `port`; the
// parallel port is put in its key-up state first (Strobe, then Select-In).
// The serial register is not written: DTR stays as it is until the first
// element or stop. dry_run: the device behind the port times its own
// elements from the character tap, and no line is keyed.
void BindSerialLocked(KeyerState& k, uint16_t port, bool dry_run) REQUIRES(k.interrupts);
void BindParallelLocked(KeyerState& k, Pc& pc, uint16_t port, bool dry_run) REQUIRES(k.interrupts);

// PTT applies: PTT on, the serial set bound, and its DTR line keyed.
bool PttKeys(const KeyerState& k) REQUIRES(k.interrupts);
// Before the first key-down of a character: raises RTS when it is down,
// and true while the lead still holds the element back (one engine tick
// each).
bool PttLeadHoldsLocked(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);
// After each engine tick: the tail counts from the last key-up, and RTS
// goes down when it has passed and nothing more is to be keyed.
void PttAfterTickLocked(KeyerState& k, Pc& pc) REQUIRES(k.interrupts);

}  // namespace varno
