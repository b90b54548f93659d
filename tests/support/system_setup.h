// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The System set-up that the test rigs and the fuzz targets share, without
// gtest: a machine's ports, and a System given the state start-up would
// give it for LA9XX in Østfold ("B") on the log "TEST".

#include <cstdint>

#include "platform/pc.h"
#include "system.h"

namespace varno::testing {

// A machine with two serial ports and a parallel one (COM1, COM2, LPT1),
// so a stored keying port can be found and bound.
void InstallTwoComsAndLpt1(Pc& pc);

// Gives a System the state a start-up would: the built-in counties, slots
// for a log of the given capacity, the names of the log "TEST", the own
// station and the own county as the first QSO's message sent.
void PrepareSystem(System& s, uint16_t capacity = 1000);

// The keyer's defaults and the port tables read from the machine, as
// start-up leaves them before a keying port is bound.
void PrepareKeyer(System& s);

}  // namespace varno::testing
