// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/caller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varno {
namespace {

// A simulated station's replies are checked by running keyed text through InterpretKeyed and
// handing the result to HearTransmission, which returns the reply and changes the Caller in place.
// That Caller carries state, patience, speed and whether the exchange was received from one call
// to the next, so in the tests that make several calls their order matters. The county list and
// the operator's own call are needed to read the text, while the caller's call, county and quirks
// decide the answer.
const std::vector<std::string> kCounties = {"OSL", "\x9DST", "AKE", "TR\x9D", "TRO", "BUS"};

// A caller in kNeedEnd is made as if it already had the operator's exchange; otherwise a TU would
// bring "NR?" instead of ending the QSO.
Caller LA3QQ(CallerState state, int patience = 5) {
  Caller c;
  c.call = "LA3QQ/F";
  c.county = "BUS";
  c.state = state;
  c.patience = patience;
  c.got_exchange = state == CallerState::kNeedEnd;
  return c;
}

// State x what was keyed -> the reply, the next state and the patience
// left.
TEST(HearTransmission, AnswersByStateAndText) {
  using S = CallerState;
  struct Case {
    S state;
    int patience;
    const char* keyed;
    bool cut;
    const char* reply;
    S next;
    int patience_after;
  };
  // Being picked puts the patience back to 5, even from 2, while a try that leads nowhere costs
  // one. The step from 1 to 0 gives kGone and no reply, and the endings reached from kNeedEnd
  // leave the patience as it was.
  const Case cases[] = {
      {S::kCalling, 5, "CQ TEST LA9XX/B LA9XX/B", false, "LA3QQ/F", S::kCalling, 4},
      {S::kCalling, 5, "LA3QQ/F 5NN \x9DST", false, "5NN BUS", S::kNeedEnd, 5},
      {S::kCalling, 2, "LA3QQ 5NN \x9DST", false, "5NN BUS", S::kNeedEnd, 5},  // picked: patience anew
      {S::kCalling, 5, "LA3QO/F 5NN \x9DST", false, "LA3QQ/F LA3QQ/F", S::kCalling, 4},  // almost
      {S::kCalling, 5, "LA3?", false, "LA3QQ/F", S::kCalling, 4},
      {S::kCalling, 5, "LB7?", false, "", S::kCalling, 4},
      {S::kCalling, 5, "LA7XYZ/A 5NN \x9DST", false, "", S::kCalling, 4},  // somebody else
      {S::kCalling, 1, "LA7XYZ/A 5NN \x9DST", false, "", S::kGone, 0},     // out of patience
      {S::kCalling, 5, "TU LA9XX/B", false, "LA3QQ/F", S::kCalling, 4},    // calls again after a TU
      {S::kCalling, 5, "LA3", true, "?", S::kCalling, 4},                  // its call cut by Esc
      {S::kCalling, 5, "LB", true, "", S::kCalling, 4},
      {S::kNeedEnd, 5, "TU LA9XX/B", false, "", S::kDone, 5},
      {S::kNeedEnd, 5, "LA3QQ/F TU LA9XX/B", false, "", S::kDone, 5},
      {S::kNeedEnd, 5, "?", false, "BUS BUS", S::kNeedEnd, 4},  // the county again
      {S::kNeedEnd, 5, "AGN", false, "BUS BUS", S::kNeedEnd, 4},
      {S::kNeedEnd, 5, "RST?", false, "5NN BUS", S::kNeedEnd, 4},
      {S::kNeedEnd, 5, "LA3QO/F TU LA9XX/B", false, "LA3QQ/F LA3QQ/F", S::kNeedEnd, 4},  // corrects
      {S::kNeedEnd, 5, "SRI QSO B4", false, "", S::kGone, 5},
      {S::kNeedEnd, 5, "CQ TEST LA9XX/B", false, "", S::kGone, 5},  // no TU: no QSO
      {S::kDone, 5, "LA3QQ/F 5NN \x9DST", false, "", S::kDone, 5},
  };
  for (const Case& c : cases) {
    // HearTransmission changes the caller, so each row gets a new one.
    Caller caller = LA3QQ(c.state, c.patience);
    // The interpretation knows nothing of this caller; the last argument is the operator's own
    // call, which must not count as a station being answered.
    const Heard h = InterpretKeyed(c.keyed, c.cut, kCounties, "LA9XX/B");
    const CallerReply reply = HearTransmission(caller, h);
    EXPECT_EQ(reply.text, c.reply) << c.keyed;
    EXPECT_EQ(static_cast<int>(caller.state), static_cast<int>(c.next)) << c.keyed;
    EXPECT_EQ(caller.patience, c.patience_after) << c.keyed;
  }
}

// One caller goes through all three transmissions. The first picks it with no county, so the TU
// alone cannot finish the QSO; the third brings county and TU together and ends it with an empty
// reply.
TEST(HearTransmission, TakesTheOperatorsExchangeOnlyWhenKeyed) {
  // Picked without the exchange, the station asks for it at the TU.
  Caller c = LA3QQ(CallerState::kCalling);
  EXPECT_EQ(HearTransmission(c, InterpretKeyed("LA3QQ/F", false, kCounties, "LA9XX/B")).text, "5NN BUS");
  EXPECT_EQ(HearTransmission(c, InterpretKeyed("TU", false, kCounties, "LA9XX/B")).text, "NR?");
  EXPECT_EQ(HearTransmission(c, InterpretKeyed("5NN \x9DST TU", false, kCounties, "LA9XX/B")).text, "");
  EXPECT_EQ(c.state, CallerState::kDone);
}

// With 0 the county is sent as it stands. With 1 the letter becomes a plain O, which makes the
// text equal to another county in the list, TRO; with 2 it becomes OE, wherever in the word it
// stands.
TEST(KeyedCounty, SendsTroForTroAndOeForTheSlashedO) {
  Caller c = LA3QQ(CallerState::kCalling);
  const std::string tro = "TR\x9D";
  EXPECT_EQ(KeyedCounty(c, tro), tro);
  c.o_for_slash_o = 1;
  EXPECT_EQ(KeyedCounty(c, tro), "TRO");
  c.o_for_slash_o = 2;
  EXPECT_EQ(KeyedCounty(c, tro), "TROE");
  EXPECT_EQ(KeyedCounty(c, "\x9DST"), "OEST");
}

// The wrong county goes out only with the first exchange; the repeat must give the true one,
// twice.
TEST(HearTransmission, ALidSendsAWrongCountyFirstAndTheRightOneAfterAQuestion) {
  Caller c = LA3QQ(CallerState::kCalling);
  c.lid_wrong_county = true;
  c.wrong_county = "AKE";
  EXPECT_EQ(HearTransmission(c, InterpretKeyed("LA3QQ/F 5NN \x9DST", false, kCounties, "LA9XX/B")).text,
            "5NN AKE");
  EXPECT_EQ(HearTransmission(c, InterpretKeyed("?", false, kCounties, "LA9XX/B")).text, "BUS BUS");
}

// The same text makes an ordinary caller repeat its call and stay in kCalling, as the table above
// has it; the flag alone turns the near miss into a pick.
TEST(HearTransmission, ALidTakesAnAlmostCallForItsOwn) {
  Caller c = LA3QQ(CallerState::kCalling);
  c.lid_accepts_wrong = true;
  EXPECT_EQ(HearTransmission(c, InterpretKeyed("LA3QO/F 5NN \x9DST", false, kCounties, "LA9XX/B")).text,
            "5NN BUS");
  EXPECT_EQ(c.state, CallerState::kNeedEnd);
}

TEST(HearTransmission, SlowsDownAfterTwoFailedTries) {
  // A patience of 9 outlasts the three tries, so the caller is still calling when the last speed
  // is checked.
  Caller c = LA3QQ(CallerState::kCalling, 9);
  c.wpm = 30;
  const Heard wrong = InterpretKeyed("LA3QO/F 5NN \x9DST", false, kCounties, "LA9XX/B");
  HearTransmission(c, wrong);
  EXPECT_DOUBLE_EQ(c.wpm, 30);
  HearTransmission(c, wrong);
  // The second failure takes a fifth off the speed, 30 to 24; a third must not take it down to
  // 19.2.
  EXPECT_DOUBLE_EQ(c.wpm, 24);
  HearTransmission(c, wrong);
  EXPECT_DOUBLE_EQ(c.wpm, 24);  // once
}

// The first wait takes the patience from 2 to 1 and gives the call twice, as repeats asks; the
// second takes it to 0, so the reply is empty and the station is gone.
TEST(WaitedInVain, CallsAgainUntilItsPatienceEnds) {
  Caller c = LA3QQ(CallerState::kCalling, 2);
  c.repeats = 2;
  EXPECT_EQ(WaitedInVain(c).text, "LA3QQ/F LA3QQ/F");
  EXPECT_EQ(WaitedInVain(c).text, "");
  EXPECT_EQ(c.state, CallerState::kGone);
}

}  // namespace
}  // namespace varno
