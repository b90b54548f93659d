// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/keyed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varno {
namespace {

const std::vector<std::string> kCounties = {"OSL", "\x9DST", "AKE", "TR\x9D", "TRO", "BUS"};

std::string Calls(const Heard& h) {
  std::string calls;
  for (const std::string& c : h.calls) calls += (calls.empty() ? "" : ",") + c;
  return calls;
}

// What the callers make of the operator's text: the flags as letters (C
// CQ, T TU, A again, R RST?, B B4), the calls and the county.
TEST(InterpretKeyed, ReadsTheOperatorsText) {
  struct Case {
    const char* text;
    bool cut;
    const char* flags;
    const char* calls;
    const char* county;
    const char* cut_word;
  };
  const Case cases[] = {
      {"CQ TEST LA9XX/B LA9XX/B", false, "C", "", "", ""},  // the own call is nobody's
      {"QRZ ? LA9XX/B", false, "CA", "", "", ""},
      {"LA3QQ/F 5NN \x9DST", false, "", "LA3QQ/F", "\x9DST", ""},
      {"LA3QQ/F GE 599 \x9DST", false, "", "LA3QQ/F", "\x9DST", ""},
      {"LA3QQ/F 5NN TR\x9D", false, "", "LA3QQ/F", "TR\x9D", ""},
      {"LA3QQ/F 5NN TRO", false, "", "LA3QQ/F", "TRO", ""},  // Troms, not TRØ
      {"LA3?", false, "", "LA3?", "", ""},
      {"4?", false, "", "4?", "", ""},
      {"?", false, "A", "", "", ""},
      {"AGN", false, "A", "", "", ""},
      {"RST?", false, "R", "", "", ""},
      {"TU LA9XX/B", false, "T", "", "", ""},
      {"LA3QQ/F TU LA9XX/B", false, "T", "LA3QQ/F", "", ""},  // a corrected call before the TU
      {"SRI QSO B4", false, "B", "", "", ""},
      {"LA3Q", true, "", "", "", "LA3Q"},  // Esc in the call: the word is cut
      {"LA3QQ/F 5NN \x9DS", true, "", "LA3QQ/F", "", "\x9DS"},
      {"LA3QQ/F ", true, "", "LA3QQ/F", "", ""},  // cut in the blank after it
  };
  for (const Case& c : cases) {
    const Heard h = InterpretKeyed(c.text, c.cut, kCounties, "LA9XX/B");
    std::string flags;
    if (h.cq) flags += 'C';
    if (h.tu) flags += 'T';
    if (h.again) flags += 'A';
    if (h.rst_query) flags += 'R';
    if (h.b4) flags += 'B';
    EXPECT_EQ(flags, c.flags) << c.text;
    EXPECT_EQ(Calls(h), c.calls) << c.text;
    EXPECT_EQ(h.county, c.county) << c.text;
    EXPECT_EQ(h.cut_word, c.cut_word) << c.text;
  }
}

}  // namespace
}  // namespace varno
