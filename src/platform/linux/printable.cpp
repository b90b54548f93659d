// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/printable.h"

#include "platform/linux/cp865.h"

namespace varno {

// Turns each byte of the text into a hex escape, itself or a table entry.
std::string PrintableUtf8(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, 9Bh would be negative and pass for a control byte.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else if (byte < 0x80) {
      out += c;
    } else {
      out += kCp865Utf8[byte].view();
    }
  }
  return out;
}

}  // namespace varno
