// SPDX-License-Identifier: GPL-3.0-or-later
// The Cabrillo log: code page 865 in ASCII, the power class, the header
// tags, and the QSO lines read back by a column reader of our own.

#include "output/cabrillo_log.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "output/golden_log.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::AddGoldenContest;
using testing::AddLoggedQso;
using testing::GoldenFile;
using testing::SystemRig;

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the file does not end with CR LF";
  return lines;
}

TEST(CabrilloText, SpellsTheNorwegianLettersAndKeepsTheFileAscii) {
  struct Case {
    const char* cp865;
    const char* ascii;
  };
  const Case cases[] = {
      {"LA9XX/B", "LA9XX/B"},
      {"\x9DST", "OEST"},
      {"TR\x9D", "TROE"},  // Nord-Trondelag, not Troms (TRO)
      {"M\x9DR", "MOER"},
      {"Bj\x9Brn \x8Fsen", "Bjoern Aasen"},
      {"\x92 \x91 \x8F \x86", "AE ae AA aa"},
      // Before a small letter a capital is spelled as one.
      {"\x9Drland \x92r\x9B \x8F\x86", "Oerland Aeroe Aaaa"},
      {"\x9D \x9D"
       "1 \x9D-",
       "OE OE1 OE-"},
      // A small letter typed among capitals is spelled in capitals; one
      // capital beside it is a word of its own case (Bo, the place).
      {"F\x9BRDE", "FOERDE"},
      {"F\x9DRDE", "FOERDE"},
      {"F\x9Brde", "Foerde"},
      {"ST\x9B H\x91LE KR\x86KE STRA\xE1"
       "E",
       "STOE HAELE KRAAKE STRASSE"},
      {"B\x9B \x9B \x9BST", "Boe oe OEST"},
      {"\x9Bst LA9\x9BX/B", "oest LA9oeX/B"},  // a digit ends the word
      {"M\x81LLER", "MULLER"},
      {"Andr\x82 M\x81ller, Bl\x86vej", "Andre Muller, Blaavej"},
      {"Stra\xE1"
       "e",
       "Strasse"},
      {"\x80\x87\xA4\xA5\x8E\x99\x9A", "CcnNAOU"},
      // Box drawing, symbols and control bytes have no letter.
      {"\xCD\xCD", "??"},
      {"\x9C"
       "5",
       "?5"},
      {"a\x01"
       "b\x7F",
       "a?b?"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CabrilloText(c.cp865), c.ascii) << c.ascii;
}

TEST(PowerCategory, HighAbove100LowAbove5QrpBelow) {
  struct Case {
    const char* watts;
    const char* category;  // "": not a number of watts
  };
  const Case cases[] = {
      {"1500", "HIGH"},
      {"101", "HIGH"},
      {"100.5", "HIGH"},
      {"100", "LOW"},
      {"100,0", "LOW"},
      {"6", "LOW"},
      {"5,1", "LOW"},
      {"5", "QRP"},
      {"0.5", "QRP"},
      {",5", "QRP"},
      {"0", "QRP"},
      {" 400 ", "HIGH"},
      {"400W", "HIGH"},
      {"5 w", "QRP"},
      {"999999", "HIGH"},
      // What is no number of watts claims no category.
      {"", ""},
      {"   ", ""},
      {"abc", ""},
      {"1kW", ""},
      {"-5", ""},
      {"100W5", ""},
      {".", ""},
      {"1.2.3", ""},
      {"W", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PowerCategory(c.watts), c.category) << '"' << c.watts << '"';
}

// --- The header ---------------------------------------------------------------

TEST(WriteCabrilloLog, EmptyLogGivesTheHeaderInItsOrderAndTheEnd) {
  SystemRig rig;
  System& s = rig.s();
  s.station.operator_name = "Ola Nordmann";
  s.station.home_address = "Storgata 1, 1601 Fredrikstad";
  s.station.station_class = "B";
  EXPECT_EQ(WriteCabrilloLog(s, "2.7.1"),
            "START-OF-LOG: 3.0\r\n"
            "CREATED-BY: varno 2.7.1\r\n"
            "CONTEST: VARNOS-TEST\r\n"
            "CALLSIGN: LA9XX/B\r\n"
            "LOCATION: OEST\r\n"
            "CATEGORY-OPERATOR: SINGLE-OP\r\n"
            "CATEGORY-MODE: CW\r\n"
            "CATEGORY-BAND: ALL\r\n"
            "CATEGORY-TRANSMITTER: ONE\r\n"
            "CATEGORY-STATION: FIXED\r\n"
            "CLAIMED-SCORE: 0\r\n"
            "NAME: Ola Nordmann\r\n"
            "ADDRESS: Storgata 1, 1601 Fredrikstad\r\n"
            "SOAPBOX: class B\r\n"
            "END-OF-LOG:\r\n");
}

// The power class stands after the transmitter only when this run's
// PRINTLOG was told a number of watts.
TEST(WriteCabrilloLog, ClaimsThePowerOfThisRunsPrintlogOnly) {
  struct Case {
    bool asked;
    const char* watts;
    const char* power;  // the line, or nullptr for none
  };
  const Case cases[] = {
      {false, "", nullptr},
      {false, "400", nullptr},  // not from this run
      {true, "400", "CATEGORY-POWER: HIGH"},
      {true, "100", "CATEGORY-POWER: LOW"},
      {true, "5", "CATEGORY-POWER: QRP"},
      {true, "", nullptr},
      {true, "lots", nullptr},
  };
  for (const Case& c : cases) {
    SystemRig rig;
    System& s = rig.s();
    s.output.power_asked = c.asked;
    s.output.max_power = c.watts;
    const std::vector<std::string> lines = LinesOf(WriteCabrilloLog(s, "0.1.0"));
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[8], "CATEGORY-TRANSMITTER: ONE");
    const size_t station = c.power ? 10 : 9;
    if (c.power) {
      EXPECT_EQ(lines[9], c.power) << c.watts;
    }
    EXPECT_EQ(lines[station], "CATEGORY-STATION: FIXED") << c.asked << " \"" << c.watts << '"';
  }
}

TEST(StationCategory, PortableOrMobileByTheCallElseFixed) {
  const struct {
    const char* call;
    const char* category;
  } cases[] =
      {
          {"LA9XX/B", "FIXED"},  // the county letter
          {"LA9XX", "FIXED"},      {"LA9XX/P/B", "PORTABLE"}, {"LA9XX/B/P", "PORTABLE"},
          {"LA9XX/p", "PORTABLE"}, {"LA9XX/M/B", "MOBILE"},   {"LA9XX/PM/B", "FIXED"},
          {"P/LA9XX", "FIXED"},  // a prefix, not a portable mark
          {"", "FIXED"},
      };
  for (const auto& c : cases) EXPECT_EQ(StationCategory(c.call), c.category) << c.call;
}

// Every header line is a tag of the format, and every CATEGORY- tag has a
// value the format allows, whatever the station and the power answer.
TEST(WriteCabrilloLog, EveryHeaderTagHasAValueTheFormatAllows) {
  const std::map<std::string, std::set<std::string>> categories = {
      {"CATEGORY-OPERATOR", {"SINGLE-OP", "MULTI-OP", "CHECKLOG"}},
      {"CATEGORY-MODE", {"CW", "DIGI", "FM", "RTTY", "SSB", "MIXED"}},
      {"CATEGORY-BAND", {"ALL", "160M", "80M", "40M", "20M", "15M", "10M"}},
      {"CATEGORY-TRANSMITTER", {"ONE", "TWO", "LIMITED", "UNLIMITED", "SWL"}},
      {"CATEGORY-POWER", {"HIGH", "LOW", "QRP"}},
      {"CATEGORY-STATION",
       {"DISTRIBUTED", "FIXED", "MOBILE", "PORTABLE", "ROVER", "ROVER-LIMITED", "ROVER-UNLIMITED",
        "EXPEDITION", "HQ", "SCHOOL", "EXPLORER"}},
  };
  const std::set<std::string> free_tags = {"START-OF-LOG",  "CREATED-BY", "CONTEST", "CALLSIGN", "LOCATION",
                                           "CLAIMED-SCORE", "NAME",       "ADDRESS", "SOAPBOX"};
  const struct {
    const char* call;
    bool asked;
    const char* watts;
  } cases[] = {{"LA9XX/B", false, ""},
               {"LA9XX/P/B", true, "400"},
               {"LA9XX/M/B", true, "lots"},
               {"LA9XX/B/P", true, "5"}};
  for (const auto& c : cases) {
    SystemRig rig;
    System& s = rig.s();
    s.station.own_call = c.call;
    s.output.power_asked = c.asked;
    s.output.max_power = c.watts;
    for (const std::string& line : LinesOf(WriteCabrilloLog(s, "0.1.0"))) {
      if (line == "END-OF-LOG:" || line.rfind("QSO: ", 0) == 0) continue;
      // "TAG: value", or the tag alone when a free text is empty.
      const size_t colon = line.find(':');
      ASSERT_NE(colon, std::string::npos) << c.call << ": " << line;
      const std::string tag = line.substr(0, colon), value = line.substr(std::min(line.size(), colon + 2));
      if (const auto allowed = categories.find(tag); allowed != categories.end())
        EXPECT_EQ(allowed->second.count(value), 1u) << c.call << ": " << line;
      else
        EXPECT_EQ(free_tags.count(tag), 1u) << c.call << ": " << line;
    }
  }
}

TEST(WriteCabrilloLog, TheContestOfTheRunAsPrintableAscii) {
  struct Case {
    const char* given;
    const char* line;
  };
  const Case cases[] = {
      {"", "CONTEST: VARNOS-TEST"},
      {"NRAU-BALTIC", "CONTEST: NRAU-BALTIC"},
      // A stray line end or a byte of another character set breaks no line.
      {"A\r\nB", "CONTEST: A??B"},
      {"T\xC3\x98ST", "CONTEST: T??ST"},
  };
  for (const Case& c : cases) {
    SystemRig rig;
    rig.s().output.cabrillo_contest = c.given;
    const std::vector<std::string> lines = LinesOf(WriteCabrilloLog(rig.s(), "0.1.0"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], c.line);
    EXPECT_EQ(lines.size(), 15u) << c.line;
  }
}

// --- Reading the QSO lines back -------------------------------------------

// One QSO line as a checker reads it: the tag, then ten words.
struct QsoColumns {
  std::string tag;  // "QSO:" or "X-QSO:"
  std::vector<std::string> words;
};

// Where the words of a QSO line start (1-based, the frequency where it
// ends) and how wide they are, after a tag of "QSO:".
struct Place {
  size_t column, width;
};
constexpr Place kPlaces[] = {{10, 5}, {12, 2}, {15, 10}, {26, 4}, {31, 13},
                             {45, 3}, {49, 6}, {56, 13}, {70, 3}, {74, 6}};

// Splits a line at its blanks into the tag and its ten words, and checks
// that every word stands at its column of the Cabrillo template as long
// as the words before it fit theirs (a wider one pushes the rest on); the
// first word out of its column fails the test.
QsoColumns ReadQsoLine(const std::string& line) {
  QsoColumns qso;
  std::vector<size_t> starts;
  for (size_t at = 0; (at = line.find_first_not_of(' ', at)) != std::string::npos;) {
    const size_t end = std::min(line.find(' ', at), line.size());
    if (qso.tag.empty())
      qso.tag = line.substr(at, end - at);
    else {
      qso.words.push_back(line.substr(at, end - at));
      starts.push_back(at + 1);
    }
    at = end;
  }
  EXPECT_TRUE(qso.tag == "QSO:" || qso.tag == "X-QSO:") << line;
  EXPECT_EQ(qso.words.size(), std::size(kPlaces)) << "words in " << line;
  const size_t shift = qso.tag.size() - 4;
  bool pushed = false;
  for (size_t i = 0; i < std::min(qso.words.size(), std::size(kPlaces)); ++i) {
    const std::string& word = qso.words[i];
    const size_t column = i == 0 ? starts[i] + word.size() - 1 : starts[i];
    if (!pushed && column != kPlaces[i].column + shift) {
      ADD_FAILURE() << "column of word " << i + 1 << " is " << column << ", not " << kPlaces[i].column + shift
                    << ", in " << line;
      pushed = true;  // the rest is pushed on with it
    }
    if (word.size() > kPlaces[i].width) pushed = true;
  }
  return qso;
}

TEST(ReadQsoLine, CatchesAWordOutOfItsColumnAndAMissingWord) {
  const std::string good = "QSO:  3500 CW 2026-01-10 0800 LA9XX/B       599 OEST   LA1ABC/A      599 OSL";
  EXPECT_EQ(ReadQsoLine(good).words.size(), 10u);
  EXPECT_NONFATAL_FAILURE(
      ReadQsoLine("QSO:  3500 CW 2026-01-10 0800 LA9XX/B      599 OEST   LA1ABC/A      599 OSL"),
      "column of word 6");
  EXPECT_NONFATAL_FAILURE(
      ReadQsoLine("QSO: 3500 CW 2026-01-10 0800 LA9XX/B       599 OEST   LA1ABC/A      599 OSL"),
      "column of word 1");
  EXPECT_NONFATAL_FAILURE(
      ReadQsoLine("QSO:  3500 CW 2026-01-10 0800 LA9XX/B       599 OEST   LA1ABC/A      599"), "words in");
}

// The county as the file spells it.
std::string Spelled(std::string county) {
  for (size_t at; (at = county.find('\x9D')) != std::string::npos;) county.replace(at, 1, "OE");
  return county;
}

TEST(WriteCabrilloLog, EveryQsoReadsBackInItsColumns) {
  SystemRig rig;
  System& s = rig.s();
  AddGoldenContest(s);
  std::vector<QsoColumns> qsos;
  for (const std::string& line : LinesOf(WriteCabrilloLog(s, "0.1.0")))
    if (line.starts_with("QSO:") || line.starts_with("X-QSO:")) qsos.push_back(ReadQsoLine(line));
  ASSERT_EQ(qsos.size(), std::size(testing::kGoldenQsos));
  std::string sent = "\x9DST";  // the first QSO sends the own county, each later one the last received
  for (size_t i = 0; i < qsos.size(); ++i) {
    const testing::GoldenQso& q = testing::kGoldenQsos[i];
    const std::vector<std::string> want = {q.band == 1 ? "3500" : "7000",
                                           "CW",
                                           "2026-01-10",
                                           q.time,
                                           "LA9XX/B",
                                           "599",
                                           Spelled(sent),
                                           q.call,
                                           q.rst_rcvd,
                                           Spelled(q.msg_rcvd)};
    EXPECT_EQ(qsos[i].tag, q.wiped ? "X-QSO:" : "QSO:") << "QSO " << i + 1;
    EXPECT_EQ(qsos[i].words, want) << "QSO " << i + 1;
    sent = q.msg_rcvd;
  }
}

TEST(CabrilloQsoLine, DateBandAndBlanks) {
  struct Case {
    std::string call, date, rst_rcvd;
    uint8_t band;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"LA1ABC/A",
       "311299",
       "599",
       1,
       {"3500", "CW", "1999-12-31", "1200", "LA9XX/B", "599", "OEST", "LA1ABC/A", "599", "OSL"}},
      {"LA1ABC/A",
       "010100",
       "599",
       2,
       {"7000", "CW", "2000-01-01", "1200", "LA9XX/B", "599", "OEST", "LA1ABC/A", "599", "OSL"}},
      {"LA1ABC/A",
       "311290",
       "599",
       1,
       {"3500", "CW", "2090-12-31", "1200", "LA9XX/B", "599", "OEST", "LA1ABC/A", "599", "OSL"}},
      // A blank inside a value would split its column in two.
      {"LA1 ABC/A",
       "221226",
       "5 9",
       1,
       {"3500", "CW", "2026-12-22", "1200", "LA9XX/B", "599", "OEST", "LA1ABC/A", "59", "OSL"}},
  };
  for (const Case& c : cases) {
    SystemRig rig;
    System& s = rig.s();
    AddLoggedQso(s, c.call, 1, c.band);
    QsoRecord& qso = s.log.committed[1];
    qso.date = c.date;
    qso.rst_rcvd = c.rst_rcvd;
    EXPECT_EQ(ReadQsoLine(CabrilloQsoLine(qso, "LA9XX/B")).words, c.words) << c.call << " " << c.date;
  }
}

// --- The whole file ---------------------------------------------------------

TEST(WriteCabrilloLog, WritesTheGoldenLog) {
  SystemRig rig;
  System& s = rig.s();
  AddGoldenContest(s);
  s.station.operator_name = "Bj\x9Brn \x8Fsen";  // the name shows the letters spelled out
  s.output.power_asked = true;
  s.output.max_power = "100";
  const std::string golden = GoldenFile("contest.CBR");
  ASSERT_FALSE(golden.empty());
  const std::string cbr = WriteCabrilloLog(s, "0.1.0");
  EXPECT_EQ(cbr, golden);
  const std::vector<std::string> got = LinesOf(cbr), want = LinesOf(golden);
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  EXPECT_EQ(got.size(), want.size());
  for (const char c : cbr) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c <= 0x7E)) << int(c);
}

}  // namespace
}  // namespace varno
