// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command words: a word typed into the call field instead of a call
// switches the keyer, the sidetone, the keying port and the instant check,
// or opens the help, the lists and the dialogs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system_fwd.h"

namespace varno {

// What the entry loop does after RunCommandWord.
namespace command_outcome {
inline constexpr uint8_t kNotACommand = 0;   // the text is the QSO's call
inline constexpr uint8_t kHandled = 1;       // empty the call field
inline constexpr uint8_t kRefillPrefix = 2;  // "LA" in the call field when FIXLA is on
}  // namespace command_outcome

// Runs the word in text (judged on its first 14 characters) and gives the
// outcome; an empty text counts as handled and runs nothing.
uint8_t RunCommandWord(System& s, std::string_view text);
// Every word RunCommandWord knows, in the order it tries them; a word that
// takes a number (CQCQ, SOUND, QRQ, COM, LPT) without it.
std::vector<std::string_view> CommandWords();

// A white-on-magenta line on row 18 of the check area: a blank and the
// text (cut to 35) in capitals. It stays until the area is drawn over.
void ShowCommandMessage(System& s, std::string_view text);

// The confirmations of the log outputs.
std::string AdifDoneText(const System& s);      // "Conversion OK -> TEST.ADI !"
std::string PrintLogDoneText(const System& s);  // "Contest log OK -> TEST.FIL"
std::string CabrilloDoneText(const System& s);  // "Cabrillo log OK -> TEST.CBR"

// The number carried by a word: leading blanks skipped, an optional sign,
// "$" for hexadecimal; nothing missing and nothing else after it.
std::optional<int32_t> ReadWordNumber(std::string_view text);

}  // namespace varno
