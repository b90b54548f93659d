// SPDX-License-Identifier: GPL-3.0-or-later
// "MULT" writes the worked counties of every part and band below the log
// window; "LIST" shows the county table in a popup that scrolls.

#include "setup/multiplier_lists.h"

#include <gtest/gtest.h>

#include <string>

#include "contest/command_words.h"
#include "scoring/county_table.h"
#include "scoring/score.h"
#include "screen/screen_map.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::Harness;
using testing::RunOnSystem;

constexpr uint8_t Attr(int background, int foreground) {
  return static_cast<uint8_t>(background << 4 | foreground);
}

constexpr std::string_view kThirtyLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";

// A county file of 30 counties: letter n, "County nn" centred in 20
// columns, abbreviation Cnn.
std::string ThirtyCountyFile() {
  std::string file;
  for (int n = 1; n <= 30; ++n) {
    const std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
    file += std::string(1, kThirtyLetters[static_cast<size_t>(n - 1)]) + "<     County " + nn + "      >C" +
            nn + "\r\n";
  }
  return file;
}

// Works the letters, in this order, in part p and band b.
void Work(System& s, std::string_view letters, uint8_t p, uint8_t b) {
  for (char c : letters) AddWorkedCounty(s, std::string(1, c), p, b);
}

TEST(MultiplierChecklist, EachPartAndBandWithItsCountiesInTheOrderWorked) {
  Harness h;
  RunOnSystem(
      h, [](System& s) { RunCommandWord(s, "MULT"); },
      [](System& s) {
        Work(s, "CAD", 1, 1);
        Work(s, "Z", 2, 2);
        Work(s, "XYAC", 3, 1);
        Work(s, "ACDEFHIKLRSTUVWXYZ12", 4, 2);  // every county but the own
      });
  EXPECT_TRUE(h.TextIs(1, 18, " (1) 80    C A D <3>" + std::string(40, ' ')));
  EXPECT_TRUE(h.TextIs(1, 19, " (1) 40    <0> "));
  EXPECT_TRUE(h.TextIs(1, 20, " (2) 80    <0> "));
  EXPECT_TRUE(h.TextIs(1, 21, " (2) 40    Z <1> "));
  EXPECT_TRUE(h.TextIs(1, 22, " (3) 80    X Y A C <4> "));
  EXPECT_TRUE(h.TextIs(1, 23, " (3) 40    <0> "));
  EXPECT_TRUE(h.TextIs(1, 24, " (4) 80    <0> "));
  EXPECT_TRUE(h.TextIs(1, 25, " (4) 40    A C D E F H I K L R S T U V W X Y Z 1 2 <20> "));
  // Light cyan, light red, light magenta and yellow on blue, part by part.
  for (auto [row, colour] :
       {std::pair{18, 11}, {19, 11}, {20, 12}, {21, 12}, {22, 13}, {23, 13}, {24, 14}, {25, 14}})
    EXPECT_EQ(h.CellAt(2, row).attr, Attr(1, colour)) << "row " << row;
  EXPECT_EQ(h.CellAt(1, 18).attr >> 4, 1);
  EXPECT_EQ(h.CellAt(60, 25).attr >> 4, 1);
  EXPECT_EQ(h.CellAt(61, 25).attr >> 4, 0);  // the window stops at column 60
}

// With a county file of 30 the last row can outgrow the window: it wraps,
// and the window scrolls up one row, as any write at its bottom does.
TEST(MultiplierChecklist, ALongLastRowWrapsAndScrollsTheList) {
  Harness h;
  h.PutFile("VAZIDI.DAT", ThirtyCountyFile());
  RunOnSystem(
      h, [](System& s) { RunCommandWord(s, "MULT"); },
      [](System& s) {
        LoadCountyTable(s);
        s.station.own_county_letter = "A";
        Work(s, "3", 1, 1);
        Work(s, kThirtyLetters.substr(1), 4, 2);  // B .. 4
      });
  EXPECT_TRUE(h.TextIs(1, 18, " (1) 40    <0> "));  // "(1) 80" went up and out
  EXPECT_TRUE(h.TextIs(1, 23, " (4) 80    <0> "));
  EXPECT_TRUE(h.TextIs(1, 24, " (4) 40    B C D E F G H I J K L M N O P Q R S T U V W X Y Z"));
  EXPECT_TRUE(h.TextIs(1, 25, " 1 2 3 4 <29>  "));
  EXPECT_EQ(h.CellAt(2, 25).attr, Attr(1, 14));
}

// The county list's rows: screen columns 48 to 75, rows 3 to 23.
std::string ListRow(const Harness& h, int r) { return h.Text(48, r + 2, 28); }

TEST(CountyList, TheBuiltInCountiesFitAndDoNotScroll) {
  Harness h;
  RunOnSystem(
      h, [](System& s) { RunCommandWord(s, "LIST"); },
      [](System& s) { screen_map::UseLogWindow(s.console); });
  EXPECT_TRUE(h.TextIs(47, 2, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD RUDURUDADOV \xCD"));
  EXPECT_EQ(h.CellAt(55, 2).attr, 0x0B);
  EXPECT_EQ(h.CellAt(47, 2).attr, 0x0C);
  const std::string first = ListRow(h, 1), last = ListRow(h, 21);
  EXPECT_EQ(first, " A        OSLO          OSL ");
  EXPECT_EQ(last, " 2        Jan Mayen     JAN ");
  // Letter light cyan, name blue, abbreviation white, on the log window's
  // green.
  EXPECT_EQ(h.CellAt(49, 3).attr, Attr(2, 11));
  EXPECT_EQ(h.CellAt(58, 3).attr, Attr(2, 1));
  EXPECT_EQ(h.CellAt(72, 3).attr, Attr(2, 15));
  EXPECT_EQ(h.pc().CursorStart(), 0x20);  // hidden
  h.Press("<down><pgdn><up>");
  EXPECT_EQ(ListRow(h, 1), first);
  EXPECT_EQ(ListRow(h, 21), last);
  h.Press("<esc>");
  EXPECT_EQ(h.CellAt(47, 2).ch, ' ');     // closed
  EXPECT_EQ(h.pc().CursorStart(), 0x1E);  // the call field's overwrite cursor
}

TEST(CountyList, ThirtyCountiesScrollOneAtATime) {
  Harness h;
  h.PutFile("VAZIDI.DAT", ThirtyCountyFile());
  RunOnSystem(
      h, [](System& s) { RunCommandWord(s, "LIST"); }, [](System& s) { LoadCountyTable(s); });
  const auto shows = [&h](int first) {
    for (int r = 1; r <= 21; ++r) {
      const int n = first + r - 1;
      const std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
      const std::string row = " " + std::string(1, kThirtyLetters[static_cast<size_t>(n - 1)]) +
                              "      County " + nn + "       C" + nn + " ";
      if (ListRow(h, r) != row) return ::testing::AssertionFailure() << "row " << r << ": " << ListRow(h, r);
    }
    return ::testing::AssertionSuccess();
  };
  EXPECT_TRUE(shows(1));
  for (int i = 0; i < 9; ++i) h.Press("<down>");
  EXPECT_TRUE(shows(10));
  h.Press("<down>");
  EXPECT_TRUE(shows(10));
  h.Press("<pgup><pgup>x");
  EXPECT_TRUE(shows(8));
  h.Press("<pgdn>");
  EXPECT_TRUE(shows(9));
}

}  // namespace
}  // namespace varno
