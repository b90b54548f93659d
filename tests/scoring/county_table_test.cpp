// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/county_table.h"

#include <gtest/gtest.h>

#include <string>

#include "contest/entry_loop.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::SystemRig;

CountyTable BuiltIn() {
  CountyTable table;
  FillBuiltInCounties(table);
  return table;
}

TEST(CountyTable, BuiltInTableHoldsTheTwentyOneCountiesInOrder) {
  const CountyTable table = BuiltIn();
  ASSERT_EQ(table.count, 21);
  EXPECT_EQ(table.entries[1].letter, "A");
  EXPECT_EQ(table.entries[1].name, "       OSLO         ");
  EXPECT_EQ(table.entries[2].abbreviation, "\x9DST");
  EXPECT_EQ(table.entries[14].name, "    S\x9Br-Trondelag   ");
  EXPECT_EQ(table.entries[20].name, "   Svalbard/Bj\x9Brn\x9D  ");
  EXPECT_EQ(table.entries[21].letter, "2");
  EXPECT_EQ(table.entries[21].abbreviation, "JAN");
  for (int i = 1; i <= 21; ++i) EXPECT_EQ(table.entries[i].name.size(), 20u) << "entry " << i;
}

TEST(CountyTable, CountyOfCall) {
  const CountyTable table = BuiltIn();
  const struct {
    const char* call;
    const char* county;
  } cases[] = {
      {"LA1ABC/A", "A"},
      {"LB9XY/2", "2"},
      {"LA1ABC/L", "L"},
      {"LA1ABC/AB", "A"},  // only the character after the "/" counts
      {"LA1ABC", "0"},
      {"JW5XX", "1"},
      {"JX7AB", "2"},
      {"JW5XX/A", "A"},   // the suffix wins over the prefix
      {"SM5ABC/A", "0"},  // not a Norwegian prefix
      {"LAXABC/A", "0"},  // no digit in third place
      {"LA1ABC/G", "0"},  // letters the table skips
      {"LA1ABC/P", "0"},
      {"LA1ABC/", "0"},
      {"LA1ABC/a", "0"},     // case matters
      {"OH/LA1ABC/A", "0"},  // the first "/" is followed by L; OH is no prefix
      {"JW", "0"},           // too short for the station test
      {"LN0A/Z", "Z"},
      {"LA1ABCDEFGHIJK/A", "0"},  // the "/" lies beyond the 14 characters looked at
      {"LA1ABCDEFGHIJ/A", "0"},   // the "/" is the 14th and last character
      {"", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(CountyOfCall(table, c.call), c.county) << c.call;
}

TEST(CountyTable, IsCountyLetterLooksAtTheFirstCharacterOnly) {
  const CountyTable table = BuiltIn();
  EXPECT_TRUE(IsCountyLetter(table, "A"));
  EXPECT_TRUE(IsCountyLetter(table, "Zulu"));
  EXPECT_TRUE(IsCountyLetter(table, "1"));
  EXPECT_FALSE(IsCountyLetter(table, "G"));
  EXPECT_FALSE(IsCountyLetter(table, "a"));
  EXPECT_FALSE(IsCountyLetter(table, ""));
}

TEST(CountyTable, ParseCountyLine) {
  const std::string long_name(25, 'N');
  // "A<Name>", blanks up to column 254 and "XYZ" from column 255: the cut
  // at 255 leaves only the X.
  const std::string long_line = "A<Name>" + std::string(247, ' ') + "XYZ";
  const struct {
    std::string line;
    const char *letter, *name, *abbreviation;
  } cases[] = {
      {"X<Troms>TRO", "X", "Troms", "TRO"},
      {" X < Troms > T R O ", "X", " Troms ", "TRO"},
      {"A<" + long_name + ">OSL", "A", "NNNNNNNNNNNNNNNNNNNN", "OSL"},
      {"XY<Troms>TROMS", "X", "Troms", "TRO"},  // one letter, three characters
      {"Troms>TRO", "", "Troms", "TRO"},        // no "<": the name is what stands before ">"
      {"<Troms>TRO", "", "Troms", "TRO"},
      {"X<Troms TRO", "X", "", "X<T"},  // no ">": the abbreviation is the whole line
      {"X>TRO<Troms", "X", "", "TRO"},  // ">" before "<"
      {"XTRO", "", "", "XTR"},
      {long_line, "A", "Name", "X"},
  };
  for (const auto& c : cases) {
    const CountyEntry entry = ParseCountyLine(c.line);
    EXPECT_EQ(entry.letter, c.letter) << c.line;
    EXPECT_EQ(entry.name, c.name) << c.line;
    EXPECT_EQ(entry.abbreviation, c.abbreviation) << c.line;
  }
}

TEST(CountyTable, WithoutCountyFileTheBuiltInTableIsUsed) {
  SystemRig rig;
  rig.s().counties = CountyTable{};
  LoadCountyTable(rig.s());
  EXPECT_EQ(rig.s().counties.count, 21);
  EXPECT_EQ(rig.s().counties.entries[17].abbreviation, "TRO");
}

TEST(CountyTable, CountyFileIsReadWhateverTheCaseOfItsName) {
  SystemRig rig;
  rig.harness.PutFile("vazidi.dat",
                      "# Two counties\r\nX<Troms>TRO\r\n\r\nY<No abbreviation>  \r\n  Q < Qland > QQQ\r\n");
  LoadCountyTable(rig.s());
  const CountyTable& table = rig.s().counties;
  // Neither the empty line nor the line without an abbreviation is a
  // county: either would make an empty received message valid.
  ASSERT_EQ(table.count, 2);
  EXPECT_EQ(CheckMessage(rig.s(), ""), 0);
  EXPECT_EQ(table.entries[2].letter, "Q");
  EXPECT_EQ(table.entries[2].name, " Qland ");
  EXPECT_EQ(CountyOfCall(table, "LA1ABC/Q"), "Q");
  EXPECT_EQ(CountyOfCall(table, "LA1ABC/A"), "0");  // the built-in counties are gone
}

TEST(CountyTable, CommentOnlyFileLeavesNoCounty) {
  SystemRig rig;
  rig.harness.PutFile("VAZIDI.DAT", "# counties\n#A<OSLO>OSL\n");
  LoadCountyTable(rig.s());
  EXPECT_EQ(rig.s().counties.count, 0);
  EXPECT_EQ(CountyOfCall(rig.s().counties, "LA1ABC/A"), "0");
}

TEST(CountyTable, MoreThanFortyCountyLinesKeepsTheFirstForty) {
  SystemRig rig;
  std::string file = "# a long list\n";
  for (int i = 1; i <= 45; ++i)
    file += std::string(1, static_cast<char>('A' + i - 1)) + "<N" + std::to_string(i) + ">C" +
            std::to_string(i) + "\n";
  rig.harness.PutFile("VAZIDI.DAT", file);
  LoadCountyTable(rig.s());
  const CountyTable& table = rig.s().counties;
  ASSERT_EQ(table.count, 40);
  EXPECT_EQ(table.entries[1].name, "N1");
  EXPECT_EQ(table.entries[40].name, "N40");
  EXPECT_EQ(table.entries[40].abbreviation, "C40");
}

}  // namespace
}  // namespace varno
