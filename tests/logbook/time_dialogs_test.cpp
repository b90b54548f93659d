// SPDX-License-Identifier: GPL-3.0-or-later
// " TIME OK? " sets the program's clock from what the operator types; the
// Alt-F dialog stores a logged QSO's time and date as typed.

#include "logbook/time_dialogs.h"

#include <gtest/gtest.h>

#include "contest/entry_loop.h"
#include "screen/screen_map.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::Harness;
using testing::RunOnSystem;

struct Clock {
  int year, month, day, hour, minute, second;
  bool operator==(const Clock&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Clock& c) {
  return out << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
             << c.second;
}

Clock ClockOf(Pc& pc) {
  const DosDate d = pc.GetDate();
  const DosTime t = pc.GetTime();
  return {d.year, d.month, d.day, t.hour, t.minute, t.second};
}

// The dialog opens on 22 December 2026, 17:05:30 UTC.
TEST(ConfirmTimeTest, SetsTheClockFromTheDialog) {
  struct Case {
    const char* keys;
    Clock after;
  };
  const Case cases[] = {
      {"<enter><enter>", {2026, 12, 22, 17, 5, 30}},
      {"1430<enter><enter>", {2026, 12, 22, 14, 30, 0}},
      {"1430<tab><enter>", {2026, 12, 22, 17, 5, 30}},  // Tab does not set the time
      {"1430<esc>", {2026, 12, 22, 17, 5, 30}},
      {"<tab>311249<enter>", {2049, 12, 31, 17, 5, 30}},
      {"<tab>150650<enter>", {2050, 6, 15, 17, 5, 30}},
      // The first day of the two-digit window.
      {"<tab>010151<enter>", {1951, 1, 1, 17, 5, 30}},
      {"<tab>311299<enter>", {1999, 12, 31, 17, 5, 30}},
      {"<tab>010180<enter>", {1980, 1, 1, 17, 5, 30}},
      {"<tab>311126<enter>", {2026, 12, 22, 17, 5, 30}},  // no 31 November
      {"2561<enter><enter>", {2026, 12, 22, 17, 5, 30}},  // no 25:61
      {"<tab>010127<tab>", {2026, 12, 22, 17, 5, 30}},
      // Up goes back to the time field, where Esc leaves the date alone.
      {"<tab>010127<up><esc>", {2026, 12, 22, 17, 5, 30}},
      {"<down>0101<down>0900<enter><enter>", {2026, 1, 1, 9, 0, 0}},
      {"<tab>2212ab<enter>", {2000, 12, 22, 17, 5, 30}},  // the year "AB" counts as 0
  };
  for (const Case& c : cases) {
    Harness h;
    h.machine().SetUtc(2026, 12, 22, 17, 5, 30);
    RunOnSystem(
        h, [](System& s) { ConfirmTime(s); }, [](System& s) { screen_map::UseLogWindow(s.console); });
    ASSERT_NE(h.Row(10).find(" TIME OK? "), std::string::npos) << c.keys;
    EXPECT_TRUE(h.TextIs(47, 11, "TIME : 1705")) << c.keys;
    EXPECT_TRUE(h.TextIs(47, 12, "DATE : 221226")) << c.keys;
    h.Press(c.keys);
    EXPECT_EQ(ClockOf(h.pc()), c.after) << c.keys;
    EXPECT_EQ(h.Row(10).find(" TIME OK? "), std::string::npos) << "closed after " << c.keys;
  }
}

// QSO 1 of two, logged at 1200 on 221226, is corrected.
TEST(EditQsoTimeTest, StoresWhatIsTyped) {
  struct Case {
    const char* keys;
    const char* time;
    const char* date;
  };
  const Case cases[] = {
      {"1315<enter><esc>", "1315", "221226"},  // the time is kept though the date is left with Esc
      {"1315<tab><esc>", "1200", "221226"},
      {"1315<esc>", "1200", "221226"},
      {"<enter>231226<enter>", "1200", "231226"},
      {"<tab>231226<tab>", "1200", "221226"},
      {"<tab>231226<up>1315<enter><enter>", "1315", "231226"},
      {"12:3<enter><bs><bs><bs>x<enter>", "12:3", "221X"},  // not checked
      {"12345<enter>9<enter>", "1234", "921226"},           // only 4 and 6 characters are kept
  };
  for (const Case& c : cases) {
    Harness h;
    System* system = nullptr;
    RunOnSystem(
        h, [](System& s) { EditQsoTime(s); },
        [&](System& s) {
          system = &s;
          testing::AddLoggedQso(s, "LA1ABC");
          testing::AddLoggedQso(s, "LA2ABC");
          s.log.current_qso = 1;
          screen_map::UseLogWindow(s.console);
        });
    ASSERT_NE(h.Row(10).find(" LA1ABC "), std::string::npos) << c.keys;
    EXPECT_TRUE(h.TextIs(37, 11, "TIME : 1200")) << c.keys;
    EXPECT_TRUE(h.TextIs(37, 12, "DATE : 221226")) << c.keys;
    h.Press(c.keys);
    EXPECT_EQ(system->log[1].time.str(), c.time) << c.keys;
    EXPECT_EQ(system->log[1].date.str(), c.date) << c.keys;
    EXPECT_EQ(system->log[2].time.str(), "1200") << c.keys;
    EXPECT_EQ(h.Row(10).find(" LA1ABC "), std::string::npos) << "closed after " << c.keys;
  }
}

}  // namespace
}  // namespace varno
