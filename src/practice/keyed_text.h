// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the callers make of one transmission of the operator, from the text
// the keyer sent (never from the key that queued it, so edited messages and
// keyboard sending are understood alike).

#include <string>
#include <string_view>
#include <vector>

namespace varno {

struct Heard {
  std::string text;  // as keyed, up to the stop when one cut it
  bool cq = false;   // CQ or QRZ: anyone may call
  bool tu = false;
  bool again = false;      // "?", AGN, AGN?: say it again
  bool rst_query = false;  // RST? or NR?
  bool b4 = false;         // QSO B4
  std::string county;      // the last county abbreviation keyed, or empty
  // Words that may be a call or a partial with "?", in keyed order, the
  // operator's own call left out.
  std::vector<std::string> calls;
  // A stop cut the transmission inside this word (what of it went out); a
  // call cut there leaves its station asking.
  bool cut = false;
  std::string cut_word;
};

// text: the characters keyed (blanks as word spaces); cut: the last of them
// was cut by a stop. counties: the abbreviations of the county table;
// own_call: the operator's call, which callers never take for theirs.
Heard InterpretKeyed(std::string_view text, bool cut, const std::vector<std::string>& counties,
                     std::string_view own_call);

}  // namespace varno
