// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/cp865.h"

namespace varno {

std::optional<uint8_t> UnicodeToCp865(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<uint8_t>(c);
  if (c == 0x00A0) return uint8_t{0xFF};
  if (c < 0x80) return std::nullopt;
  // One key press at a time: a scan of 127 entries costs nothing.
  for (int i = 0x80; i <= 0xFE; ++i)
    if (kCp865ToUnicode[i] == c) return static_cast<uint8_t>(i);
  return std::nullopt;
}

}  // namespace varno
