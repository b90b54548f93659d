// SPDX-License-Identifier: GPL-3.0-or-later
// The interrupt side on the scripted PC with IRQ0 fired by hand: the
// division of the timer between the engine and the BIOS, the free vector,
// the clock on the top line, the CQ loop, and the owner that installs and
// removes the handlers.

#include "keyer/keyer_engine.h"

#include <gtest/gtest.h>

#include "base/bios_clock.h"
#include "keyer/cw_messages.h"
#include "keyer/keyer_state.h"
#include "keyer/keying.h"
#include "logbook/qso_record.h"
#include "platform/keys.h"
#include "support/keying.h"

namespace varno {
namespace {

using testing::KeyerRig;
using testing::SendBufferOf;

uint32_t UserTicks(KeyerRig& k) { return ActiveTicks(k.s()); }

TEST(KeyerTick, TenEngineTicksAndOneBiosTickOfEveryElevenWithOneEoiEach) {
  KeyerRig k;
  AppendToSendBuffer(k.s(), "CQ CQ CQ TEST");
  k.m().Tick(1100);
  EXPECT_EQ(k.pc().Irq0Count(), 1100u);
  EXPECT_EQ(k.pc().EoiCount(), 1100u);
  EXPECT_EQ(UserTicks(k), 100u);  // the user tick runs on the chained ones only
  EXPECT_EQ(k.m().DivisorChanges(), (std::vector<uint32_t>{5957}));
}

TEST(FindFreeVector, TheHighestEmptyOneFrom255DownTo90Else253) {
  static int dummy;
  const Vector used{[](void*) {}, &dummy};
  struct Case {
    const char* what;
    int used_from, used_to;  // vectors filled
    uint8_t found;
  } cases[] = {
      {"all free", 0, -1, 255},
      {"the top two in use", 254, 255, 253},
      {"only 90 free", 91, 255, 90},
      {"every one from 90 up in use", 90, 255, 253},
  };
  for (const Case& c : cases) {
    ScriptedMachine m("/tmp");
    for (int n = c.used_from; n <= c.used_to; ++n) m.pc().SetVector(static_cast<uint8_t>(n), used);
    EXPECT_EQ(FindFreeVector(m.pc()), c.found) << c.what;
  }
}

TEST(KeyerOwner, TakesVector253WhenAllAreInUseAndGivesEveryVectorBack) {
  testing::SystemRig rig;
  Pc& pc = rig.harness.pc();
  static int other_program;
  const Vector theirs{[](void*) {}, &other_program};
  for (int n = 90; n <= 255; ++n) pc.SetVector(static_cast<uint8_t>(n), theirs);
  const Vector bios_timer = pc.GetVector(0x08), bios_user = pc.GetVector(0x1C);
  testing::StartKeyer(rig.s());
  EXPECT_EQ(rig.s().keyer.engine_vector, 253);
  EXPECT_NE(pc.GetVector(253).context, &other_program);
  EXPECT_NE(pc.GetVector(0x08).entry, bios_timer.entry);

  rig.s().keyer_owner.Uninstall();
  const auto same = [](Vector a, Vector b) { return a.entry == b.entry && a.context == b.context; };
  EXPECT_TRUE(same(pc.GetVector(253), theirs));
  EXPECT_TRUE(same(pc.GetVector(0x08), bios_timer));
  EXPECT_TRUE(same(pc.GetVector(0x1C), bios_user));
  EXPECT_EQ(rig.harness.machine().DivisorChanges(), (std::vector<uint32_t>{5957, 65535}));
  rig.harness.machine().Tick(22);  // the BIOS's own again: one EOI each
  EXPECT_EQ(pc.EoiCount(), 22u);
}

TEST(KeyerOwner, TakesEverythingDownInTheMiddleOfADash) {
  KeyerRig k;
  AppendToSendBuffer(k.s(), "T");
  k.m().Tick(10);
  ASSERT_EQ(k.pc().In(testing::kCom2Register) & 0x01, 0x01);
  const size_t before = k.m().PortWrites().size();
  k.s().keyer_owner.Uninstall();
  const auto writes = k.m().PortWrites();
  std::vector<uint8_t> values;
  for (size_t i = before; i < writes.size(); ++i) values.push_back(writes[i].value);
  // StopSending (DTR), DropDtrOut2 (OUT2, DTR), DropDtrRts (DTR, RTS).
  EXPECT_EQ(values, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_FALSE(k.pc().ToneSounding());
  EXPECT_EQ(k.m().LineEvents(),
            (std::vector<ScriptedMachine::LineEvent>{{true, 0x2FC, 0x00, 0}, {false, 0, 0, 10}}));
  k.m().Tick(100);  // no handler of the keyer is left to key anything
  EXPECT_EQ(k.m().PortWrites().size(), writes.size());
  k.s().keyer_owner.Uninstall();  // a second time changes nothing
  EXPECT_EQ(k.m().PortWrites().size(), writes.size());
  EXPECT_EQ(k.m().LineEvents().size(), 2u);
}

TEST(KeyerOwner, IdleTicksAreSkippedExactlyAsIfDelivered) {
  // The same keys and ticks with and without skipping: the same port writes
  // at the same IRQ0 numbers, the same counters and clock.
  KeyerRig plain, skipping;
  for (KeyerRig* k : {&plain, &skipping}) k->m().SetUtc(2026, 12, 22, 17, 5, 30);
  const auto run = [](KeyerRig& k, bool skip) {
    const auto advance = [&](int irq0s) {
      while (irq0s > 0) {
        const uint32_t n = skip ? std::min<uint32_t>(k.pc().SkippableIrq0s(), irq0s) : 0;
        if (n > 0) {
          k.pc().SkipIrq0s(n);
          irq0s -= static_cast<int>(n);
        } else {
          k.m().Tick();
          --irq0s;
        }
      }
    };
    advance(37);
    AppendToSendBuffer(k.s(), "TEST");
    advance(900);
    AppendToSendBuffer(k.s(), "E");
    advance(400);
  };
  run(plain, false);
  run(skipping, true);
  EXPECT_EQ(skipping.m().PortWrites(), plain.m().PortWrites());
  EXPECT_EQ(skipping.pc().Irq0Count(), plain.pc().Irq0Count());
  EXPECT_EQ(skipping.pc().EoiCount(), plain.pc().EoiCount());
  EXPECT_EQ(UserTicks(skipping), UserTicks(plain));
  EXPECT_EQ(skipping.rig.harness.Row(1), plain.rig.harness.Row(1));
  EXPECT_EQ(testing::Keyed(skipping.m()).substr(0, 4), "TEST");
  // Sending, nothing may be skipped.
  AppendToSendBuffer(skipping.s(), "E");
  EXPECT_EQ(skipping.pc().SkippableIrq0s(), 0u);
}

// What the user tick counts and shows, read under the guard.
struct TickState {
  uint16_t tick_divider;
  uint8_t clock_divider;
  int32_t counter;
  uint32_t active_ticks;
  std::string send_buffer, clock;
  uint64_t irq0, eoi;
  bool operator==(const TickState&) const = default;
};

TickState StateOf(KeyerRig& k) {
  InterruptsOff off(k.pc());
  const KeyerState& ks = k.s().keyer;
  return {ks.tick_divider,      ks.clock_divider,
          ks.cq_loop_counter,   ks.active_ticks,
          ks.send_buffer.str(), k.rig.harness.Text(screen_map::kClockColumn, screen_map::kClockRow, 8),
          k.pc().Irq0Count(),   k.pc().EoiCount()};
}

TEST(KeyerOwner, AnIdleStretchEndsOnTheUserTickThatWritesTheClockOrReloadsTheLoop) {
  // Skipping what Skippable allows and delivering the next IRQ0 leaves
  // everything as delivering them all, and that next one is the first to
  // show: the clock on the top line, the loop's CQ, or keying.
  struct Case {
    const char* what;
    uint16_t tick_divider;
    uint8_t clock_divider;
    bool loop_on, loop_held;
    int32_t counter, interval;
    bool active_time_running;
    const char* to_send;
    uint32_t skippable;
  } cases[] = {
      {"just after the clock", 0, 0, false, false, 0, 0, true, "", 10 + 5 * 11},
      {"within the eleven", 4, 0, false, false, 0, 0, true, "", 6 + 5 * 11},
      {"the chained tick next", 10, 0, false, false, 0, 0, true, "", 5 * 11},
      {"halfway to the clock", 3, 2, false, false, 0, 0, true, "", 7 + 3 * 11},
      {"the clock on the next chained tick", 0, 5, false, false, 0, 0, true, "", 10},
      {"the clock now", 10, 5, false, false, 0, 0, true, "", 0},
      {"active time stopped by the screen saver", 0, 0, false, false, 0, 0, false, "", 10 + 5 * 11},
      {"the loop's CQ before the clock", 0, 0, true, false, 58, 60, true, "", 10 + 2 * 11},
      {"the loop's CQ on the next user tick", 0, 0, true, false, 60, 60, true, "", 10},
      {"the loop's CQ overdue after other text", 7, 0, true, false, 75, 60, true, "", 3},
      {"a held loop counts nothing", 0, 0, true, true, 75, 60, true, "", 10 + 5 * 11},
      {"off, a counter past the interval reloads all the same", 0, 0, false, false, 70, 60, true, "", 10},
      {"off and held", 0, 0, false, true, 70, 60, true, "", 10 + 5 * 11},
      {"something to send", 0, 0, false, false, 0, 0, true, "E", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyerRig plain, skipping;
    skipping.m().SetIdleSkipping(ScriptedMachine::IdleSkipping::kAtOnce);
    for (KeyerRig* k : {&plain, &skipping}) {
      k->m().SetUtc(2026, 12, 22, 17, 5, 30);
      InterruptsOff off(k->pc());
      KeyerState& ks = k->s().keyer;
      for (int column = 71; column <= 78; ++column) k->pc().PutCell(column - 1, 0, ' ', 0x3F);
      ks.cw_messages[1] = "CQ";
      ks.tick_divider = c.tick_divider;
      ks.clock_divider = c.clock_divider;
      ks.cq_loop_on = c.loop_on;
      ks.cq_loop_held = c.loop_held;
      ks.cq_loop_counter = c.counter;
      ks.cq_loop_interval = c.interval;
      ks.active_time_running = c.active_time_running;
      ks.active_ticks = 1000;
      ks.send_buffer = c.to_send;
    }
    EXPECT_EQ(skipping.pc().SkippableIrq0s(), c.skippable);
    plain.m().Tick(static_cast<int>(c.skippable));
    const TickState quiet = StateOf(plain);
    EXPECT_EQ(quiet.clock, "        ") << "the clock was written within the stretch";
    EXPECT_EQ(quiet.send_buffer, c.to_send) << "the loop was reloaded within the stretch";
    plain.m().Tick();
    const TickState shown = StateOf(plain);
    EXPECT_TRUE(shown.clock != quiet.clock || shown.send_buffer != quiet.send_buffer ||
                !plain.m().PortWrites().empty())
        << "the IRQ0 after the stretch showed nothing";

    skipping.m().Tick(static_cast<int>(c.skippable) + 1);
    EXPECT_EQ(skipping.m().SkippedIrq0s(), c.skippable);
    EXPECT_EQ(StateOf(skipping), shown);
    EXPECT_EQ(skipping.m().PortWrites(), plain.m().PortWrites());
  }
}

TEST(ClockText, ReadLikeTheQsoTimeStamps) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "00:00:00"},
      {18, "00:00:00"},  // 18 ticks are less than a second
      {19, "00:00:01"},
      {1092, "00:00:59"},
      {1093, "00:01:00"},
      {65543, "00:59:59"},
      {65544, "01:00:00"},  // 18.2065 ticks a second, not 65535 an hour
      {kBiosTicksPerDay / 2, "12:00:00"},
      {kBiosTicksPerDay - 1, "23:59:59"},
      {1'573'042, "23:59:59"},  // the last tick of the day, past a day's worth
  };
  for (const auto& [ticks, text] : cases) {
    const auto clock = ClockText(ticks);
    EXPECT_EQ(std::string(clock.begin(), clock.end()), text) << ticks;
  }
  // Hours and minutes always agree with the time stamps; seconds 00 to 59.
  for (uint32_t t = 0; t <= 1'573'042; t += 97) {
    const auto clock = ClockText(t);
    const std::string text(clock.begin(), clock.end());
    ASSERT_EQ(text.substr(0, 2) + text.substr(3, 2), TimeTextOfTicks(t)) << t;
    ASSERT_LE(text.substr(6, 2), "59") << t;
  }
}

TEST(UserTick, TheClockOnTheTopLineEverySixthUserTick) {
  KeyerRig k;
  k.m().SetUtc(2026, 12, 23, 0, 0, 0);
  for (int c = 71; c <= 78; ++c) k.pc().PutCell(c - 1, 0, ' ', 0x3F);
  k.m().Tick(5 * 11);
  EXPECT_TRUE(k.rig.harness.TextIs(screen_map::kClockColumn, screen_map::kClockRow, "        "));
  k.m().Tick(11);
  EXPECT_TRUE(k.rig.harness.TextIs(screen_map::kClockColumn, screen_map::kClockRow, "00:00:00"));
  for (int c = 71; c <= 78; ++c) EXPECT_EQ(k.rig.harness.CellAt(c, 1).attr, 0x3F);  // colours stay
  // The clock reads the time of day (a count of 65535 ticks an hour read
  // 13:05:48 here).
  k.m().SetUtc(2026, 12, 23, 13, 5, 42, 100);
  k.m().Tick(6 * 11);
  EXPECT_TRUE(k.rig.harness.TextIs(screen_map::kClockColumn, screen_map::kClockRow, "13:05:42"));
}

// The loop, its state set directly as "CQCQ" would leave it.
struct LoopRig : KeyerRig {
  LoopRig() {
    InterruptsOff off(pc());
    s().keyer.cw_messages[1] = "CQ";
    s().keyer.cw_messages[2] = "5NN";
    s().keyer.cq_loop_on = true;
    s().keyer.cq_loop_interval = 90;
    s().keyer.cq_loop_counter = 85;
  }
  // IRQ0s one by one until the buffer is loaded again; user ticks counted.
  uint32_t UserTicksUntilReload(uint32_t limit = 500) {
    const uint32_t start = UserTicks(*this);
    while (SendBufferOf(s()).empty() && UserTicks(*this) - start < limit) m().Tick();
    return UserTicks(*this) - start;
  }
  int32_t Counter() {
    InterruptsOff off(pc());
    return s().keyer.cq_loop_counter;
  }
};

TEST(CqLoop, ReloadedOnTheNinetyFirstUserTickAfterTheCqEnded) {
  LoopRig k;
  SendMessageKey(k.s(), scan::kF1);
  EXPECT_EQ(SendBufferOf(k.s()), std::string("CQ") + kCqEndMark);
  testing::TickUntilSent(k.m(), k.s());
  EXPECT_EQ(k.Counter(), 0);  // the end mark restarts the delay
  EXPECT_EQ(k.UserTicksUntilReload(), 91u);
  EXPECT_EQ(SendBufferOf(k.s()), std::string("CQ") + kCqEndMark);
  const uint64_t reloaded = k.pc().Irq0Count();
  testing::TickUntilSent(k.m(), k.s());
  EXPECT_EQ(testing::Keyed(k.m(), {}, reloaded), "CQ");
}

TEST(CqLoop, OtherTextKeepsItCountingAndTheCqFollowsAtOnce) {
  LoopRig k;
  AppendToSendBuffer(k.s(), std::string(1, kCqEndMark));
  k.m().Tick();
  EXPECT_EQ(SendBufferOf(k.s()), "");  // just the mark: the counter restarts
  EXPECT_EQ(k.Counter(), 0);
  AppendToSendBuffer(k.s(), "TU TU TU TU TU TU TU");  // longer than 90 user ticks
  testing::TickUntilSent(k.m(), k.s());
  EXPECT_GT(k.Counter(), 90);
  EXPECT_LE(k.UserTicksUntilReload(), 1u);
}

TEST(CqLoop, HeldByAnotherMessageKeyAndRunningAgainAfterF1) {
  LoopRig k;
  SendMessageKey(k.s(), scan::kF1);
  k.m().Tick(60);  // into the C of the CQ
  const uint64_t pressed = k.pc().Irq0Count();
  SendMessageKey(k.s(), scan::kF1 + 1);  // F2
  // The CQ stops at once, one blank goes out, then the F2 text and a blank.
  EXPECT_EQ(k.pc().In(testing::kCom2Register) & 0x01, 0);
  EXPECT_EQ(SendBufferOf(k.s()), " 5NN ");
  testing::TickUntilSent(k.m(), k.s());
  EXPECT_EQ(testing::Keyed(k.m(), {}, pressed), "5NN");
  const int32_t counter = k.Counter();
  EXPECT_EQ(k.UserTicksUntilReload(300), 300u);  // held: nothing comes
  EXPECT_EQ(k.Counter(), counter);

  SendMessageKey(k.s(), scan::kF1);
  EXPECT_EQ(k.Counter(), 85);
  testing::TickUntilSent(k.m(), k.s());
  EXPECT_EQ(k.UserTicksUntilReload(), 91u);
}

}  // namespace
}  // namespace varno
