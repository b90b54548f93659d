// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mapped_allocator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace varno {
namespace {

// The process's mappings, read without allocating: the reading must not
// map anything itself, under a sanitizer's allocator too.
struct Range {
  uintptr_t from, to;
  bool heap;
};
template <class Visit>
void ForEachMapping(Visit visit) {
  static char text[1 << 20];
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  size_t size = 0;
  for (ssize_t n; (n = read(fd, text + size, sizeof text - 1 - size)) > 0;) size += static_cast<size_t>(n);
  close(fd);
  text[size] = 0;
  for (char* line = text; *line;) {
    char* end = std::strchr(line, '\n');
    if (end) *end = 0;
    char* dash = nullptr;
    const uintptr_t from = std::strtoull(line, &dash, 16);
    const uintptr_t to = std::strtoull(dash + 1, nullptr, 16);
    visit(Range{from, to, std::strstr(line, "[heap]") != nullptr});
    if (!end) break;
    line = end + 1;
  }
}

bool Mapped(uintptr_t start, uintptr_t end) {
  bool found = false;
  ForEachMapping([&](const Range& r) { found = found || (r.from < end && start < r.to); });
  return found;
}

// The bytes of all mappings but the heap's.
size_t MappedBytes() {
  size_t bytes = 0;
  ForEachMapping([&](const Range& r) { bytes += r.heap ? 0 : r.to - r.from; });
  return bytes;
}

// Every size around the page and huge-page edges: the whole block can be
// written, a huge one starts on its boundary, and the free gives back all
// that was mapped for it and nothing of its neighbours.
TEST(MappedAllocator, GivesBlocksWholeAndTakesThemBackWhole) {
  constexpr size_t kHuge = mapped_block::kHugePage;
  for (const size_t bytes :
       {size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, kHuge - 1, kHuge, kHuge + 1, 3 * kHuge + 17}) {
    SCOPED_TRACE(bytes);
    MappedAllocator<char> allocator;
    const size_t before = MappedBytes();
    char* block = allocator.allocate(bytes);
    std::memset(block, 0x5A, bytes);
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    if (bytes >= kHuge) EXPECT_EQ(start % kHuge, 0u);
    // A neighbour mapped right after the block must outlive its free.
    char* neighbour = allocator.allocate(1);
    neighbour[0] = 1;
    allocator.deallocate(block, bytes);
    EXPECT_FALSE(Mapped(start, start + bytes));
    EXPECT_EQ(neighbour[0], 1);
    allocator.deallocate(neighbour, 1);
    EXPECT_EQ(MappedBytes(), before);
  }
}

TEST(MappedAllocator, AVectorGrowsAndKeepsItsElements) {
  std::vector<uint32_t, MappedAllocator<uint32_t>> numbers;
  for (uint32_t i = 0; i < 1'000'000; ++i) numbers.push_back(i * 7);
  for (uint32_t i = 0; i < 1'000'000; i += 9973) ASSERT_EQ(numbers[i], i * 7);
}

}  // namespace
}  // namespace varno
