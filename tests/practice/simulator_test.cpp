// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/simulator.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "practice/keying.h"
#include "scoring/county_table.h"

namespace varno {
namespace {

using testing::KeyText;
using testing::KeyTextCut;

// Slot 0 of the table is skipped, since its entries count from 1; the list returned starts at
// index 0, so entries[1] becomes its first item.
std::vector<std::string> Abbreviations(const CountyTable& t) {
  std::vector<std::string> list;
  for (int n = 1; n <= t.count; ++n) list.push_back(t.entries[static_cast<size_t>(n)].abbreviation.str());
  return list;
}

// The seed goes to both the simulator and its made-up population, so one number fixes a whole run.
// The simulator starts at tick 1000, and Key begins at 1100.
struct PileUp {
  explicit PileUp(uint64_t seed, double activity = 6) {
    // The table must be filled first: the population and the abbreviation list are both built from
    // it.
    FillBuiltInCounties(counties);
    PracticeSettings settings;
    settings.activity = activity;
    sim = std::make_unique<Simulator>(seed, settings, MakePopulation(seed, counties, nullptr, "LA9XX/B", 300),
                                      Abbreviations(counties), "LA9XX/B", 1000);
  }
  // Keys text from tick, lets the stations answer for two seconds, and
  // gives what they sent.
  std::vector<Transmission> Key(const std::string& text, bool cut = false) {
    std::vector<TapEntry> entries;
    const uint64_t end = cut ? KeyTextCut(entries, text, tick) : KeyText(entries, text, tick);
    for (const TapEntry& e : entries) sim->Hear(e);
    // The tick is kept between calls, so a second Key goes on along the same clock. A text that
    // ends at 3000 leaves the stations until 3400, and the next text starts there.
    tick = end + 400;
    sim->AdvanceTo(tick);
    return sim->TakeTransmissions();
  }
  CountyTable counties;
  std::unique_ptr<Simulator> sim;
  uint64_t tick = 1100;
};

TEST(Simulator, CallersAnswerACqWithTheirCallsAfterTheKeyUp) {
  PileUp run(7);
  std::vector<Transmission> calls;
  // A CQ may bring nobody: at activity 6 the mean is 3 new callers, so a Poisson draw gives zero
  // about once in 20. Hence up to five tries.
  for (int n = 0; n < 5 && calls.empty(); ++n) calls = run.Key("CQ TEST LA9XX/B");
  ASSERT_FALSE(calls.empty());
  for (const Transmission& t : calls) {
    EXPECT_TRUE(t.text == t.call || t.text == t.call + " " + t.call) << t.text;
    EXPECT_NE(CountyOfCall(run.counties, t.call), "0") << t.call;
  }
}

TEST(Simulator, RepliesComeATenthToSixTenthsOfASecondAfterTheLastKeyUp) {
  PileUp run(11, 10);
  std::vector<TapEntry> entries;
  const uint64_t end = KeyText(entries, "CQ TEST", 2000);
  for (const TapEntry& e : entries) run.sim->Hear(e);
  run.sim->AdvanceTo(end + 400);
  const uint64_t key_up = entries.back().tick;
  const std::vector<Transmission> calls = run.sim->TakeTransmissions();
  ASSERT_FALSE(calls.empty());
  for (const Transmission& t : calls) {
    // key_up is unsigned, so a reply before it would wrap to a huge delay and fail the upper
    // limit.
    const double delay = (t.tick - key_up) / kTicksPerSecond;
    EXPECT_GE(delay, 0.1 - 0.01) << t.call;
    EXPECT_LE(delay, 0.6 + 0.01) << t.call;
  }
}

TEST(Simulator, AWorkedStationSendsItsCountyAndTakesTheTuAsTheEnd) {
  PileUp run(3);
  std::vector<Transmission> calls;
  for (int n = 0; n < 5 && calls.empty(); ++n) calls = run.Key("CQ TEST LA9XX/B");
  ASSERT_FALSE(calls.empty());
  const std::string call = calls.front().call;
  bool answered = false;
  // Other callers may send as well, so only the chosen call is looked at, and its last
  // transmission decides. The nines may come as N or as figures.
  for (const Transmission& t : run.Key(call + " 5NN \x9DST"))
    if (t.call == call)
      answered = t.text.find("5NN") != std::string::npos || t.text.find("599") != std::string::npos;
  EXPECT_TRUE(answered);
  run.Key("TU LA9XX/B");
  ASSERT_EQ(run.sim->completed().size(), 1u);
  // A completed contact holds its station as an index into stations(), not as a call.
  EXPECT_EQ(run.sim->stations()[static_cast<size_t>(run.sim->completed()[0].station)].call, call);
}

TEST(Simulator, AStationWhoseCallWasCutAsks) {
  PileUp run(5);
  std::vector<Transmission> calls;
  for (int n = 0; n < 5 && calls.empty(); ++n) calls = run.Key("CQ TEST LA9XX/B");
  ASSERT_FALSE(calls.empty());
  const std::string call = calls.front().call;
  bool asked = false;
  // Only the first four characters go out, so LA1ABC/A would become LA1A. The reply must be the
  // question mark alone.
  for (const Transmission& t : run.Key(call.substr(0, 4), true))
    if (t.call == call) asked = t.text == "?";
  EXPECT_TRUE(asked);
}

TEST(Simulator, TheSameSeedAndKeysGiveTheSameStations) {
  std::vector<std::string> runs[2];
  // Each pass builds a fresh PileUp, so the two records share nothing but the seed and the keys.
  for (auto& record : runs) {
    PileUp run(1234);
    for (int n = 0; n < 6; ++n)
      for (const Transmission& t : run.Key(n % 2 ? "TU LA9XX/B" : "CQ TEST LA9XX/B"))
        record.push_back(std::to_string(t.tick) + " " + t.call + " " + t.text);
  }
  // Two empty records would also be equal, so this makes sure there is something to compare.
  EXPECT_FALSE(runs[0].empty());
  EXPECT_EQ(runs[0], runs[1]);
  PileUp other(1235);
  std::vector<std::string> third;
  for (int n = 0; n < 6; ++n)
    for (const Transmission& t : other.Key(n % 2 ? "TU LA9XX/B" : "CQ TEST LA9XX/B"))
      third.push_back(std::to_string(t.tick) + " " + t.call + " " + t.text);
  EXPECT_NE(runs[0], third);
}

TEST(Simulator, CallersPerCqFollowTheActivity) {
  // New callers per CQ are Poisson with half the activity as mean, less
  // those still calling; with every CQ answered at once by a TU the pile
  // drains, so count only what each first CQ brings.
  for (double activity : {2.0, 8.0}) {
    int callers = 0;
    const int runs = 200;
    for (int seed = 1; seed <= runs; ++seed) {
      PileUp run(static_cast<uint64_t>(seed), activity);
      // This counts transmissions, so a station calling twice within the two seconds would count
      // twice.
      callers += static_cast<int>(run.Key("CQ TEST LA9XX/B").size());
    }
    // At activity 2 the mean is 1 and the margin 0.25, about 3.5 standard errors for 200 runs (1 /
    // sqrt(200) = 0.07). The seeds are fixed, so the outcome repeats.
    EXPECT_NEAR(callers / static_cast<double>(runs), activity / 2, activity / 2 * 0.25) << activity;
  }
}

TEST(Simulator, CallersSpreadTheirSpeedAroundTheOperators) {
  // The operator at 25 wpm (no speed told yet): callers at 0.8 to 1.25 of it.
  double sum = 0;
  int callers = 0;
  for (int seed = 1; seed <= 100; ++seed) {
    PileUp run(static_cast<uint64_t>(seed), 12);
    run.Key("CQ TEST LA9XX/B");
    for (const Caller& c : run.sim->Active()) {
      EXPECT_GE(c.wpm, 20.0 - 1e-9);
      EXPECT_LE(c.wpm, 31.25 + 1e-9);
      sum += c.wpm;
      ++callers;
    }
  }
  // Activity 12 means about 6 callers per CQ, some 600 in all; the average below needs a good
  // number of them to settle near 25.625.
  ASSERT_GT(callers, 200);
  EXPECT_NEAR(sum / callers, 25 * (0.8 + 1.25) / 2, 0.5);
}

TEST(Simulator, CallersFollowTheOperatorsSpeed) {
  PileUp run(3, 12);
  TapEntry speed;
  speed.kind = TapEntry::Kind::kSpeed;
  speed.tick = 1050;
  // The integer division gives 34285 microseconds, which reads back as 35.0007 wpm. 1.25 times
  // that is just above 43.75, so the limits below need their 0.01.
  speed.dot_us = 1200000 / 35;  // 35 wpm
  run.sim->Hear(speed);
  run.Key("CQ TEST LA9XX/B");
  ASSERT_FALSE(run.sim->Active().empty());
  for (const Caller& c : run.sim->Active()) {
    EXPECT_GE(c.wpm, 35 * 0.8 - 0.01);
    EXPECT_LE(c.wpm, 35 * 1.25 + 0.01);
  }
}

TEST(Simulator, TheSetLengthCountsFromTheStart) {
  PileUp run(1);
  run.sim->AdvanceTo(999);  // a tick before the start
  EXPECT_FALSE(run.sim->TimeUp());
  run.sim->AdvanceTo(1000 + static_cast<uint64_t>(3599 * kTicksPerSecond));
  EXPECT_FALSE(run.sim->TimeUp());
  // PileUp sets no length, so this is the default of 3600 seconds. The extra tick makes up for the
  // fraction the cast drops.
  run.sim->AdvanceTo(1000 + static_cast<uint64_t>(3600 * kTicksPerSecond) + 1);
  EXPECT_TRUE(run.sim->TimeUp());
}

TEST(SendingTicks, TimesTextByParis) {
  // PARIS with its word space is 50 dots; at 12 wpm a dot is 0.1 s.
  EXPECT_NEAR(Simulator::SendingTicks("PARIS ", 12) / kTicksPerSecond, 5.0, 0.01);
  EXPECT_EQ(Simulator::SendingTicks("", 25), 0u);
}

TEST(MakePopulation, MadeUpCallsLookNorwegianWithCountiesOfTheTable) {
  CountyTable counties;
  FillBuiltInCounties(counties);
  const std::vector<Station> stations = MakePopulation(99, counties, nullptr, "LA9XX/B", 300);
  ASSERT_EQ(stations.size(), 300u);
  std::set<std::string> calls;
  int arctic = 0;
  for (const Station& st : stations) {
    EXPECT_TRUE(calls.insert(st.call).second) << st.call;
    const std::string letter = CountyOfCall(counties, st.call);
    ASSERT_NE(letter, "0") << st.call;
    bool matches = false;
    // Finds the abbreviation through the letter the call yields, so the call and the county field
    // must agree. Without an entry for the letter, matches stays false.
    for (int n = 1; n <= counties.count; ++n)
      if (counties.entries[static_cast<size_t>(n)].letter.view() == letter)
        matches = counties.entries[static_cast<size_t>(n)].abbreviation.view() == st.county;
    EXPECT_TRUE(matches) << st.call << " " << st.county;
    if (st.call.starts_with("JW") || st.call.starts_with("JX")) {
      ++arctic;
      EXPECT_EQ(st.call.find('/'), std::string::npos) << st.call;
    } else {
      EXPECT_TRUE(st.call[0] == 'L' && st.call[1] >= 'A' && st.call[1] <= 'N') << st.call;
    }
  }
  EXPECT_LT(arctic, 15);  // rare
  EXPECT_EQ(MakePopulation(99, counties, nullptr, "LA9XX/B", 300)[17].call, stations[17].call);
}

TEST(MakePopulation, TakesTheCallHistoryWhenThereIsOne) {
  CountyTable counties;
  FillBuiltInCounties(counties);
  const CallHistory history = ParseCallHistory(
      "LA1AA A\nLA2BB B\nLA3CC C\nLA4DD D\nLA5EE E\nLA6FF F\nLA7GG H\nLA8HH I\nJW5XX A\nLA9XX B\nLA1ZZ G\n");
  const std::vector<Station> stations = MakePopulation(1, counties, &history, "LA9XX/B", 300);
  std::map<std::string, std::string> by_call;
  for (const Station& st : stations) by_call[st.call] = st.county;
  // The size is checked before the lookups below, because operator[] adds a missing key and would
  // change it.
  EXPECT_EQ(by_call.size(), 9u);  // not the own call, not LA1ZZ with no county G
  EXPECT_EQ(by_call["LA1AA/A"], "OSL");
  // The history gives JW5XX the letter A, but the prefix decides and the county is SVA.
  EXPECT_EQ(by_call["JW5XX"], "SVA");
  EXPECT_EQ(by_call.count("LA9XX/B"), 0u);
}

}  // namespace
}  // namespace varno
