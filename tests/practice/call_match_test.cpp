// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/call_match.h"

#include <gtest/gtest.h>

namespace varno {
namespace {

TEST(EditDistance, CountsInsertionsDeletionsAndChanges) {
  struct Case {
    const char* a;
    const char* b;
    int distance;
  };
  const Case cases[] = {
      {"", "", 0},
      {"ABC", "", 3},
      {"", "ABC", 3},
      {"KITTEN", "SITTING", 3},
      {"LA3QQ/F", "LA3QQ/F", 0},
      {"LA3QQ/F", "LA3OQ/F", 1},  // a T for an M: one change
      {"LA3QQ/F", "LA3Q/F", 1},   // a letter lost
      {"LA3QQ", "LA3QQ/F", 2},    // the county letter left off
  };
  for (const Case& c : cases) EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
}

TEST(MatchCall, TellsOwnAlmostPartialAndOther) {
  struct Case {
    const char* keyed;
    const char* own;
    CallMatch match;
  };
  const Case cases[] = {
      {"LA3QQ/F", "LA3QQ/F", CallMatch::kFull},
      {"LA3QQ", "LA3QQ/F", CallMatch::kFull},  // without the county letter
      {"JW5XX", "JW5XX", CallMatch::kFull},
      {"LA3QQ/A", "LA3QQ/F", CallMatch::kAlmost},  // the wrong county letter
      {"LA3OQ/F", "LA3QQ/F", CallMatch::kAlmost},
      {"LA3Q", "LA3QQ/F", CallMatch::kAlmost},
      {"LA3?", "LA3QQ/F", CallMatch::kPartial},
      {"?QQ", "LA3QQ/F", CallMatch::kPartial},
      {"3?", "LA3QQ/F", CallMatch::kPartial},  // a lone digit with "?"
      {"LA?QQ", "LA3QQ/F", CallMatch::kPartial},
      {"LB3?", "LA3QQ/F", CallMatch::kNone},
      {"?", "LA3QQ/F", CallMatch::kNone},  // asks again, fits nobody
      {"LB7XYZ/A", "LA3QQ/F", CallMatch::kNone},
      {"LA9XX/B", "LA3QQ/F", CallMatch::kNone},
      {"", "LA3QQ/F", CallMatch::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<int>(MatchCall(c.keyed, c.own)), static_cast<int>(c.match))
        << c.keyed << " " << c.own;
}

}  // namespace
}  // namespace varno
