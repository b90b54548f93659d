// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder the keyer tests read the line with: it must fail on a wrong
// element or gap, not only read right keying right.

#include <gtest/gtest.h>

#include "keyer/speed.h"
#include "support/keying.h"

namespace varno {
namespace {

using testing::DecodeSpans;
using testing::KeySpan;

TEST(Keyed, ReadsSpansAsTheContestHearsThem) {
  const std::vector<KeySpan> cq = {{true, 28}, {false, 8},  {true, 9},  {false, 8},  {true, 28}, {false, 8},
                                   {true, 9},  {false, 31}, {true, 28}, {false, 8},  {true, 28}, {false, 8},
                                   {true, 9},  {false, 8},  {true, 28}, {false, 39}, {true, 28}};
  EXPECT_EQ(DecodeSpans(cq), "CQ T");
}

TEST(Keyed, AWrongElementOrGapLengthFails) {
  const struct {
    const char* what;
    std::vector<KeySpan> spans;
    const char* read;
  } cases[] = {
      {"a dot one tick long", {{true, 10}}, "<down 10>"},
      {"a dash one tick short", {{true, 27}}, "<down 27>"},
      {"an element gap one tick long", {{true, 9}, {false, 9}, {true, 28}}, "E<up 9>T"},
      {"a pattern that is no character",
       {{true, 9},
        {false, 8},
        {true, 9},
        {false, 8},
        {true, 9},
        {false, 8},
        {true, 9},
        {false, 8},
        {true, 9},
        {false, 8},
        {true, 9}},
       "<......>"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeSpans(c.spans), c.read) << c.what;

  // The real engine at 30 WPM (dot 10) read as the start speed of 32.
  testing::KeyerRig k;
  SetTiming(k.s(), 30);
  EXPECT_EQ(k.Send("E"), "<down 10>");
  EXPECT_NE(k.Send("E"), "E");
}

}  // namespace
}  // namespace varno
