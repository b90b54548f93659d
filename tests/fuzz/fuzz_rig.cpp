// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/fuzz_rig.h"

#include "support/system_setup.h"

namespace varno::fuzzing {

// The members are built first in declared order, disk, machine, then s, as each takes the one
// before.
FuzzRig::FuzzRig(uint16_t capacity) {
  testing::InstallTwoComsAndLpt1(machine.pc());
  testing::PrepareKeyer(s);
  testing::PrepareSystem(s, capacity);
}

}  // namespace varno::fuzzing
