// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/dupe_check.h"

#include <gtest/gtest.h>

#include <string>

#include "logbook/qso_record.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::AddLoggedQso;
using testing::SystemRig;

constexpr uint8_t kWhiteOnBlue = 0x1F;
constexpr uint8_t kLightRedOnBlue = 0x1C;
constexpr uint8_t kLightRedOnGreen = 0x2C;
constexpr char kBlock = '\xDB';
constexpr int kCheckRow = 18;  // first screen row of the check area
constexpr int kEntryRow = 5;   // of the log window: screen row 14
constexpr int kCallScreenColumn = 15;

TEST(DupeCheck, DupeKey) {
  const struct {
    const char *call, *key;
  } cases[] = {
      {"LA1ABC/A", "LA1ABC"},
      {"JW5XX", "JW5XX"},
      {"DL/LA1ABC/P", "DLLA1ABC"},  // the suffix goes first, then the "/" at 3
      {"LA1ABC/A/P", "LA1ABC"},
      {"LA/A", "LAA"},  // a "/" at 2 to 4 joins up
      {"L/A", "LA"},
      {"SM5/LA1ABC", "SM5LA1ABC"},
      {"LA1A/P", "LA1A"},                      // from 5 on the rest goes
      {"/LA1ABC", "/LA1ABC"},                  // a leading "/" stays
      {"LA1ABCDEFGHIJK/A", "LA1ABCDEFGHIJK"},  // 14 characters looked at
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DupeKey(c.call), c.key) << c.call;
}

struct DupeRig : SystemRig {
  // Puts call in the entry line (the next QSO) on row kEntryRow.
  bool Check(std::string_view call, uint8_t part = 1, uint8_t band = 1) {
    s().log[s().log.current_qso].call = call;
    return CheckDupe(s(), call, part, band, kEntryRow);
  }
  std::string CheckRow(int i) { return harness.Text(1, kCheckRow - 1 + i, 61); }
  uint8_t CheckAttr(int i) { return harness.CellAt(3, kCheckRow - 1 + i).attr; }
};

std::string Padded(std::string text) { return text.append(61 - text.size(), ' '); }

TEST(DupeCheck, ListsPartialMatchesUntilTheFirstDupeThenOnlyDupes) {
  DupeRig rig;
  System& s = rig.s();
  AddLoggedQso(s, "LA1ABC/A", 1, 2);          // 40 m: a partial match only
  AddLoggedQso(s, "LA1ABC/C", 1, 1, 2, "C");  // the dupe: another county, same station
  s.log[2].nr = kWipedNr;                     // wiped QSOs still count
  AddLoggedQso(s, "LA1ABCD/A", 1, 1);         // partial, but after the dupe
  AddLoggedQso(s, "LA1ABC/A", 1, 1, 0);       // a second dupe is listed
  AddLoggedQso(s, "LA1XYZ/C", 1, 1);

  EXPECT_TRUE(rig.Check("LA1ABC"));

  EXPECT_EQ(rig.CheckRow(1), Padded("    1 22-12-26  1200 LA1ABC/A 599 OSL 40 2 (1)"));
  EXPECT_EQ(rig.CheckAttr(1), kWhiteOnBlue);
  EXPECT_EQ(rig.CheckRow(2), Padded(" \xFE\xFE\xFE\xFE 22-12-26  1200 LA1ABC/C 599 OSL 80 2 (1)"));
  EXPECT_EQ(rig.CheckAttr(2), kLightRedOnBlue);
  EXPECT_EQ(rig.CheckRow(3), Padded("    4 22-12-26  1200 LA1ABC/A 599 OSL 80 0 (1)"));
  EXPECT_EQ(rig.CheckAttr(3), kLightRedOnBlue);
  EXPECT_EQ(rig.CheckRow(4), Padded(""));
  EXPECT_EQ(rig.harness.CellAt(61, 25).attr >> 4, 1);  // the area was cleared in blue

  // The entry line's call in light red, filled to 13 columns with blocks.
  EXPECT_TRUE(rig.harness.TextIs(kCallScreenColumn, 9 + kEntryRow, "LA1ABC" + std::string(7, kBlock) + " "));
  EXPECT_EQ(rig.harness.CellAt(kCallScreenColumn, 9 + kEntryRow).attr, kLightRedOnGreen);
  EXPECT_EQ(rig.harness.CellAt(kCallScreenColumn + 12, 9 + kEntryRow).attr, kLightRedOnGreen);
  // Back in the log window with a green background.
  EXPECT_EQ(s.console.Window(), (WindowRect{2, 10, 60, 16}));
  EXPECT_EQ(s.console.Attribute(), 0x2F);
}

TEST(DupeCheck, OtherPartOrBandIsNoDupeButShowsAsPartialMatch) {
  const struct {
    uint8_t part, band;
    bool dupe;
  } cases[] = {{1, 1, true}, {1, 2, false}, {2, 1, false}};
  for (const auto& c : cases) {
    DupeRig rig;
    AddLoggedQso(rig.s(), "LA1ABC/A", 1, 1, 2, "A");
    EXPECT_EQ(rig.Check("LA1ABC/A", c.part, c.band), c.dupe) << int(c.part) << "/" << int(c.band);
    EXPECT_EQ(rig.CheckAttr(1), c.dupe ? kLightRedOnBlue : kWhiteOnBlue);
    EXPECT_EQ(rig.CheckRow(2), Padded(""));  // listed once, not as both
  }
}

TEST(DupeCheck, TypedPrefixListsEveryCallHoldingIt) {
  DupeRig rig;
  AddLoggedQso(rig.s(), "LA1ABC/A");
  AddLoggedQso(rig.s(), "LB2QQ/A");
  AddLoggedQso(rig.s(), "LA1XYZ/C");
  EXPECT_FALSE(rig.Check("LA1"));
  EXPECT_EQ(rig.CheckRow(1).substr(0, 30), "    1 22-12-26  1200 LA1ABC/A ");
  EXPECT_EQ(rig.CheckRow(2).substr(0, 30), "    3 22-12-26  1200 LA1XYZ/C ");
  EXPECT_EQ(rig.CheckAttr(2), kWhiteOnBlue);
  EXPECT_EQ(rig.CheckRow(3), Padded(""));
  EXPECT_EQ(rig.harness.CellAt(kCallScreenColumn, 9 + kEntryRow).ch, ' ');  // nothing marked
}

TEST(DupeCheck, BlocksFillTheCallToThirteenColumnsOnly) {
  const struct {
    const char* call;
    int blocks;
  } cases[] = {{"LA1AB/A", 6}, {"LA1ABCDEFG/A", 1}, {"LA1ABCDEFGH/A", 0}, {"LA1ABCDEFGHI/A", 0}};
  for (const auto& c : cases) {
    DupeRig rig;
    AddLoggedQso(rig.s(), c.call);
    ASSERT_TRUE(rig.Check(c.call)) << c.call;
    const std::string call = c.call;
    const std::string shown = rig.harness.Text(kCallScreenColumn, 9 + kEntryRow, 15);
    EXPECT_EQ(shown, (call + std::string(c.blocks, kBlock)).append(15 - call.size() - c.blocks, ' '))
        << c.call;
  }
}

TEST(DupeCheck, EditingAnOlderQsoSearchesOnlyTheQsosBeforeIt) {
  DupeRig rig;
  System& s = rig.s();
  AddLoggedQso(s, "LA1XYZ/A");
  AddLoggedQso(s, "LA1ABC/A");
  AddLoggedQso(s, "LA1ABC/A", 1, 1, 0);
  s.log.current_qso = 2;
  EXPECT_FALSE(rig.Check("LA1ABC/A"));
  EXPECT_EQ(rig.CheckRow(1), Padded(""));

  s.log.current_qso = 1;  // the first QSO has nothing before it
  EXPECT_FALSE(rig.Check("LA1ABC/A"));
}

}  // namespace
}  // namespace varno
