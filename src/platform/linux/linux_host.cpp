// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_host.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>

namespace varno {

namespace {

// MemAvailable from /proc/meminfo; from sysinfo on kernels without it.
uint64_t MachineAvailable() {
  if (FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    unsigned long long kib = 0;
    bool found = false;
    // Reading stops at the first line that yields a number; lines with another label convert
    // nothing and leave kib alone.
    while (!found && std::fgets(line, sizeof line, f))
      found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(f);
    if (found) return static_cast<uint64_t>(kib) * 1024;
  }
  struct sysinfo info {};
  // freeram and bufferram count units of mem_unit bytes, so the sum is scaled, in 64 bits.
  if (sysinfo(&info) == 0) return (static_cast<uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
  return 0;
}

// Room left under RLIMIT_AS; the maximum when there is no limit.
uint64_t AddressSpaceRoom() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<uint64_t>::max();
  // Stays 0 when statm cannot be read; the whole limit then counts as room.
  uint64_t used = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "re")) {
    unsigned long long pages = 0;
    // The first field of statm is the total virtual size in pages, the quantity RLIMIT_AS limits.
    if (std::fscanf(f, "%llu", &pages) == 1)
      used = static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    std::fclose(f);
  }
  const uint64_t cap = limit.rlim_cur;
  // The limit can be lowered below what is already mapped; the unsigned difference would then wrap
  // to a huge value.
  return cap > used ? cap - used : 0;
}

}  // namespace

uint32_t LinuxHost::LargestFreeBlock() {
  const uint64_t bytes = std::min(MachineAvailable(), AddressSpaceRoom());
  // Clamped before the cast: exactly 4 GiB would otherwise be cut to 0.
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max()));
}

void LinuxHost::Sleep(uint32_t ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  if (Pc* pc = pc_.load()) {
    pc->WaitForKeyUntil(deadline);
  } else {
    std::this_thread::sleep_until(deadline);
  }
}

}  // namespace varno
