// SPDX-License-Identifier: GPL-3.0-or-later
// What a contest costs the machine while little happens: the screen drawn
// once the typed keys are taken, and a timer that sleeps across the idle
// ticks left asleep by the main flow's guards that give the keyer nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/contest.h"
#include "support/harness.h"

namespace varno {
namespace {

using testing::Harness;

// A QSO typed ahead in one go: the call, Enter through both RSTs, the
// message, Enter.
constexpr char kTypedQso[] = "LA2XYZ/D<enter><enter><enter>HED<enter>";

TEST(IdleWakeUpsTest, KeysTypedAheadAreTakenWithOneDrawing) {
  testing::Contest c;
  Harness& h = c.h;
  c.Start();
  const uint64_t before = h.machine().Flushes();
  h.Press(kTypedQso);
  ASSERT_EQ(h.File("TEST.LOG").size(), 53u) << h.Screen();
  EXPECT_EQ(h.machine().Flushes() - before, 1u) << "drawn between keys that were already there";
}

// One period of the keyer's rate, divisor 5957.
constexpr int64_t kPeriodNs = 4'992'532;

TEST(IdleWakeUpsTest, AnIdleMainScreenWakesTheTimerOnceASecondForTheClock) {
  testing::Contest c;
  Harness& h = c.h;
  h.machine().SetIdleSkipping(ScriptedMachine::IdleSkipping::kAsleep);
  c.Start();
  const uint64_t irq0 = h.pc().Irq0Count();
  const uint64_t skipped = h.machine().SkippedIrq0s();
  std::vector<std::string> shown;
  // Ten seconds of the timer with the host's clock running beside it.
  for (int i = 0; i < 2003; ++i) {
    h.machine().AdvanceClock(kPeriodNs);
    h.Tick();
    const std::string clock = h.Text(71, 1, 8);
    if (shown.empty() || shown.back() != clock) shown.push_back(clock);
  }
  {
    InterruptsOff cli(h.pc());  // what has come of the last stretch, counted
    EXPECT_EQ(h.pc().Irq0Count() - irq0, 2003u);
  }
  ASSERT_EQ(shown.size(), 11u) << "the clock did not show every second";
  const uint64_t delivered = (h.pc().Irq0Count() - irq0) - (h.machine().SkippedIrq0s() - skipped);
  // One for each new second, and now and then one more when a second
  // begins just after a write of the clock.
  EXPECT_LE(delivered, 13u) << "IRQ0s delivered that wrote nothing new";
  EXPECT_EQ(h.machine().TimerWakes(), 0u) << "woken by the clock running on";
}

TEST(IdleWakeUpsTest, OnlyTheGuardsThatGiveTheKeyerWorkWakeASleepingTimer) {
  testing::Contest c;
  Harness& h = c.h;
  h.machine().SetIdleSkipping(ScriptedMachine::IdleSkipping::kAsleep);
  c.Start();
  h.Tick();  // the timer asleep across the idle ticks
  h.Press(kTypedQso);
  ASSERT_EQ(h.File("TEST.LOG").size(), 53u) << h.Screen();
  EXPECT_EQ(h.machine().TimerWakes(), 0u) << "a typed QSO sends nothing";
  h.Press("<f1>");  // CQ
  EXPECT_GT(h.machine().TimerWakes(), 0u) << "the CQ waits for the end of the stretch";
}

}  // namespace
}  // namespace varno
