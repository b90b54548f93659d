// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/history_entry.h"

#include <string>

#include "logbook/call_history.h"
#include "scoring/county_table.h"
#include "scoring/dupe_check.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

namespace {

// Yellow: on the entry line's green and on the check area's blue alike,
// apart from the white of what was typed and logged.
constexpr int kHistoryColour = 14;

bool InLog(const System& s, std::string_view call) {
  for (uint16_t j = 1; j < s.log.next_qso; ++j)
    if (j != s.log.current_qso && DupeKey(s.log[j].call.view()) == call) return true;
  return false;
}

}  // namespace

const CallHistory* LoadedHistory(const System& s) { return s.history ? s.history->Ready() : nullptr; }

bool ProposeCounty(System& s) {
  const CallHistory* history = LoadedHistory(s);
  if (!history) return false;
  QsoRecord& qso = s.log[s.log.current_qso];
  const std::string_view call = qso.call.view();
  if (call.find('/') != std::string_view::npos || call.starts_with("JW") || call.starts_with("JX"))
    return false;
  const char letter = history->LetterOf(call, s.counties);
  if (letter == 0) return false;
  const std::string proposed = std::string(call) + '/' + letter;
  // A letter the county table does not have, or a call the contest cannot
  // take, gets the call error as a typed one would.
  if (proposed.size() > 14 || CountyOfCall(s.counties, proposed) == kNoCounty) return false;
  qso.call = proposed;
  s.entry.history_qso = s.log.current_qso;
  s.entry.history_call = proposed;
  s.console.TextColor(kHistoryColour);
  s.console.GoTo(screen_map::entry_column::kCall, s.entry.log_row);
  s.console.Write(proposed);
  s.console.TextColor(15);
  return true;
}

void ListHistoryCalls(System& s, std::string_view text, int& column, int& row) {
  const CallHistory* history = LoadedHistory(s);
  if (!history || text.empty()) return;
  s.console.TextColor(kHistoryColour);
  const auto [first, last] = history->Beginning(text);
  for (size_t i = first; i < last && column <= 46; ++i) {
    const std::string_view call = history->calls[i].first;
    if (InLog(s, call)) continue;
    s.console.GoTo(column, row);
    s.console.Write(call);
    if (++row == 8) {
      column += 14;
      row = 1;
    }
  }
  s.console.TextColor(15);
}

}  // namespace varno
