// SPDX-License-Identifier: GPL-3.0-or-later
// Speed and ratios: the element lengths for a speed, the speed and ratio
// keys with what they show, the acceleration marks, and stored speeds out
// of range.

#include "keyer/speed.h"

#include <gtest/gtest.h>

#include "contest/entry_loop.h"
#include "keyer/keyer_state.h"
#include "keyer/tick/timing.h"
#include "platform/keys.h"
#include "screen/screen_map.h"
#include "setup/station_parameters.h"
#include "support/keying.h"

namespace varno {
namespace {

using testing::KeyerRig;
using testing::KeySpan;

// Dot and dash are cut down from 300 and 900 divided by the speed, while the gap, 200 divided by
// the speed, is rounded to the nearest tick. At 24 WPM that makes 12.5 a dot of 12, 37.5 a dash of
// 37 and 8.33 a gap of 8. The dash is worked out by itself and not as three dots: at 32 it is 28,
// not 27.
TEST(SetTiming, LengthsAtTheStartRatios) {
  struct Case {
    uint8_t speed;
    uint16_t dot, dash, gap;
  } cases[] = {
      {20, 15, 45, 10},   {24, 12, 37, 8},    {32, 9, 28, 6}, {40, 7, 22, 5},
      {50, 6, 18, 4},     {60, 5, 15, 3},     {80, 3, 11, 3},  // 2.5 rounded upwards
      {1, 300, 900, 200}, {0, 300, 900, 200},  // speed and acceleration past 8 bits: taken as 1
  };
  for (const Case& c : cases) {
    // A fresh state holds the start ratios and is shared with no running keyer, so the lengths can
    // be set and read here without a rig.
    KeyerState k;
    SetTimingLocked(k, c.speed);
    EXPECT_EQ(k.dot_ticks, c.dot) << int(c.speed);
    EXPECT_EQ(k.dash_ticks, c.dash) << int(c.speed);
    EXPECT_EQ(k.element_gap_ticks, c.gap) << int(c.speed);
    EXPECT_EQ(k.char_gap_ticks, c.dash) << int(c.speed);
  }
}

// Ctrl-PgUp and Ctrl-PgDn step by 10 and stop exactly at 60 and 20. Ctrl-Right and Ctrl-Left step
// by 2 and look at the limit before the step, so 59 is still below 60 and goes to 61, where the
// next key leaves it. A stored 99 can come down by 2 to 97, and Ctrl-PgUp then pulls it back to
// 60.
TEST(SpeedKey, StepsAndLimits) {
  struct Case {
    const char* what;
    uint8_t from;
    std::vector<uint8_t> keys;
    std::vector<uint8_t> speeds;  // after each key
  } cases[] = {
      {"Ctrl-PgUp from 32", 32, {0x84, 0x84, 0x84}, {42, 52, 60}},
      {"Ctrl-PgDn from 60", 60, {0x76, 0x76, 0x76, 0x76, 0x76}, {50, 40, 30, 20, 20}},
      {"Ctrl-Right at the top", 60, {0x74}, {60}},
      {"Ctrl-Left at the bottom", 20, {0x73}, {20}},
      {"an odd stored speed stays odd", 33, {0x74, 0x73, 0x73}, {35, 33, 31}},
      {"59 goes to 61", 59, {0x74, 0x74}, {61, 61}},
      {"21 goes to 19", 21, {0x73, 0x73}, {19, 19}},
      {"Ctrl-PgUp at 51", 51, {0x84}, {60}},
      {"Ctrl-PgDn at 29", 29, {0x76}, {20}},
      {"a stored 99", 99, {0x74, 0x73, 0x84}, {99, 97, 60}},
  };
  for (const Case& c : cases) {
    KeyerRig k;
    k.s().keyer.cw_speed = c.from;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      SpeedKey(k.s(), c.keys[i], false);
      EXPECT_EQ(k.s().keyer.cw_speed, c.speeds[i]) << c.what << ", key " << i + 1;
      // The start speed was stored without setting the lengths, so a matching dot shows that the
      // key itself worked them out, at a limit too.
      EXPECT_EQ(k.s().keyer.dot_ticks, 300 / c.speeds[i]) << c.what << ", key " << i + 1;
    }
  }
}

TEST(SpeedKey, AtALimitStillRecomputesAndThrowsTheTypedAheadKeysAway) {
  KeyerRig k;
  k.s().keyer.cw_speed = 60;
  // These wait in the keyboard queue while the key under test is handed over directly. The plain
  // letter shows that the queue is emptied whatever it holds, not just of repeated speed keys.
  k.m().PushKeys({Extended(scan::kCtrlRight), Extended(scan::kCtrlRight), 'A'});
  SpeedKey(k.s(), scan::kCtrlRight, false);
  // The rig starts at 32 WPM with a dot of 9; 5 is 300 / 60, so the lengths were set again
  // although the speed did not move.
  EXPECT_EQ(k.s().keyer.dot_ticks, 5);
  EXPECT_FALSE(k.pc().KeyWaiting());
}

TEST(SpeedKey, ShowsTheSpeedInThePanelAndPutsTheLogWindowBack) {
  KeyerRig k;
  screen_map::UseLogWindow(k.s().console);
  k.s().console.TextColor(15);
  k.s().console.GoTo(17, 3);
  const WindowState before = k.s().console.SaveWindow();
  SpeedKey(k.s(), scan::kCtrlPgUp, true);
  // Panel window column 46, row 5: screen column 47.
  EXPECT_TRUE(k.rig.harness.TextIs(screen_map::kPanelSpeed, "42 "));
  EXPECT_EQ(k.rig.harness.CellAt(screen_map::kPanelSpeed).attr, 0x4F);
  EXPECT_EQ(k.s().console.SaveWindow(), before);
  // Two steps of 10 down from 42. The blank after the number is part of the text compared.
  SpeedKey(k.s(), scan::kCtrlPgDn, true);
  SpeedKey(k.s(), scan::kCtrlPgDn, true);
  EXPECT_TRUE(k.rig.harness.TextIs(screen_map::kPanelSpeed, "22 "));
}

// One key moves the dash ratio by a sixth: 950 / 300 shows as 3.17. Six steps down from 3.00 reach
// 2.00 and twelve up reach 5.00, so the seventh and the thirteenth key must change nothing. The
// space ratio moves by 0.10 and leaves the dash at 28.
TEST(SpeedKey, RatioKeysShowTheirBoxes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> keys;
    int row;
    const char* caption;
    const char* ratio;
    uint8_t attr;
    uint16_t dash_ticks;
  } cases[] = {
      {"Ctrl-F1 once", {0x5E}, 22, " Dot / dash ratio    :", "          1 : 3.17", 0x6F, 950 / 32},
      {"Ctrl-F2 to the bottom", std::vector<uint8_t>(7, 0x5F), 22,
       " Dot / dash ratio    :", "          1 : 2.00", 0x6F, 600 / 32},
      {"Ctrl-F1 to the top", std::vector<uint8_t>(13, 0x5E), 22,
       " Dot / dash ratio    :", "          1 : 5.00", 0x6F, 1500 / 32},
      {"Ctrl-F4 five times", std::vector<uint8_t>(5, 0x61), 24,
       " Dot / space ratio   :", "          1 : 0.50", 0x7F, 28},
      {"Ctrl-F4 once more stays", std::vector<uint8_t>(6, 0x61), 24,
       " Dot / space ratio   :", "          1 : 0.50", 0x7F, 28},
  };
  for (const Case& c : cases) {
    KeyerRig k;
    screen_map::UseLogWindow(k.s().console);
    const WindowState before = k.s().console.SaveWindow();
    for (uint8_t key : c.keys) SpeedKey(k.s(), key, true);
    EXPECT_TRUE(k.rig.harness.TextIs(35, c.row, c.caption)) << c.what;
    EXPECT_TRUE(k.rig.harness.TextIs(35, c.row + 1, std::string(c.ratio) + "        ")) << c.what;
    // The ratio's 18 characters and 8 blanks fill columns 35 to 60, so this is the last cell of
    // the box and shows that its colour reaches the edge.
    EXPECT_EQ(k.rig.harness.CellAt(60, c.row + 1).attr, c.attr) << c.what;
    EXPECT_EQ(k.s().keyer.dash_ticks, c.dash_ticks) << c.what;
    EXPECT_EQ(k.s().console.SaveWindow(), before) << c.what;
  }
  KeyerRig k;
  for (int i = 0; i < 5; ++i) SpeedKey(k.s(), 0x61, true);
  for (int i = 0; i < 10; ++i) SpeedKey(k.s(), 0x60, true);
  EXPECT_TRUE(k.rig.harness.TextIs(35, 25, "          1 : 1.50"));
  // Ten steps of 0.10 up from 0.50 give 1.50. The 32 is half the divisor and rounds to the nearest
  // tick: 632 / 64 gives 9, for an exact 9.375.
  EXPECT_EQ(k.s().keyer.element_gap_ticks, (40 * 15 + 32) / 64);
}

TEST(Acceleration, PlusAndMinusMarksChangeTheSpeedInTheMessage) {
  KeyerRig k;
  k.s().keyer.cw_accel = 48;  // 80 WPM inside the marks: dot 3, gap 3
  AppendToSendBuffer(k.s(), "E+E-E");
  testing::TickUntilSent(k.m(), k.s());
  const auto spans = testing::LineSpans(k.m().PortWrites(), testing::kCom2Register);
  ASSERT_EQ(spans.size(), 5u);
  // Even entries are the three key-downs and odd ones the gaps between them. The last dot is back
  // at 9, so the minus mark took the 48 off again.
  EXPECT_EQ(spans[0], (KeySpan{true, 9}));
  EXPECT_EQ(spans[2], (KeySpan{true, 3}));
  EXPECT_EQ(spans[4], (KeySpan{true, 9}));

  // A speed key inside the marks ends the acceleration.
  KeyerRig keyed;
  keyed.s().keyer.cw_accel = 48;
  AppendToSendBuffer(keyed.s(), "+EE");
  keyed.m().Tick(5);
  // If the 48 were still added, the speed would be 82 and the second E a dot of 3 ticks instead of
  // 8.
  SpeedKey(keyed.s(), scan::kCtrlRight, false);  // 34 WPM: dot 8
  testing::TickUntilSent(keyed.m(), keyed.s());
  const auto after = testing::LineSpans(keyed.m().PortWrites(), testing::kCom2Register);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2], (KeySpan{true, 8}));
}

// The speed is brought into 1 to 99 first, then the acceleration is cut to what is left below 256:
// 255 - 99 = 156 and 255 - 40 = 215.
TEST(StoredSpeeds, BroughtIntoRangeWhenTheParameterFileIsRead) {
  struct Case {
    const char* speed;
    const char* accel;
    uint8_t cw_speed, cw_accel;
  } cases[] = {
      {"28", "3", 28, 3},     {"0", "0", 1, 0},     // SetTiming needs at least 1
      {"150", "0", 99, 0},    {"255", "0", 99, 0},  // the largest the file takes
      {"99", "200", 99, 156},                       // speed and acceleration fit in 8 bits
      {"40", "255", 40, 215},
  };
  for (const Case& c : cases) {
    testing::SystemRig rig;
    std::string file = "LA1ABC/C\r\nC\r\nAKE\r\nOP\r\nHOME\r\nAWAY\r\nA\r\n1020\r\n";
    for (int f = 1; f <= 10; ++f) file += "\r\n";
    file += std::string(c.speed) + "\r\n0\r\n" + c.accel + "\r\nTRUE\r\n";
    rig.harness.PutFile("TEST.PAR", file);
    ReadParameterFile(rig.s());
    EXPECT_EQ(rig.s().keyer.cw_speed, c.cw_speed) << c.speed << " " << c.accel;
    EXPECT_EQ(rig.s().keyer.cw_accel, c.cw_accel) << c.speed << " " << c.accel;
  }
}

}  // namespace
}  // namespace varno
