// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A counted string as stored in memory and in the files: one length byte,
// then room for N characters of code page 865. Assigning a shorter value
// leaves the bytes behind it as they were, so a record read from disk and
// written back is the same byte for byte.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace varno {

template <size_t N>
struct CountedString {
  static_assert(N >= 1 && N <= 255);
  uint8_t length;
  std::array<char, N> data;

  // A length byte larger than the field (a damaged record) is clamped.
  size_t size() const { return std::min<size_t>(length, N); }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return {data.data(), size()}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }

  // Takes at most N characters of text; the rest is cut.
  CountedString& operator=(std::string_view text) {
    const size_t n = std::min(text.size(), N);
    std::memmove(data.data(), text.data(), n);
    length = static_cast<uint8_t>(n);
    return *this;
  }
  void clear() { length = 0; }

  char operator[](size_t i) const { return i < size() ? data[i] : '\0'; }

  friend bool operator==(const CountedString& a, std::string_view b) { return a.view() == b; }
};

template <size_t N>
CountedString<N> MakeCounted(std::string_view text) {
  CountedString<N> s{};
  s = text;
  return s;
}

}  // namespace varno
