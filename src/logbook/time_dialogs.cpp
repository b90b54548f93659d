// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/time_dialogs.h"

#include <string>

#include "logbook/qso_record.h"
#include "screen/edit_line.h"
#include "system.h"

namespace varno {

namespace {

// The number in the two characters from 1-based position pos; a group that
// is not a number counts as 0.
int Group(const std::string& text, size_t pos) {
  const std::string group = pos <= text.size() ? text.substr(pos - 1, 2) : std::string();
  if (group.empty()) return 0;
  int value = 0;
  for (char c : group) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

void WriteLabels(System& s, std::string_view time, std::string_view date) {
  s.console.GoTo(2, 1);
  s.console.Write("TIME : ");
  s.console.Write(time);
  s.console.GoTo(2, 2);
  s.console.Write("DATE : ");
  s.console.Write(date);
}

}  // namespace

void ConfirmTime(System& s) {
  // Anything typed in the dialog, also before an Up or Down back to the
  // time, lets Enter on the time set the clock.
  bool edited = false;
  std::string date = DateText(s.pc);
  std::string time = TimeText(s.pc);
  s.console.TextBackground(2);
  s.popups.OpenPopup(45, 10, 72, 13, " TIME OK? ", 0x0A, 0x0B);
  s.console.ClearWindow();
  WriteLabels(s, time, date);
  // The PC refuses a time or date that does not exist, and the clock then
  // stays as it was. Two-digit years run from 1951 to 2050.
  for (;;) {
    const LineEdit time_edit = EditLine(s.console, s.popups, 9, 1, 5, time);
    edited = edited || time_edit.edited;
    if (time_edit.exit == line_exit::kEsc) break;
    if (time_edit.exit == line_exit::kEnter && edited) s.pc.SetTime(Group(time, 1), Group(time, 3), 0, 0);
    const LineEdit date_edit = EditLine(s.console, s.popups, 9, 2, 7, date);
    edited = edited || date_edit.edited;
    const uint8_t date_exit = date_edit.exit;
    if (date_exit == line_exit::kUp || date_exit == line_exit::kDown) continue;
    if (date_exit == line_exit::kEnter) {
      int year = Group(date, 5);
      year += year <= 50 ? 2000 : 1900;
      s.pc.SetDate(year, Group(date, 3), Group(date, 1));
    }
    break;
  }
  s.popups.ClosePopup();
}

void EditQsoTime(System& s) {
  QsoRecord& qso = s.log[s.log.current_qso];
  std::string date = qso.date.str();
  std::string time = qso.time.str();
  s.console.TextBackground(5);
  s.popups.OpenPopup(35, 10, 62, 13, " " + qso.call.str() + " ", 0x0A, 0x0B);
  s.console.ClearWindow();
  WriteLabels(s, qso.time.view(), qso.date.view());
  // Whatever is typed is stored, and logged at once: the time of a QSO is
  // corrected here and nowhere else.
  for (;;) {
    const uint8_t time_exit = EditLine(s.console, s.popups, 9, 1, 5, time).exit;
    if (time_exit == line_exit::kEsc) break;
    if (time_exit == line_exit::kEnter) qso.time = std::string_view(time).substr(0, 4);
    const uint8_t date_exit = EditLine(s.console, s.popups, 9, 2, 7, date).exit;
    if (date_exit == line_exit::kUp || date_exit == line_exit::kDown) continue;
    if (date_exit == line_exit::kEnter) qso.date = std::string_view(date).substr(0, 6);
    break;
  }
  s.popups.ClosePopup();
  const uint16_t n = s.log.current_qso;
  if (n < s.log.next_qso && n <= s.log.log_capacity) {
    QsoRecord& logged = s.log.committed.at(n);
    if (logged.time.view() != qso.time.view() || logged.date.view() != qso.date.view()) {
      logged.time = qso.time.view();
      logged.date = qso.date.view();
      WriteCommittedRecord(s, n);
    }
  }
}

}  // namespace varno
