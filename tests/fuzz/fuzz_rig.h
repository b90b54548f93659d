// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A System on the scripted PC with its files in memory, for the fuzz
// targets: the machine's ports and the keyer's defaults, and the System set
// up as for the program tests (support/system_setup.h). Nothing here reads
// a key.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/memory_disk.h"
#include "support/scripted.h"
#include "system.h"

namespace varno::fuzzing {

struct FuzzRig {
  explicit FuzzRig(uint16_t capacity = 1000);
  MemoryDisk disk;
  ScriptedMachine machine{"", &disk};
  System s{machine.pc(), {}};
};

// What a target found wrong: said on standard error, then a crash, so the
// fuzzer keeps the input.
[[noreturn]] inline void Fault(std::string_view what) {
  std::fprintf(stderr, "fuzz fault: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace varno::fuzzing
