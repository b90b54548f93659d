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

  // Sleeps in slices of at most 10 ms and returns as soon as the Pc has a
  // key waiting (which also lets a hang-up end the wait).
  void Sleep(uint32_t ms) override;

 private:
  std::atomic<Pc*> pc_{nullptr};  // set once by the main flow, read by it
};

}  // namespace varno
