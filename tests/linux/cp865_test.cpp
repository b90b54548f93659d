// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/cp865.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

namespace varno {
namespace {

// glibc's own IBM865 table, one byte at a time.
char32_t GlibcIbm865(uint8_t byte) {
  // Naming the byte order keeps iconv from putting a byte order mark first, so one character comes
  // out as exactly four bytes.
  iconv_t cd = iconv_open("UTF-32LE", "IBM865");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc has no IBM865 converter";
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* in_at = in;
  char* out_at = reinterpret_cast<char*>(out);
  size_t in_left = 1, out_left = sizeof out;
  const size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  // iconv counts out_left down as it writes: 8 - 4 = 4 means one code point came out. The value
  // for a failure lies above U+10FFFF, so it can't pass for a character.
  if (done == static_cast<size_t>(-1) || out_left != 4) return 0xFFFFFFFF;
  // Low byte first: 54 25 00 00 gives 0x2554, the ╔. The top byte is widened before its shift,
  // which could overflow an int.
  return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
}

TEST(Cp865, PrintableBytesAreGlibcsIbm865) {
  for (int byte = 0x20; byte <= 0xFE; ++byte) {
    if (byte == 0x7F) continue;  // the PC shows a house where glibc has DEL
    EXPECT_EQ(kCp865ToUnicode[byte], GlibcIbm865(static_cast<uint8_t>(byte))) << std::hex << "byte " << byte;
  }
}

// A picture's place in the string is its byte, so the leading blank is byte 0 and ↑ is 0x18.
TEST(Cp865, ControlBytesShowThePcsPictures) {
  const std::u32string pictures = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  for (int byte = 0; byte < 0x20; ++byte) EXPECT_EQ(kCp865ToUnicode[byte], pictures[byte]) << "byte " << byte;
  EXPECT_EQ(kCp865ToUnicode[0x7F], U'⌂');
  EXPECT_EQ(kCp865ToUnicode[0xFF], U' ');  // no-break space, shown blank
}

// The samples cover UTF-8 lengths of one (A), two (ø) and three bytes (╔).
TEST(Cp865, Utf8OfGlyphs) {
  EXPECT_EQ(kCp865Utf8['A'].view(), "A");
  EXPECT_EQ(kCp865Utf8[0x9B].view(), "ø");
  EXPECT_EQ(kCp865Utf8[0x9D].view(), "Ø");
  EXPECT_EQ(kCp865Utf8[0xC9].view(), "╔");
  EXPECT_EQ(kCp865Utf8[0x18].view(), "↑");
  EXPECT_EQ(kCp865Utf8[0x00].view(), " ");
}

// The round trip leaves out 0xFF, since its blank goes back to 0x20.
TEST(Cp865, TypedCharactersBackToTheirByte) {
  for (int byte = 0x20; byte <= 0xFE; ++byte) {
    if (byte == 0x7F) continue;
    EXPECT_EQ(UnicodeToCp865(kCp865ToUnicode[byte]), byte) << std::hex << "byte " << byte;
  }
  const struct {
    char32_t typed;
    std::optional<uint8_t> byte;
  } cases[] = {
      {U'ø', 0x9B},          {U'Ø', 0x9D},
      {U'æ', 0x91},          {U'Æ', 0x92},
      {U'å', 0x86},          {U'Å', 0x8F},
      {U'\u00A0', 0xFF},     // no-break space
      {U'³', std::nullopt},  // not in the code page
      {U'☺', std::nullopt},  // a picture glyph is no key
      {U'\r', std::nullopt}, {U'\x7F', std::nullopt},
  };
  // The plus promotes the char32_t to an integer, which the stream prints as a number.
  for (const auto& c : cases) EXPECT_EQ(UnicodeToCp865(c.typed), c.byte) << "U+" << std::hex << +c.typed;
}

}  // namespace
}  // namespace varno
