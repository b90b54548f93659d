// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The host's wall clock for the PC model. Read only: setting the program's
// time or date moves the Pc's own offset, never the host clock.

#include <cstdint>

#include "platform/backends.h"

namespace varno {

class LinuxClock final : public ClockBackend {
 public:
  // CLOCK_REALTIME as nanoseconds since 1970-01-01 UTC.
  int64_t UtcNanoseconds() override;
};

}  // namespace varno
