// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/dupe_check.h"

#include <algorithm>

#include "base/qso.h"
#include "keyer/cw_messages.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

std::string DupeKey(std::string_view call) {
  std::string key(call.substr(0, std::min<size_t>(call.size(), 14)));
  // From the end down, so a cut never moves a "/" still to be looked at.
  for (size_t i = key.size(); i-- > 0;) {
    if (key[i] != '/') continue;
    const size_t position = i + 1;
    if (position >= 2 && position <= 4)
      key.erase(i, 1);  // a short prefix such as DL/ joins the call
    else if (position >= 5)
      key.erase(i);  // the county or portable suffix
  }
  return key;
}

namespace {

constexpr size_t kCallRoom = 14;
constexpr int kMarkedWidth = 13;
constexpr uint8_t kFullBlock = 0xDB;

std::string_view Piece(std::string_view text, size_t from, size_t length) {
  if (from >= text.size()) return {};
  return text.substr(from, length);
}

// " nr dd-mm-yy  hhmm call rst msg band points (part)"
std::string ListedLine(const QsoRecord& qso) {
  const std::string_view date = qso.date.view();
  std::string line = " ";
  line += qso.nr.view();
  line += ' ';
  line += Piece(date, 0, 2);
  line += '-';
  line += Piece(date, 2, 2);
  line += '-';
  line += Piece(date, 4, 2);
  line += "  ";
  line += qso.time.view();
  line += ' ';
  line += qso.call.view();
  line += ' ';
  line += qso.rst_rcvd.view();
  line += ' ';
  line += qso.msg_rcvd.view();
  line += ' ';
  line += BandName(qso.band);
  line += ' ';
  line += std::to_string(qso.points);
  line += " (";
  line += std::to_string(qso.part);
  line += ')';
  return line;
}

}  // namespace

bool CheckDupe(System& s, std::string_view call, uint8_t part, uint8_t band, int row, DupeAnswer answer) {
  call = call.substr(0, std::min(call.size(), kCallRoom));
  Console& con = s.console;
  con.TextBackground(1);
  screen_map::UseCheckArea(s.console);
  con.ClearWindow();
  con.TextColor(15);

  const std::string key = DupeKey(call);
  const uint16_t current = s.log.current_qso;
  const uint16_t last = std::min(current, s.log.LastSlot());
  bool found = false;
  // Only the QSOs before the entry line's count: editing an older QSO must
  // not find the ones logged after it.
  // An empty call (start-up, Ins before typing) is no station: it matches
  // nothing, not even QSOs logged with an empty call.
  for (uint16_t n = 1; n <= last && !call.empty(); ++n) {
    if (n == current) continue;
    const QsoRecord& qso = s.log[n];
    if (DupeKey(qso.call.view()) == key && qso.part == part && qso.band == band) {
      if (answer == DupeAnswer::kInterrupt) DupeInterrupt(s);
      con.TextColor(12);
      found = true;
      con.WriteLine(ListedLine(qso));
    }
    con.TextColor(15);
    // Where else the station was worked, until the first dupe shows up.
    if (!found && qso.call.view().find(call) != std::string_view::npos) con.WriteLine(ListedLine(qso));
  }

  con.TextColor(15);
  con.TextBackground(2);
  screen_map::UseLogWindow(s.console);

  if (found) {
    const std::string_view logged = s.log[current].call.view();
    con.TextColor(12);
    con.GoTo(screen_map::entry_column::kCall, row);
    std::string marked(logged);
    if (logged.size() <= 12) marked.append(kMarkedWidth - logged.size(), static_cast<char>(kFullBlock));
    con.Write(marked);
    con.TextColor(15);
  }
  return found;
}

}  // namespace varno
