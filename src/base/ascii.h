// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Comparing file names the way DOS does: the letters a to z match their
// capitals, every other byte only itself.

#include <string_view>

namespace varno {

inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace varno
