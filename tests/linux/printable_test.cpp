// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/printable.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/linux/cp865.h"

namespace varno {
namespace {

TEST(PrintableUtf8, ReportsShowFileTextWithoutActingOnTheTerminal) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      // A parameter line that would clear the operator's terminal.
      {"Runtime error 106 at reading TEST.PAR line 9: \"\x1b[2J\" is not a number",
       "Runtime error 106 at reading TEST.PAR line 9: \"\\x1b[2J\" is not a number"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\r\n\x07\x1f\x7f", "\\x09\\x0d\\x0a\\x07\\x1f\\x7f"},
      {"LA1ABC/A 599 OSL ~ \\", "LA1ABC/A 599 OSL ~ \\"},  // ASCII as it is
      // Code page 865 as the program's screen shows it.
      {"\x9d\x9b\x92\x91\x8f\x86", "ØøÆæÅå"},
      {"\x9b[2J", "ø[2J"},  // 9Bh is ø, not an 8-bit CSI
      {"\xff", " "},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableUtf8(c.text), c.shown);
}

// Whatever the byte, what is written decodes to no control character, C0
// or C1: the terminal only ever shows it.
TEST(PrintableUtf8, NoByteComesOutAsAControl) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string shown = PrintableUtf8(std::string(1, static_cast<char>(byte)));
    char32_t code = 0;
    int following = 0;
    for (const char c : shown) {
      const auto b = static_cast<unsigned char>(c);
      if (following > 0) {
        ASSERT_EQ(b & 0xC0, 0x80) << "byte " << byte;
        code = (code << 6) | (b & 0x3F);
        --following;
      } else if (b < 0x80) {
        code = b;
      } else {
        following = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        code = b & (0x3F >> following);
      }
      if (following == 0) {
        EXPECT_FALSE(code < 0x20 || (code >= 0x7F && code < 0xA0))
            << "byte " << byte << " gives U+" << std::hex << static_cast<uint32_t>(code);
      }
    }
    ASSERT_EQ(following, 0) << "byte " << byte << ": UTF-8 cut short";
    if (byte >= 0x80) {
      EXPECT_EQ(shown, kCp865Utf8[byte].view()) << "byte " << byte;
    }
  }
}

}  // namespace
}  // namespace varno
