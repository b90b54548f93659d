// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the entry line takes from the program's clock while a contest runs:
// the contest's part from its four periods, and the QSO rate on the key
// hints' last row. Both are off unless the operator names them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/qso.h"
#include "system_fwd.h"

namespace varno {

// A period of the contest in minutes of the UTC day: from start up to,
// not including, end; an end before the start runs past midnight.
struct ContestPeriod {
  int start = 0;
  int end = 0;
};
using ContestPeriods = std::array<ContestPeriod, kParts>;

// "HHMM-HHMM,HHMM-HHMM,HHMM-HHMM,HHMM-HHMM", every part in order;
// nullopt for anything else (an empty period among them).
std::optional<ContestPeriods> ParsePeriods(std::string_view text);
// The part (1 .. kParts) whose period holds minute of the day m, or 0.
int PeriodPartAt(const ContestPeriods& periods, int m);

// The QSOs logged in the last 60 minutes and in the last 10 minutes
// scaled to an hour, as the key hints show them: "Rate 48/h 10m 60/h".
std::string RateText(const System& s);

struct ContestClock {
  bool periods_on = false;
  ContestPeriods periods{};
  // The part the clock was last followed into (0: outside every period,
  // -1: not yet looked), so each boundary is taken once and a part chosen
  // by hand holds until the next.
  int followed_part = -1;
  std::string settings_fault;  // said once in the check area
  bool rate_on = false;
  // The rate as last counted, for the clock's minute and the log's change
  // count then: counted again only when either moves.
  int64_t rate_minute = -1;
  uint32_t rate_changes = 0;
  std::string rate_text;
};

// For the commit of the new QSO, stamped hhmm in the given part: the part
// whose period holds the stamp when that is another part and a boundary
// was passed since the clock was last followed (a part chosen by hand
// within a period holds); the clock is then followed into it. 0: the QSO
// keeps its part.
int PartByStamp(System& s, std::string_view hhmm, uint8_t part);
// One line on the clock's row of the check area, the rest of the row blank.
void ShowClockNews(System& s, const std::string& text);

// Takes the run's VARNO_PERIODS (empty: off) and VARNO_RATE (empty or "0":
// off) values.
void SetUpContestClock(System& s, std::string_view periods, std::string_view rate);

// From the field editors' wait, between keys. call_field_waits: the new
// QSO's call field waits with nothing typed and no key typed ahead; only
// then does a period boundary change the part, as Alt-1 .. Alt-4 would.
// Asks the Pc to wake the wait at the next whole minute while either is on.
void FollowContestClock(System& s, bool call_field_waits);

}  // namespace varno
