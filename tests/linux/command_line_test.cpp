#include "platform/linux/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace varno {
namespace {

// Only a first word of exactly --help or --version is answered; any other
// command line starts the logger with its first word as the log name.
TEST(InfoAnswer, OnlyTheFirstWordAsksForTheUsageOrTheVersion) {
  enum Answer { kStart, kUsage, kVersion };
  const struct {
    std::vector<std::string> args;
    Answer answer;
  } cases[] = {
      {{}, kStart},
      {{"TEST"}, kStart},
      {{"--help"}, kUsage},
      {{"--version"}, kVersion},
      {{"--help", "TEST"}, kUsage},
      {{"--version", "--help"}, kVersion},
      {{"TEST", "--help"}, kStart},  // TEST is the log, the rest is ignored as ever
      {{"--HELP"}, kStart},          // the log --HELP
      {{"-h"}, kStart},
      {{"--help=x"}, kStart},
      {{""}, kStart},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> answer = InfoAnswer(c.args);
    std::string shown;
    for (const std::string& word : c.args) shown += "[" + word + "]";
    switch (c.answer) {
      case kStart:
        EXPECT_FALSE(answer.has_value()) << shown;
        break;
      case kUsage:
        EXPECT_EQ(answer, UsageText()) << shown;
        break;
      case kVersion:
        EXPECT_EQ(answer, VersionText()) << shown;
        break;
    }
  }
}

// The usage fits a terminal of 80 columns and ends its last line.
TEST(UsageText, FitsEightyColumns) {
  const std::string usage = UsageText();
  ASSERT_FALSE(usage.empty());
  EXPECT_EQ(usage.back(), '\n');
  size_t start = 0;
  while (start < usage.size()) {
    const size_t end = usage.find('\n', start);
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace varno
