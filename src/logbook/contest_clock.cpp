// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/contest_clock.h"

#include "logbook/editors.h"
#include "logbook/qso_record.h"
#include "logbook/radio_band.h"
#include "platform/civil_date.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

namespace {

// Turns the program's clock and the log's stamps into minutes, to move the new QSO to the part
// whose period has begun and to keep the rate row current. SetUpContestClock comes first and fills
// s.contest_clock; from then on FollowContestClock does the work between keys, and PartByStamp
// covers a boundary met at the commit. Both record the part in followed_part, so neither takes a
// boundary the other has already taken. Period checks use minutes of the day, the rate uses
// minutes since 1970.
constexpr int kMinutesPerDay = 24 * 60;
// Above the radio's fault row, which is above the keying fault's two.
constexpr int kClockRow = screen_map::kCheckArea.bottom - screen_map::kCheckArea.top - 2;
constexpr uint8_t kClockAttribute = 0x2F;  // white on green: news, not a fault
constexpr uint8_t kCheckAreaBlank = 0x1F;

// Signs and blanks give -1 like any other non-digit. An empty text gives 0, so callers check the
// length first.
int Digits(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "HHMM" as minutes of the day, or -1.
int MinuteOfText(std::string_view hhmm) {
  if (hhmm.size() != 4) return -1;
  const int hour = Digits(hhmm.substr(0, 2));
  const int minute = Digits(hhmm.substr(2, 2));
  // The -1 of Digits is caught here too. "2400" is refused, so a period up to midnight ends in
  // "0000".
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return -1;
  return hour * 60 + minute;
}

std::string HhmmText(int m) {
  // The added 10000 keeps the leading zeros: minute 65 gives 10105, and without its first digit
  // "0105".
  const std::string text = std::to_string(10000 + m / 60 * 100 + m % 60);
  return text.substr(1);
}

// Minutes since 1970 of the program's clock.
int64_t NowMinute(Pc& pc) {
  const DosDate date = pc.GetDate();
  const DosTime time = pc.GetTime();
  return DaysFromCivil(date.year, date.month, date.day) * kMinutesPerDay + time.hour * 60 + time.minute;
}

// Minutes since 1970 of a record's DDMMYY and HHMM, or nullopt.
std::optional<int64_t> QsoMinute(const QsoRecord& qso) {
  const std::string_view date = qso.date.view();
  const int m = MinuteOfText(qso.time.view());
  if (date.size() != 6 || m < 0) return std::nullopt;
  const int day = Digits(date.substr(0, 2));
  const int month = Digits(date.substr(2, 2));
  const int year = Digits(date.substr(4, 2));
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0) return std::nullopt;
  // The two-digit year is always taken as 20YY.
  return DaysFromCivil(2000 + year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
             kMinutesPerDay +
         m;
}

// One line of the check area, the rest of its row blank; the console's
// window and cursor are left as they were.
void ShowClockLine(System& s, const std::string& text) {
  const screen_map::Rect& area = screen_map::kCheckArea;
  const int width = area.right - area.left + 1;
  // The area's top and kClockRow both count from 1, hence the 2 taken off: top 10 and clock row 3
  // give row 11 counted from 0.
  const int row = area.top + kClockRow - 2;  // 0-based screen row
  for (int i = 0; i < width; ++i) {
    const bool in_text = i < static_cast<int>(text.size());
    s.pc.PutCell(area.left - 1 + i, row, in_text ? static_cast<uint8_t>(text[static_cast<size_t>(i)]) : ' ',
                 in_text ? kClockAttribute : kCheckAreaBlank);
  }
}

bool CallUntyped(const System& s) {
  const QsoRecord& qso = s.log[s.log.next_qso];
  return qso.call.empty() || (s.entry.fix_la && qso.call == "LA");
}

// The new QSO's part as Alt-1 .. Alt-4 leave it: the panel, and the part
// on the entry row; the cursor stays in the call field.
void ChangePart(System& s, uint8_t part) {
  ChangeWaitingEntry(s, screen_map::entry_column::kPart, "(" + std::to_string(part) + ")", [&] {
    SetPart(s, part);
    // For the new QSO SetPart sets only new_part and the panel, so the waiting record gets its
    // part here.
    s.log[s.log.next_qso].part = part;
  });
}

void FollowPeriods(System& s) {
  ContestClock& c = s.contest_clock;
  const DosTime time = s.pc.GetTime();
  const int part = PeriodPartAt(c.periods, time.hour * 60 + time.minute);
  // Within one period nothing more happens, which lets a part chosen by hand stand. The initial -1
  // equals no part, so the first look always goes on.
  if (part == c.followed_part) return;
  c.followed_part = part;
  // Outside every period the QSO keeps the part it has; only the line tells of it.
  if (part == 0) {
    ShowClockLine(s, " The clock is outside the contest periods ");
    return;
  }
  if (s.log.new_part != part) ChangePart(s, static_cast<uint8_t>(part));
  ShowClockLine(s, " Part " + std::to_string(part) + " from " +
                       HhmmText(c.periods[static_cast<size_t>(part - 1)].start) + " ");
}

// The key hints' last row, redrawn only where it differs.
void ShowRate(System& s) {
  const screen_map::Rect& hints = screen_map::kKeyHints;
  const int width = hints.right - hints.left + 1;
  ContestClock& c = s.contest_clock;
  const int64_t minute = NowMinute(s.pc);
  // RateText walks the whole log, so its result is kept between calls; the empty text forces the
  // first count.
  if (minute != c.rate_minute || s.log.changes != c.rate_changes || c.rate_text.empty()) {
    c.rate_minute = minute;
    c.rate_changes = s.log.changes;
    c.rate_text = RateText(s);
  }
  std::string text = c.rate_text;
  if (static_cast<int>(text.size()) < width) text.insert(text.begin(), ' ');
  text.resize(static_cast<size_t>(width), ' ');
  const int row = hints.bottom - 1;
  // The row's own colour is read back from its first cell and used for the cells rewritten.
  const uint8_t attribute = s.pc.AttrAt(hints.left - 1, row);
  for (int i = 0; i < width; ++i) {
    const uint8_t ch = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
    if (s.pc.CharAt(hints.left - 1 + i, row) != ch) s.pc.PutCell(hints.left - 1 + i, row, ch, attribute);
  }
}

}  // namespace

std::optional<ContestPeriods> ParsePeriods(std::string_view text) {
  ContestPeriods periods{};
  for (size_t i = 0; i < periods.size(); ++i) {
    // "HHMM-HHMM" and a comma between parts.
    const size_t length = i + 1 < periods.size() ? 10 : 9;
    // The length is tested first, so text[4] and text[9] are read only where they exist.
    if (text.size() < length || text[4] != '-' || (length == 10 && text[9] != ',')) return std::nullopt;
    periods[i].start = MinuteOfText(text.substr(0, 4));
    periods[i].end = MinuteOfText(text.substr(5, 4));
    // Equal times are refused because PeriodPartAt would take them as running past midnight and
    // holding the whole day.
    if (periods[i].start < 0 || periods[i].end < 0 || periods[i].start == periods[i].end) return std::nullopt;
    text.remove_prefix(length);
  }
  if (!text.empty()) return std::nullopt;
  return periods;
}

// Where periods overlap, the earliest part in the list wins.
int PeriodPartAt(const ContestPeriods& periods, int m) {
  for (size_t i = 0; i < periods.size(); ++i) {
    const ContestPeriod& p = periods[i];
    // For 2200-0200 (1320 to 120) the second form applies: 2300 (1380) and 0100 (60) are inside,
    // 0200 (120) is not.
    const bool inside = p.start < p.end ? m >= p.start && m < p.end : m >= p.start || m < p.end;
    if (inside) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string RateText(const System& s) {
  const int64_t now = NowMinute(s.pc);
  int hour = 0;
  int ten = 0;
  for (uint16_t n = 1; n < s.log.next_qso; ++n) {
    const QsoRecord& qso = s.log.committed.at(n);
    if (IsWiped(qso)) continue;
    const std::optional<int64_t> at = QsoMinute(qso);
    // Records without a readable stamp, or stamped later than the clock, count in neither figure.
    if (!at || *at > now) continue;
    // A QSO stamped 59 minutes ago still counts, one of 60 minutes ago does not.
    if (now - *at < 60) ++hour;
    if (now - *at < 10) ++ten;
  }
  std::string text = "Rate " + std::to_string(hour) + "/h 10m " + std::to_string(ten * 6) + "/h";
  // A rate above 99 an hour leaves out the first "/h" to keep the row.
  if (text.size() > 19) text = "Rate " + std::to_string(hour) + " 10m " + std::to_string(ten * 6) + "/h";
  return text;
}

int PartByStamp(System& s, std::string_view hhmm, uint8_t part) {
  ContestClock& c = s.contest_clock;
  const int minute = MinuteOfText(hhmm);
  if (!c.periods_on || minute < 0) return 0;
  const int by_time = PeriodPartAt(c.periods, minute);
  if (by_time == 0 || by_time == c.followed_part || by_time == part) return 0;
  // Noted here so that FollowPeriods does not take the same boundary again at the next wait.
  c.followed_part = by_time;
  return by_time;
}

void ShowClockNews(System& s, const std::string& text) { ShowClockLine(s, text); }

void SetUpContestClock(System& s, std::string_view periods, std::string_view rate) {
  ContestClock& c = s.contest_clock;
  c.rate_on = !rate.empty() && rate != "0";
  if (periods.empty()) return;
  if (const std::optional<ContestPeriods> parsed = ParsePeriods(periods)) {
    c.periods = *parsed;
    c.periods_on = true;
  } else {
    static_assert(kParts == 4, "the fault line shows four periods");
    // Only stored here; FollowContestClock shows it at the first wait. The periods stay off, while
    // the rate may still be on.
    c.settings_fault = " VARNO_PERIODS is not HHMM-HHMM,HHMM-HHMM,HHMM-HHMM,HHMM-HHMM ";
  }
}

void FollowContestClock(System& s, bool call_field_waits) {
  ContestClock& c = s.contest_clock;
  // Comes before the return below, since a faulty setting with the rate off would otherwise never
  // be shown.
  if (!c.settings_fault.empty()) {
    ShowClockLine(s, c.settings_fault);
    c.settings_fault.clear();
  }
  if (!c.periods_on && !c.rate_on) return;
  if (c.periods_on && call_field_waits && CallUntyped(s)) FollowPeriods(s);
  if (c.rate_on) ShowRate(s);
  s.pc.WakeAtNextMinute();
}

}  // namespace varno
