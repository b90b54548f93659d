// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/version.h"

namespace varno {
namespace {

// The command line as GNU's getopt reads it: options anywhere, the first
// one decides, "--" ends them, and one word at most is the log name.
TEST(ParseCommandLine, AnswersStartsOrRefusesAsGnuProgramsDo) {
  // The words come without the program's own name, so {"TEST"} yields {"TEST"} as its log name. An
  // unknown letter is quoted with its whole word: "-xh" is refused as '-xh', while "-hx" has
  // already answered usage at the h and the x is not reported.
  const struct {
    std::vector<std::string> words;
    CommandLine::Action action;
    std::vector<std::string> args;  // for a start
    std::string error;              // for a refusal
  } cases[] = {
      {{}, CommandLine::kStart, {}, ""},
      {{"TEST"}, CommandLine::kStart, {"TEST"}, ""},
      {{""}, CommandLine::kStart, {""}, ""},  // asked for, as with no name
      {{"-"}, CommandLine::kStart, {"-"}, ""},
      {{"--", "-x"}, CommandLine::kStart, {"-x"}, ""},
      {{"--", "--"}, CommandLine::kStart, {"--"}, ""},
      {{"--help"}, CommandLine::kUsage, {}, ""},
      {{"-h"}, CommandLine::kUsage, {}, ""},
      {{"--he"}, CommandLine::kUsage, {}, ""},  // a start of the name is enough
      {{"--version"}, CommandLine::kVersion, {}, ""},
      {{"-V"}, CommandLine::kVersion, {}, ""},
      {{"--v"}, CommandLine::kVersion, {}, ""},
      {{"-hV"}, CommandLine::kUsage, {}, ""},
      {{"-Vh"}, CommandLine::kVersion, {}, ""},
      {{"--version", "--help"}, CommandLine::kVersion, {}, ""},
      {{"TEST", "--help"}, CommandLine::kUsage, {}, ""},
      {{"a", "b", "-h"}, CommandLine::kUsage, {}, ""},
      {{"--", "-h"}, CommandLine::kStart, {"-h"}, ""},
      {{"-x"}, CommandLine::kRefuse, {}, "unrecognized option '-x'"},
      {{"-hx"}, CommandLine::kUsage, {}, ""},
      {{"-xh"}, CommandLine::kRefuse, {}, "unrecognized option '-xh'"},
      {{"--hlep"}, CommandLine::kRefuse, {}, "unrecognized option '--hlep'"},
      {{"--HELP"}, CommandLine::kRefuse, {}, "unrecognized option '--HELP'"},
      {{"--helpme"}, CommandLine::kRefuse, {}, "unrecognized option '--helpme'"},
      {{"--help=x"}, CommandLine::kRefuse, {}, "option '--help' doesn't allow an argument"},
      {{"--ver=1"}, CommandLine::kRefuse, {}, "option '--version' doesn't allow an argument"},
      {{"TEST", "-x"}, CommandLine::kRefuse, {}, "unrecognized option '-x'"},
      {{"a", "b"}, CommandLine::kRefuse, {}, "extra operand 'b'"},
      {{"a", "--", "b"}, CommandLine::kRefuse, {}, "extra operand 'b'"},
      {{"a/b"},
       CommandLine::kRefuse,
       {},
       "'a/b': a log name cannot hold a '/'; start varno in the log's folder"},
      {{"/tmp/TEST"},
       CommandLine::kRefuse,
       {},
       "'/tmp/TEST': a log name cannot hold a '/'; start varno in the log's folder"},
  };
  // The checks in this loop are EXPECT, not ASSERT, so one failing row doesn't hide the rows after
  // it.
  for (const auto& c : cases) {
    const CommandLine answer = ParseCommandLine(c.words);
    std::string shown;
    // The brackets keep word boundaries and empty words visible in a failure: {"a", "--", "b"}
    // prints as [a][--][b], and {""} prints as [] where no words at all print nothing.
    for (const std::string& word : c.words) shown += "[" + word + "]";
    EXPECT_EQ(answer.action, c.action) << shown;
    // An answer other than a start must carry no words, even when some were read first: {"a", "b",
    // "-h"} is usage with empty args.
    EXPECT_EQ(answer.args, c.action == CommandLine::kStart ? c.args : std::vector<std::string>{}) << shown;
    // The whole message is compared, so rewording one in the parser means changing its row here.
    // Rows that aren't refusals expect an empty error.
    EXPECT_EQ(answer.error, c.error) << shown;
  }
}

// --history reads every other word as a log, "/" or not, before or after
// it; another option still answers first.
TEST(ParseCommandLine, HistoryTakesTheLogsToRead) {
  // The prefix "--h" fits both --help and --history and goes to help, so "--hi" is the shortest
  // form here that reaches the history. A value after "=" is refused as an unrecognized option,
  // not with the "doesn't allow an argument" that --help gives.
  const struct {
    std::vector<std::string> words;
    CommandLine::Action action;
    std::vector<std::string> args;  // for the history
    std::string error;              // for a refusal
  } cases[] = {
      {{"--history", "A.LOG"}, CommandLine::kHistory, {"A.LOG"}, ""},
      {{"--hi", "2025/A.LOG", "B.LOG"}, CommandLine::kHistory, {"2025/A.LOG", "B.LOG"}, ""},
      {{"A.LOG", "--history", "B.LOG"}, CommandLine::kHistory, {"A.LOG", "B.LOG"}, ""},
      {{"--history", "--", "-A.LOG"}, CommandLine::kHistory, {"-A.LOG"}, ""},
      {{"--history"}, CommandLine::kRefuse, {}, "option '--history' needs the logs to read"},
      {{"--history", "A.LOG", "--help"}, CommandLine::kUsage, {}, ""},
      {{"--history=A.LOG"}, CommandLine::kRefuse, {}, "unrecognized option '--history=A.LOG'"},
      {{"--h"}, CommandLine::kUsage, {}, ""},  // as before --history came
      {{"--", "--history"}, CommandLine::kStart, {}, ""},
  };
  for (const auto& c : cases) {
    const CommandLine answer = ParseCommandLine(c.words);
    std::string shown;
    for (const std::string& word : c.words) shown += "[" + word + "]";
    EXPECT_EQ(answer.action, c.action) << shown;
    // Only history rows compare their words, so the args column of the usage, refusal and start
    // rows is left empty and says nothing about the answer.
    if (c.action == CommandLine::kHistory) {
      EXPECT_EQ(answer.args, c.args) << shown;
    }
    EXPECT_EQ(answer.error, c.error) << shown;
  }
}

// The version names the licence, as a program under the GPL must.
TEST(VersionText, NamesTheProgramThenTheLicence) {
  const std::string text = VersionText();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The newline in it makes the version the end of the first line.
  EXPECT_EQ(text.rfind("varno " + std::string(ProgramVersion()) + "\n", 0), 0u) << text;
  // The leading newline demands that the licence begins a line of its own.
  EXPECT_NE(text.find("\nLicense GPLv3+: GNU GPL version 3 or later"), std::string::npos) << text;
  EXPECT_NE(text.find("NO WARRANTY"), std::string::npos) << text;
}

// The usage fits a terminal of 80 columns and ends its last line.
TEST(UsageText, FitsEightyColumns) {
  const std::string usage = UsageText();
  // An ASSERT, because back() on an empty string is undefined.
  ASSERT_FALSE(usage.empty());
  // The loop below relies on this last newline: with it, every find has one to stop at.
  EXPECT_EQ(usage.back(), '\n');
  size_t start = 0;
  while (start < usage.size()) {
    const size_t end = usage.find('\n', start);
    // The newline itself is not counted, so 79 leaves the last of the 80 columns free. The length
    // is in bytes, so a character of several bytes would count as more than one column.
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
    // Steps over the newline. For "ab\ncd\n" start goes 0, 3, 6, and 6 is the size, which ends the
    // loop.
    start = end + 1;
  }
}

}  // namespace
// --practice, with a seed or one from the clock, the log PRACTICE unless
// one is named.
TEST(ParseCommandLine, PracticeTakesASeedAndALogName) {
  const struct {
    std::vector<std::string> words;
    CommandLine::Action action;
    std::vector<std::string> args;
    // Tells a seed that was typed from none; without one the seed field is expected to be 0.
    bool seed_given;
    // Nineteen nines still fit in 64 unsigned bits, whose largest value has 20 digits, so the
    // limit of 19 digits rules out overflow. They exceed the signed range, hence the ull on that
    // row.
    uint64_t seed;
    std::string error;
  } cases[] = {
      {{"--practice"}, CommandLine::kStart, {"PRACTICE"}, false, 0, ""},
      {{"--practice=42"}, CommandLine::kStart, {"PRACTICE"}, true, 42, ""},
      {{"--pr=7", "CLUB"}, CommandLine::kStart, {"CLUB"}, true, 7, ""},
      {{"club", "--practice"}, CommandLine::kStart, {"club"}, false, 0, ""},
      {{"--practice=9999999999999999999"},
       CommandLine::kStart,
       {"PRACTICE"},
       true,
       9999999999999999999ull,
       ""},
      {{"--practice="},
       CommandLine::kRefuse,
       {},
       false,
       0,
       "invalid seed '' for '--practice': a number of up to 19 digits"},
      {{"--practice=-1"},
       CommandLine::kRefuse,
       {},
       false,
       0,
       "invalid seed '-1' for '--practice': a number of up to 19 digits"},
      {{"--practice=12x"},
       CommandLine::kRefuse,
       {},
       false,
       0,
       "invalid seed '12x' for '--practice': a number of up to 19 digits"},
      {{"--practice", "--history", "A.LOG"},
       CommandLine::kRefuse,
       {},
       false,
       0,
       "options '--history' and '--practice' do not go together"},
      {{"--practice", "--help"}, CommandLine::kUsage, {}, false, 0, ""},
  };
  for (const auto& c : cases) {
    const CommandLine answer = ParseCommandLine(c.words);
    std::string shown;
    for (const std::string& word : c.words) shown += "[" + word + "]";
    EXPECT_EQ(answer.action, c.action) << shown;
    EXPECT_EQ(answer.error, c.error) << shown;
    // The remaining columns are checked for starts only; in the refusal and usage rows they are
    // just filler.
    if (c.action != CommandLine::kStart) continue;
    // No column is needed for this flag, since each start in the table has --practice among its
    // words, before or after the log name.
    EXPECT_TRUE(answer.practice) << shown;
    EXPECT_EQ(answer.args, c.args) << shown;
    EXPECT_EQ(answer.seed_given, c.seed_given) << shown;
    EXPECT_EQ(answer.seed, c.seed) << shown;
  }
  // The counterpart to the table: a plain start must leave the flag off, which a parser that set
  // it on every start would fail.
  EXPECT_FALSE(ParseCommandLine({"TEST"}).practice);
}

}  // namespace varno
