// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An allocator for the few large tables (the call history): each block is
// a mapping of its own, given back to the system when it is freed. The
// process locks its memory for the keyer, and locked pages freed into the
// heap can never be returned to the system: a table built and rebuilt on
// the heap would stay resident, locked, until the process ends, and make
// that end slow. A block of 2 MiB or more is asked for in huge pages, so
// half a million calls cost the end of the process a few dozen pages
// rather than ten thousand.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace varno {

namespace mapped_block {

inline constexpr size_t kHugePage = size_t{2} << 20;
inline constexpr size_t kPage = 4096;

inline size_t Rounded(size_t bytes) {
  const size_t unit = bytes >= kHugePage ? kHugePage : kPage;
  return (bytes + unit - 1) / unit * unit;
}

inline void* Take(size_t bytes) {
  const size_t size = Rounded(bytes);
  if (size < kHugePage) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
  // A huge page must start on its own boundary: map one more, cut the ends.
  void* p = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t raw = reinterpret_cast<uintptr_t>(p);
  const uintptr_t start = (raw + kHugePage - 1) & ~(kHugePage - 1);
  if (start > raw) munmap(p, start - raw);
  if (const uintptr_t tail = raw + size + kHugePage - (start + size); tail > 0)
    munmap(reinterpret_cast<void*>(start + size), tail);
  // Only advice: without huge pages the block works as well.
  madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

inline void Give(void* p, size_t bytes) { munmap(p, Rounded(bytes)); }

}  // namespace mapped_block

template <class T>
struct MappedAllocator {
  using value_type = T;
  MappedAllocator() = default;
  template <class U>
  MappedAllocator(const MappedAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(mapped_block::Take(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) { mapped_block::Give(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const MappedAllocator<U>&) const {
    return true;
  }
};

}  // namespace varno
