// SPDX-License-Identifier: GPL-3.0-or-later
// The Morse table and the element timing, read back from the keying line
// of COM2 as key-down and key-up spans in engine ticks.

#include "keyer/tick/morse.h"

#include <gtest/gtest.h>

#include "keyer/keyer_state.h"
#include "keyer/speed.h"
#include "support/keying.h"

namespace varno {
namespace {

using testing::KeyerRig;
using testing::KeySpan;
using testing::KeyTiming;
using testing::LineSpans;

TEST(MorseTable, EveryCharacterAndNothingElse) {
  const std::pair<uint8_t, const char*> table[] = {
      {'A', ".-"},    {'B', "-..."},   {'C', "-.-."},  {'D', "-.."},   {'E', "."},     {'F', "..-."},
      {'G', "--."},   {'H', "...."},   {'I', ".."},    {'J', ".---"},  {'K', "-.-"},   {'L', ".-.."},
      {'M', "--"},    {'N', "-."},     {'O', "---"},   {'P', ".--."},  {'Q', "--.-"},  {'R', ".-."},
      {'S', "..."},   {'T', "-"},      {'U', "..-"},   {'V', "...-"},  {'W', ".--"},   {'X', "-..-"},
      {'Y', "-.--"},  {'Z', "--.."},   {0x9D, "---."}, {'1', ".----"}, {'2', "..---"}, {'3', "...--"},
      {'4', "....-"}, {'5', "....."},  {'6', "-...."}, {'7', "--..."}, {'8', "---.."}, {'9', "----."},
      {'0', "-----"}, {'?', "..--.."}, {'=', "-...-"}, {'/', "-..-."},
  };
  int sendable = 0;
  for (int ch = 0; ch < 256; ++ch)
    if (!MorsePattern(static_cast<uint8_t>(ch)).empty()) ++sendable;
  EXPECT_EQ(sendable, 40) << "the space, lower case, 9Bh and the rest have no pattern";
  for (const auto& [ch, pattern] : table) EXPECT_EQ(MorsePattern(ch), pattern) << ch;
}

// The spans a pattern keys at speed 32: 9 down for a dot, 28 for a dash,
// 8 up between two elements.
std::vector<KeySpan> SpansOfPattern(std::string_view pattern) {
  std::vector<KeySpan> spans;
  for (char e : pattern) {
    if (!spans.empty()) spans.push_back({false, 8});
    spans.push_back({true, e == '.' ? 9u : 28u});
  }
  return spans;
}

TEST(ElementTiming, EveryEdgeOfACharacter) {
  const std::pair<const char*, const char*> cases[] = {
      {"E", "."},     {"T", "-"},     {"5", "....."},
      {"0", "-----"}, {"=", "-...-"}, {"\x9D", "---."},  // the letter Ø
      {"e", "."},                                        // lower case keys as its capital
  };
  for (const auto& [text, pattern] : cases) {
    KeyerRig k;
    k.Send(text);
    const auto writes = k.m().PortWrites();
    EXPECT_EQ(LineSpans(writes, testing::kCom2Register), SpansOfPattern(pattern)) << text;
    // The first element keys on the first engine tick after the text came.
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front().irq0, 1u) << text;
    EXPECT_EQ(writes.front().value & 0x01, 0x01) << text;
  }
}

TEST(ElementTiming, GapsBetweenElementsCharactersAndWords) {
  // G + 2 within a character, C + 3 between characters, C + G + 5 across a
  // blank, at three speeds.
  for (uint8_t speed : {20, 32, 60}) {
    KeyerRig k;
    SetTiming(k.s(), speed);
    const uint64_t g = k.s().keyer.element_gap_ticks, c = k.s().keyer.char_gap_ticks,
                   dot = k.s().keyer.dot_ticks;
    const uint64_t from = k.pc().Irq0Count();
    k.Send("II E");
    const std::vector<KeySpan> expected = {{true, dot},    {false, g + 2},     {true, dot},
                                           {false, c + 3}, {true, dot},        {false, g + 2},
                                           {true, dot},    {false, c + g + 5}, {true, dot}};
    EXPECT_EQ(LineSpans(k.m().PortWrites(), testing::kCom2Register, from), expected) << int(speed);
  }
}

TEST(ElementTiming, TheLetterATakesSeventySixTicks) {
  KeyerRig k;
  k.Send("AE");
  const auto spans = LineSpans(k.m().PortWrites(), testing::kCom2Register);
  ASSERT_EQ(spans.size(), 5u);
  uint64_t a = 0;
  for (size_t i = 0; i < 4; ++i) a += spans[i].ticks;  // from A's first key-down to E's
  EXPECT_EQ(a, 76u);
}

TEST(ElementTiming, CharactersWithoutAPatternTakeOneSilentTickEach) {
  KeyerRig k;
  EXPECT_EQ(k.Send("E,.E"), "EE");
  const auto spans = LineSpans(k.m().PortWrites(), testing::kCom2Register);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[1], (KeySpan{false, 28 + 3 + 2}));
}

TEST(ElementTiming, AnEmptyBufferLeavesEverythingAlone) {
  KeyerRig k;
  k.m().Tick(500);
  EXPECT_TRUE(k.m().PortWrites().empty());
  EXPECT_TRUE(k.m().Tones().empty());
  InterruptsOff off(k.pc());
  EXPECT_EQ(k.s().keyer.element_step, 0);
  EXPECT_EQ(k.s().keyer.element_ticks, 0);
}

TEST(ElementTiming, SpeedRaisedInTheMiddleOfADash) {
  // Ctrl-PgUp from 32 gives 42 (dash 21): a dash at 10 ticks runs to 21; one
  // already past 15 when 60 comes (dash 15) ends on the next tick.
  struct Case {
    int irq0s_before;  // engine ticks of the dash so far, plus the chained ones
    std::vector<uint8_t> keys;
    uint64_t dash;
  } cases[] = {
      {10, {0x84}, 21}, {27, {0x84, 0x84, 0x84}, 25},  // 25 engine ticks in, then 60 WPM
  };
  for (const Case& c : cases) {
    KeyerRig k;
    AppendToSendBuffer(k.s(), "T");
    k.m().Tick(c.irq0s_before);
    for (uint8_t key : c.keys) SpeedKey(k.s(), key, false);
    testing::TickUntilSent(k.m(), k.s());
    const auto spans = LineSpans(k.m().PortWrites(), testing::kCom2Register);
    EXPECT_EQ(spans, (std::vector<KeySpan>{{true, c.dash}})) << c.irq0s_before;
  }
}

TEST(Sidetone, FollowsEveryElementAndRunsOutWhenSwitchedOffInADash) {
  KeyerRig k;
  SetSidetoneOn(k.s(), true);
  EXPECT_EQ(k.Send("ET"), "ET");
  EXPECT_EQ(testing::Heard(k.m()), "ET");
  EXPECT_EQ(k.m().Tones().front(), (ScriptedMachine::ToneEvent{true, 500, 1}));

  KeyerRig off;
  SetSidetoneOn(off.s(), true);
  AppendToSendBuffer(off.s(), "TT");
  off.m().Tick(10);
  SetSidetoneOn(off.s(), false);
  EXPECT_TRUE(off.pc().ToneSounding());  // the tone already sounding goes on
  testing::TickUntilSent(off.m(), off.s());
  const auto tones = off.m().Tones();
  const auto writes = off.m().PortWrites();
  // On at every tick up to the switch, off where each dash ends (the
  // speaker is switched off at every element's end, sounding or not).
  ASSERT_EQ(tones.size(), 12u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(tones[i], (ScriptedMachine::ToneEvent{true, 500, i + 1}));
  uint64_t dash_end = 0;
  for (const auto& w : writes)
    if ((w.value & 0x01) == 0) {
      dash_end = w.irq0;
      break;
    }
  EXPECT_EQ(tones[10], (ScriptedMachine::ToneEvent{false, 0, dash_end}));
  EXPECT_FALSE(tones[11].on);
  EXPECT_EQ(testing::Keyed(off.m()), "TT");  // the line keys on regardless
}

}  // namespace
}  // namespace varno
