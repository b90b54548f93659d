// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_clock.h"

#include <time.h>

namespace varno {

int64_t LinuxClock::UtcNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The seconds are widened first, so the multiplication is 64-bit whatever width time_t has.
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace varno
