// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Memory and waiting on Linux, for the DOS memory service and the BIOS
// wait service.

#include <atomic>
#include <cstdint>

#include "platform/backends.h"
#include "platform/pc.h"

namespace varno {

class LinuxHost final : public HostBackend {
 public:
  // The Pc is built after its backends: attach it before the first Sleep.
  // Until then Sleep cannot be cut short by a key.
  void Attach(Pc* pc) { pc_.store(pc); }

  // The memory this process could still get: MemAvailable of the machine,
  // less when an address-space limit (RLIMIT_AS) leaves less room; at most
  // 4 GiB - 1.
  uint32_t LargestFreeBlock() override;

  // Waits on the Pc's keyboard with a deadline: returns at the deadline, or
  // at once when a key comes, a hang-up is asked or the machine is switched
  // off.
  void Sleep(uint32_t ms) override;

 private:
  std::atomic<Pc*> pc_{nullptr};  // set once by the main flow, read by it
};

}  // namespace varno
