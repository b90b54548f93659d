// SPDX-License-Identifier: GPL-3.0-or-later
// The call history: its file read line by line, a history built from
// earlier logs, and on the entry line the county proposed when the call
// field is left and the history's calls in the instant call check.

#include "logbook/call_history.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "logbook/history_entry.h"
#include "logbook/log_window.h"
#include "logbook/qso_record.h"
#include "scoring/county_table.h"
#include "screen/screen_map.h"
#include "support/contest.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using screen_map::kCheckArea;
using testing::AddLoggedQso;
using testing::Contest;
using testing::Harness;
using testing::SystemRig;

std::string Listed(const CallHistory& history) {
  std::string text;
  for (const auto& [call, county] : history.calls) text += std::string(call) + ' ' + std::string(county) + ';';
  return text;
}

TEST(ParseCallHistoryTest, ReadsCallsAndCountiesAndCountsTheSkippedLines) {
  const struct {
    const char* text;
    const char* calls;
    size_t skipped;
  } cases[] = {
      {"LA1ABC A\nLB2XY C\n", "LA1ABC A;LB2XY C;", 0},
      {"la1abc a\r\n", "LA1ABC A;", 0},                            // any case, DOS line ends
      {"# from 2025\n\n   \nLA1ABC A  # home\n", "LA1ABC A;", 0},  // comments and blank lines
      {"  LA1ABC\tA", "LA1ABC A;", 0},                             // blanks and tabs, no last line end
      {"LA1ABC A\nLA1ABC C\n", "LA1ABC C;", 0},                    // the later line wins
      {"LA1ABC A\nLB2XY C\nLA1ABC B\nLA1ABC D\nLB2XY E\n", "LA1ABC D;LB2XY E;", 0},  // the last of many
      {"LB2XY C\nLA1ABC A\n", "LA1ABC A;LB2XY C;", 0},             // sorted
      {"\xEF\xBB\xBFLA1ABC A\n", "LA1ABC A;", 0},                  // a byte order mark
      {"LA1ABC,OSL\nLB2XY ; tro\n", "LA1ABC OSL;LB2XY TRO;", 0},   // commas, semicolons
      {"LA1ABC,tr\xC3\xB8\nLB2XY,TR\xD8\nLA3ZZ,\x9Bst\n",          // Ø in UTF-8, Latin-1, CP865
       "LA1ABC TR\x9D;LA3ZZ \x9DST;LB2XY TR\x9D;", 0},
      {"LA1K/A\nla2xy/c OSL\n", "LA1K A;LA2XY OSL;", 0},  // the letter, or the exchange
      {"LA1ABC\nOH0/LA1ABC\nLA1ABC/QRP\n", "LA1ABC ;LA1ABC/QRP ;OH0/LA1ABC ;", 0},  // a check list
      {"LA1ABC,,\nLB2XY,C,\n", "LA1ABC ;LB2XY C;", 0},                              // empty columns
      {"\"LA1ABC\",\"OSL\"\n", "LA1ABC OSL;", 0},                                   // a spreadsheet's quotes
      {"!!Order!!,Call,Name,Exch1,UserText\nLA1ABC,Ole,OSL,x\nLB2XY,Kari\n", "LA1ABC OSL;LB2XY ;", 0},
      {"!!Order!!,Name,Exch1\nOle,OSL\n", "", 1},                                 // no Call column
      {"LA1ABC A B\nLA1ABC 1\nLA1ABC 5NN\nLA1ABC OSLOO\nOH0/LA1ABC A\n", "", 5},  // columns, exchanges
      {"LA\nLA12345678901 A\nLA1ÆØ A\nLB2XY C\n", "LB2XY C;", 3},  // too short, too long, not ASCII
  };
  for (const auto& c : cases) {
    const CallHistory history = ParseCallHistory(c.text);
    EXPECT_EQ(Listed(history), c.calls) << c.text;
    EXPECT_EQ(history.skipped, c.skipped) << c.text;
  }
}

TEST(CallHistoryTest, AnAbbreviationTakesItsLetterFromTheCountyTable) {
  CountyTable counties;
  FillBuiltInCounties(counties);
  const CallHistory history =
      ParseCallHistory("LA1A OSL\nLA1B tro\nLA1C TR\xC3\x98\nLA1D TROE\nLA1E oest\nLA1F XYZ\nLA1G\nLA1H/D\n");
  const struct {
    const char* call;
    char letter;
  } cases[] = {
      {"LA1A", 'A'}, {"LA1B", 'X'},  // TRO is Troms, not Trøndelag
      {"LA1C", 'V'}, {"LA1D", 'V'},  // TRØ, and OE for Ø
      {"LA1E", 'B'}, {"LA1F", 0},    // no such county
      {"LA1G", 0},   {"LA1H", 'D'},
  };
  for (const auto& c : cases) EXPECT_EQ(history.LetterOf(c.call, counties), c.letter) << c.call;
  EXPECT_EQ(history.Notice(), "History: 8 calls, 7 with a county");
}

TEST(ParseCallHistoryTest, AStopEndsTheReadingWithNothing) {
  const std::atomic<bool> stop{true};
  EXPECT_TRUE(ParseCallHistory("LA1ABC A\nLB2XY C\n", &stop).calls.empty());
}

TEST(CallHistoryTest, TheNoticeGroupsItsFigures) {
  CallHistory history;
  for (int i = 0; i < 41227; ++i) history.calls.Add("LA1A", "");
  history.with_county = 3012;
  history.skipped = 2;
  EXPECT_EQ(history.Notice(), "History: 41 227 calls, 3 012 with a county, 2 lines skipped");
  history.calls = HistoryCalls();
  history.calls.Add("LA1A", "");
  history.with_county = 0;
  history.skipped = 1;
  EXPECT_EQ(history.Notice(), "History: 1 call, 0 with a county, 1 line skipped");
}

TEST(CallHistoryTest, LooksUpACallAndTheCallsThatBeginWithAText) {
  CountyTable counties;
  FillBuiltInCounties(counties);
  const CallHistory history = ParseCallHistory("LA1ABC A\nLA1AB C\nLA2XY D\nLB1A E\n");
  EXPECT_EQ(history.LetterOf("LA1AB", counties), 'C');
  EXPECT_EQ(history.LetterOf("LA1ABC", counties), 'A');
  EXPECT_EQ(history.LetterOf("LA1A", counties), 0);
  EXPECT_EQ(history.LetterOf("LB1AB", counties), 0);
  EXPECT_EQ(history.Beginning("LA1"), (std::pair<size_t, size_t>{0, 2}));
  EXPECT_EQ(history.Beginning("LA"), (std::pair<size_t, size_t>{0, 3}));
  EXPECT_EQ(history.Beginning("LB"), (std::pair<size_t, size_t>{3, 4}));
  EXPECT_EQ(history.Beginning("LC").first, history.Beginning("LC").second);
}

// A log's bytes from (date, time, call) QSOs; wiped when the call begins
// with "-".
std::string LogBytes(std::initializer_list<std::tuple<const char*, const char*, const char*>> qsos) {
  std::string bytes;
  int nr = 0;
  for (const auto& [date, time, call] : qsos) {
    QsoRecord qso = EmptyQsoRecord();
    qso.nr = NrText(static_cast<uint16_t>(++nr));
    qso.date = date;
    qso.time = time;
    qso.call = call[0] == '-' ? call + 1 : call;
    if (call[0] == '-') qso.nr = "\xFE\xFE\xFE\xFE";
    bytes.append(reinterpret_cast<const char*>(&qso), sizeof qso);
  }
  return bytes;
}

TEST(HistoryBuilderTest, TheLatestCountyOfEachCallWins) {
  HistoryBuilder builder;
  builder.AddLog(LogBytes({{"221226", "1705", "LA1ABC/A"},
                           {"221226", "1710", "LB2XY/C"},
                           {"221226", "1800", "LA1ABC/D"},   // later the same evening
                           {"221226", "1805", "-LA3ZZ/E"},   // wiped
                           {"221226", "1810", "LA4PP/QRP"},  // no county letter
                           {"221226", "1815", "LA5QQ"},      // no county
                           {"221226", "1820", "DL/LA6RR/F"},
                           {"221226", "1825", "JW5E"}}));
  // An older log given after the newer one does not win.
  builder.AddLog(LogBytes({{"221225", "1705", "LA1ABC/G"}, {"221227", "1705", "LB2XY/H"}}) + "cut");
  EXPECT_EQ(builder.Text(), "# varno call history: 2 calls from 2 logs\nLA1ABC D\nLB2XY H\n");
  EXPECT_EQ(ParseCallHistory(builder.Text()).skipped, 0u) << "the history reads back";
}

TEST(HistoryBuilderTest, ACenturyTurnSortsTheNinetiesFirst) {
  HistoryBuilder builder;
  builder.AddLog(LogBytes({{"010126", "1705", "LA1ABC/A"}, {"010199", "1705", "LA1ABC/C"}}));
  EXPECT_EQ(builder.Text(), "# varno call history: 1 calls from 1 log\nLA1ABC A\n");
}

std::shared_ptr<const HistoryShelf> Shelf(std::string_view text, bool filled = true) {
  auto shelf = std::make_shared<HistoryShelf>();
  if (filled) shelf->Fill(ParseCallHistory(text));
  return shelf;
}

constexpr int kEntryRow = 10, kCallColumn = 15;  // the call field of an empty log
constexpr uint8_t kHistoryOnGreen = 0x2E, kTypedOnGreen = 0x2F;

TEST(ProposedCountyTest, TheHistoryProposesTheCountyOfACallWithoutOne) {
  const struct {
    const char* typed;
    const char* shown;  // the call field after Enter
    uint8_t attr;       // of its first cell
    bool call_error;
  } cases[] = {
      {"LA1ABC", "LA1ABC/A", kHistoryOnGreen, false},
      {"LA1ABC/C", "LA1ABC/C", kTypedOnGreen, false},            // its own county stays
      {"LA1AB", "LA1AB/", kTypedOnGreen, true},                  // not in the history
      {"JW5E", "JW5E", kTypedOnGreen, false},                    // Svalbard needs none
      {"LA7ZZ", "LA7ZZ/", kTypedOnGreen, true},                  // a letter that is no county
      {"LA1234567890A", "LA1234567890A/", kTypedOnGreen, true},  // no room for the county
      {"LA3ZZ", "LA3ZZ/V", kHistoryOnGreen, false},              // its exchange, TRØ
      {"LB2XY", "LB2XY/", kTypedOnGreen, true},                  // a check list's call: no county
  };
  for (const auto& c : cases) {
    Contest contest;
    Harness& h = contest.h;
    RunSettings settings;
    settings.history = Shelf("LA1ABC A\nJW5E C\nLA7ZZ Q\nLA1234567890A A\nLA3ZZ,TR\xC3\x98\nLB2XY\n");
    contest.settings = settings;
    contest.Start();
    h.Type(c.typed);
    h.Press("<enter>");
    EXPECT_TRUE(h.TextIs(kCallColumn, kEntryRow, std::string(c.shown) + " ")) << c.typed;
    EXPECT_EQ(h.CellAt(kCallColumn, kEntryRow).attr, c.attr) << c.typed;
    EXPECT_EQ(h.Screen().find("Error in CALL") != std::string::npos, c.call_error) << c.typed;
  }
}

TEST(ProposedCountyTest, TheProposedCallIsLoggedAndCountsAsTyped) {
  Contest contest;
  Harness& h = contest.h;
  RunSettings settings;
  settings.history = Shelf("LA1ABC A\n");
  contest.settings = settings;
  contest.Start();
  testing::LogQso(h, "LA1ABC", "OSL");
  h.Press("<a-x>y");
  ASSERT_EQ(h.ExitCode(), 0) << h.Report();
  const QsoRecord qso = testing::RecordOf(h.File("TEST.LOG"), 0);
  EXPECT_EQ(qso.call.view(), "LA1ABC/A");
  EXPECT_EQ(qso.mult.view(), "A");
  EXPECT_EQ(qso.points, 2);
}

// The exchange heard beats the history's letter, and never the
// operator's: a letter typed is logged as typed, and a clash is said.
TEST(ProposedCountyTest, AnExchangeOfAnotherCountyOverrulesTheHistoryAndIsSaidOtherwise) {
  const struct {
    const char* typed;
    const char* msg;
    const char* logged;
    const char* line;  // the check area's row 21
    uint8_t attr;      // of its first cell
  } cases[] = {
      {"LA1ABC", "OSL", "LA1ABC/A", " LA1ABC: county from the exchange, the history said D ", 0x1E},
      {"LA1ABC/D", "OSL", "LA1ABC/D", " LA1ABC/D sent OSL: county letter and exchange differ ", 0x1C},
      {"LA1ABC", "HED", "LA1ABC/D", "", 0x1F},    // the history and the exchange agree
      {"LA1ABC/A", "OSL", "LA1ABC/A", "", 0x1F},  // so do the operator and the exchange
      {"JW5E", "OSL", "JW5E", " JW5E sent OSL: county letter and exchange differ ", 0x1C},
  };
  for (const auto& c : cases) {
    Contest contest;
    Harness& h = contest.h;
    RunSettings settings;
    settings.history = Shelf("LA1ABC D\n");
    contest.settings = settings;
    contest.Start();
    testing::LogQso(h, c.typed, c.msg);
    const QsoRecord qso = testing::RecordOf(h.File("TEST.LOG"), 0);
    EXPECT_EQ(qso.call.str(), c.logged) << c.typed << " " << c.msg;
    const std::string logged(c.logged);
    const std::string letter =
        logged.starts_with("JW") ? "1" : logged.substr(logged.size() - 1);  // Svalbard is 1
    EXPECT_EQ(qso.mult.str(), letter) << c.typed << " " << c.msg;
    std::string line(c.line);
    line.resize(61, ' ');
    EXPECT_EQ(h.Text(1, 21, 61), line) << c.typed << " " << c.msg;
    EXPECT_EQ(h.CellAt(1, 21).attr, c.attr) << c.typed << " " << c.msg;
  }
}

TEST(ProposedCountyTest, AHistoryStillLoadingIsNoHistory) {
  Contest contest;
  Harness& h = contest.h;
  RunSettings settings;
  settings.history = Shelf("LA1ABC A\n", false);
  contest.settings = settings;
  contest.Start();
  h.Type("LA1ABC");
  h.Press("<enter>");
  EXPECT_TRUE(h.TextIs(kCallColumn, kEntryRow, "LA1ABC/ "));
  EXPECT_NE(h.Screen().find("Error in CALL"), std::string::npos);
}

TEST(HistoryCheckTest, TheHistorysCallsFollowTheLogsInTheirOwnColour) {
  SystemRig rig;
  System& s = rig.s();
  s.history = Shelf("LA1ABC A\nLA2XY C\nLA3ZZ D\nLB1A E\n");
  for (const char* call : {"LA1ABC/A", "DL1AB"}) AddLoggedQso(s, call);
  s.log.current_qso = s.log.next_qso;
  screen_map::UseLogWindow(s.console);
  ShowMatchingCalls(s, "LA");
  EXPECT_TRUE(rig.harness.TextIs(kCheckArea, 1, 1, "  LA1ABC/A "));
  EXPECT_EQ(rig.harness.CellAt(kCheckArea, 3, 1).attr, 0x1F);
  // LA1ABC is in the log already: the history adds only the others.
  EXPECT_TRUE(rig.harness.TextIs(1, 19, "  LA2XY "));
  EXPECT_EQ(rig.harness.CellAt(3, 19).attr, 0x1E);
  EXPECT_TRUE(rig.harness.TextIs(1, 20, "  LA3ZZ "));
  EXPECT_TRUE(rig.harness.TextIs(1, 21, std::string(61, ' ')));
  EXPECT_EQ(s.console.Attribute(), 0x2F);
}

TEST(HistoryCheckTest, WithCHKOnTheHistoryIsCheckedOnAnEmptyLogToo) {
  for (const bool history : {false, true}) {
    Contest contest;
    Harness& h = contest.h;
    RunSettings settings;
    // A check list's call, without a county, is checked as any.
    if (history) settings.history = Shelf("LA2XY\n");
    contest.settings = settings;
    contest.Start();
    h.Type("CHK");
    h.Press("<enter>");
    h.Type("LA");
    EXPECT_EQ(h.TextIs(kCheckArea, 3, 1, "LA2XY"), history);
    EXPECT_EQ(h.Screen().find("LA2XY") != std::string::npos, history);
  }
}

}  // namespace
}  // namespace varno
