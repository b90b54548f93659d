// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/terminal_kind.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <string_view>

namespace varno {

namespace {

bool IsUtf8(std::string codeset) {
  for (char& c : codeset)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return codeset == "UTF-8" || codeset == "UTF8";
}

// The ASCII stand-in of each glyph above 7Eh and of the PC's pictures.
char AsciiOf(uint8_t byte) {
  // clang-format off
  static constexpr std::string_view kLow =   // 00h-1Fh: the pictures
      " *******" "*o******" "><|!PS#|" "^v><--^v";
  static constexpr std::string_view kHigh =  // 80h-FFh
      "CueaaaaceeeiiiAA" "EaAooouuyOUoL0Pf"   // 9Bh o-slash, 9Dh O-slash
      "aiounNao?--%%!<*"                      // A0h
      "###|++++++|+++++"                      // B0h: shades, then box drawing
      "++++-++++++++-++"                      // C0h
      "+++++++++++#####"                      // D0h: DBh-DFh blocks
      "aBGpSsmtFTOd8fen"                      // E0h: Greek and signs
      "=+><||/~o..vn2# ";                     // F0h
  static_assert(kLow.size() == 32 && kHigh.size() == 128);
  // clang-format on
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return '^';
  if (byte < 0x80) return static_cast<char>(byte);
  return kHigh[byte - 0x80];
}

}  // namespace

std::optional<std::string> RefusedTerminal(const char* term) {
  if (!term || !*term)
    return std::string(
        "TERM is not set: varno draws an 80x25 screen and needs a terminal with cursor "
        "addressing (TERM=xterm, linux, screen, tmux)");
  if (std::string_view(term) == "dumb")
    return std::string(
        "TERM=dumb has no cursor addressing: varno draws an 80x25 screen and needs a terminal "
        "that has (TERM=xterm, linux, screen, tmux)");
  return std::nullopt;
}

GlyphTable GlyphsForCodeset(const std::string& codeset) {
  if (IsUtf8(codeset)) return kCp865Utf8;
  GlyphTable glyphs{};
  iconv_t to_locale = iconv_open(codeset.c_str(), "UTF-8");
  for (int byte = 0; byte < 256; ++byte) {
    char out[8];
    size_t made = 0;
    if (to_locale != reinterpret_cast<iconv_t>(-1) && byte >= 0x80) {
      const Utf8Glyph utf8 = kCp865Utf8[static_cast<size_t>(byte)];
      char in[4];
      std::memcpy(in, utf8.bytes.data(), utf8.length);
      char* in_at = in;
      size_t in_left = utf8.length;
      char* out_at = out;
      size_t out_left = sizeof out;
      iconv(to_locale, nullptr, nullptr, nullptr, nullptr);
      if (iconv(to_locale, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1) && in_left == 0)
        made = sizeof out - out_left;
    }
    const auto first = static_cast<unsigned char>(out[0]);
    // One byte of the set's own, and never a C1 control (9Bh is a CSI to
    // a terminal that reads 8-bit controls).
    if (made == 1 && first >= 0xA0)
      glyphs[static_cast<size_t>(byte)] = {{out[0], 0, 0, 0}, 1};
    else
      glyphs[static_cast<size_t>(byte)] = {{AsciiOf(static_cast<uint8_t>(byte)), 0, 0, 0}, 1};
  }
  if (to_locale != reinterpret_cast<iconv_t>(-1)) iconv_close(to_locale);
  return glyphs;
}

std::string LocaleCodeset() {
  const locale_t wanted = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (wanted == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
  std::string codeset = nl_langinfo_l(CODESET, wanted);
  freelocale(wanted);
  return codeset;
}

}  // namespace varno
