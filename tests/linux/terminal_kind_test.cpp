// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal a screen can be drawn on, and the bytes of each character
// in the locale's own character set.

#include "platform/linux/terminal_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/linux/ansi_renderer.h"

namespace varno {
namespace {

TEST(RefusedTerminal, OnlyATerminalWithCursorAddressing) {
  EXPECT_NE(RefusedTerminal(nullptr), std::nullopt);
  EXPECT_NE(RefusedTerminal(""), std::nullopt);
  EXPECT_EQ(RefusedTerminal("dumb").value_or("").substr(0, 32), "TERM=dumb has no cursor addressi");
  for (const char* term : {"xterm", "xterm-256color", "linux", "screen", "tmux-256color", "vt100"})
    EXPECT_EQ(RefusedTerminal(term), std::nullopt) << term;
}

std::string Shown(const GlyphTable& glyphs, uint8_t byte) { return std::string(glyphs[byte].view()); }

TEST(GlyphsForCodeset, TheLocalesOwnCharactersOrPlainAscii) {
  const GlyphTable utf8 = GlyphsForCodeset("UTF-8"), latin1 = GlyphsForCodeset("ISO-8859-1"),
                   ascii = GlyphsForCodeset("ANSI_X3.4-1968");
  const struct {
    uint8_t byte;
    const char* utf8;
    const char* latin1;
    const char* ascii;
  } cases[] = {
      {'A', "A", "A", "A"},
      {0x9D, "\xC3\x98", "\xD8", "0"},  // Ø: TRØ and TRO apart even in ASCII
      {0x9B, "\xC3\xB8", "\xF8", "o"},
      {0x92, "\xC3\x86", "\xC6", "A"},   // Æ
      {0x8F, "\xC3\x85", "\xC5", "A"},   // Å
      {0xC9, "\xE2\x95\x94", "+", "+"},  // ╔: Latin-1 has no box drawing
      {0xCD, "\xE2\x95\x90", "-", "-"},  // ═
      {0xBA, "\xE2\x95\x91", "|", "|"},  // ║
      {0xDB, "\xE2\x96\x88", "#", "#"},  // █, the dupe's marks
      {0x18, "\xE2\x86\x91", "^", "^"},  // ↑ of the help's title
      {0xFF, " ", " ", " "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(utf8, c.byte), c.utf8) << int{c.byte};
    EXPECT_EQ(Shown(latin1, c.byte), c.latin1) << int{c.byte};
    EXPECT_EQ(Shown(ascii, c.byte), c.ascii) << int{c.byte};
  }
  EXPECT_EQ(GlyphsForCodeset("utf8")[0x9D].view(), utf8[0x9D].view());
  // Outside UTF-8 every cell is one byte, and none a control byte.
  const GlyphTable unknown = GlyphsForCodeset("no such set");
  for (const GlyphTable* table : {&latin1, &ascii, &unknown}) {
    for (int byte = 0; byte < 256; ++byte) {
      const std::string shown = Shown(*table, static_cast<uint8_t>(byte));
      ASSERT_EQ(shown.size(), 1u) << byte;
      const auto c = static_cast<unsigned char>(shown[0]);
      EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c >= 0xA0) << byte;
    }
  }
}

TEST(GlyphsForCodeset, TheRendererWritesThem) {
  AnsiRenderer renderer;
  renderer.UseGlyphs(GlyphsForCodeset("ANSI_X3.4-1968"));
  ScreenFrame frame;
  for (size_t i = 0; i < frame.cells.size(); i += 2) {
    frame.cells[i] = ' ';
    frame.cells[i + 1] = 0x07;
  }
  const uint8_t box[] = {0xC9, 0xCD, 0xBB, 'T', 'R', 0x9D};
  for (size_t i = 0; i < sizeof box; ++i) frame.cells[i * 2] = box[i];
  const std::string bytes = renderer.Render(frame);
  EXPECT_NE(bytes.find("+-+TR0"), std::string::npos);
  for (unsigned char c : bytes) EXPECT_LT(c, 0x80);
}

}  // namespace
}  // namespace varno
