// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's text as one line for the operator's terminal, outside the
// program's own screen (the report printed after the terminal is put
// back). Text from the files may hold any byte: a control byte written raw
// would act on the terminal (ESC[2J clears it), so each is shown as \xNN;
// the bytes 80h-FEh are code page 865 letters and signs, shown in UTF-8 as
// the program's screen shows them (9Dh is Ø), never raw, where 9Bh would be
// a CSI to a terminal that reads 8-bit controls.

#include <string>
#include <string_view>

namespace varno {

// Bytes 00h-1Fh and 7Fh as \x and two lower-case hex digits; 20h-7Eh as
// they are; 80h-FFh as the UTF-8 of their code page 865 glyph (FFh, a
// no-break space, as a space).
std::string PrintableUtf8(std::string_view text);

}  // namespace varno
