// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clock and the host of a Pc that a test of the Linux backends builds
// for itself (a job stopped and resumed, a signal met in a child): the
// clock stands still at 0 and the host has all its memory and never sleeps.

#include <cstdint>

#include "platform/pc.h"

namespace varno::testing {

class StillClock : public ClockBackend {
 public:
  int64_t UtcNanoseconds() override { return 0; }
};

class IdleHost : public HostBackend {
 public:
  uint32_t LargestFreeBlock() override { return 640 * 1024; }
  void Sleep(uint32_t) override {}
};

}  // namespace varno::testing
