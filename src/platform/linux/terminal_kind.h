// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the terminal and the locale can show: a TERM without cursor
// addressing cannot hold the 80x25 screen, and a locale that is not UTF-8
// needs the screen's characters in its own bytes, or in plain ASCII, not
// UTF-8 bytes it shows as garbage.

#include <array>
#include <optional>
#include <string>

#include "platform/linux/cp865.h"

namespace varno {

// The bytes the terminal is sent for each code page 865 byte on screen.
using GlyphTable = std::array<Utf8Glyph, 256>;

// Why the terminal TERM names cannot hold the screen (unset, empty or
// "dumb"), as one line without "varno: "; nullopt when it can.
std::optional<std::string> RefusedTerminal(const char* term);

// The table for a character set as nl_langinfo(CODESET) names it: UTF-8
// as it always was; in another set each glyph as that set's one byte where
// it has one (Ø in ISO-8859-1), else plain ASCII (boxes of + - |, blocks
// as #, Ø as 0 so that TRØ and TRO stay apart).
GlyphTable GlyphsForCodeset(const std::string& codeset);

// The character set of the locale the environment names (LC_ALL, LC_CTYPE,
// LANG), without changing the program's own locale; ANSI_X3.4-1968 (ASCII)
// when that locale is not installed.
std::string LocaleCodeset();

}  // namespace varno
