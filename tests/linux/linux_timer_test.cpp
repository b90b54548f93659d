// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "support/fake_keyer.h"

namespace varno {
namespace {

using testing::FakeKeyer;

constexpr int64_t kNsPerSecond = 1'000'000'000;

// --- The deadline arithmetic, without waiting ---------------------------

TEST(LinuxTimerGridTest, PeriodsAddUpExactlyOverALongRun) {
  // 1193182 interrupts at divisor d last exactly d seconds: the fraction of
  // a nanosecond in each period must not be dropped, whether the grid
  // moves one period at a time or skips many at once.
  for (uint32_t divisor : {1u, 5957u, 65536u}) {
    SCOPED_TRACE(divisor);
    TickGrid one_by_one(0);
    for (int i = 0; i < TickGrid::kPitHz; ++i) one_by_one.Advance(1, divisor);
    EXPECT_EQ(one_by_one.deadline_ns(), int64_t{divisor} * kNsPerSecond);
    TickGrid in_one_go(0);
    EXPECT_EQ(in_one_go.DeadlineAfter(TickGrid::kPitHz, divisor), int64_t{divisor} * kNsPerSecond);
    in_one_go.Advance(TickGrid::kPitHz, divisor);
    EXPECT_EQ(in_one_go.deadline_ns(), int64_t{divisor} * kNsPerSecond);
  }
}

TEST(LinuxTimerGridTest, EachPeriodFollowsTheDivisorGivenForIt) {
  TickGrid grid(1000);
  grid.Advance(1, 5957);
  EXPECT_EQ(grid.deadline_ns(), 1000 + 4'992'532);  // 4992532.57 ns
  grid.Advance(1, 65536);                           // + 54925401.15 ns, fractions kept
  EXPECT_EQ(grid.deadline_ns(), 1000 + 59'917'933);
}

TEST(LinuxTimerGridTest, DueCountsTheDeadlinesAlreadyPassed) {
  // Deadlines at 5957: 0, 4992532, 9985065, 14977597, ...
  TickGrid grid(0);
  struct {
    int64_t now;
    uint32_t limit;
    uint32_t due;
  } cases[] = {
      {-1, 10, 0},                // before the coming deadline
      {0, 10, 1},                 // on it
      {4'992'531, 10, 1},         //
      {4'992'532, 10, 2},         // on the next one
      {14'977'597, 10, 4},        //
      {14'977'597, 3, 3},         // never more than asked
      {14'977'597, 0, 0},         //
      {kNsPerSecond, 1000, 201},  // 200.30 a second
  };
  for (const auto& c : cases)
    EXPECT_EQ(grid.DueBy(c.now, c.limit, 5957), c.due) << "now " << c.now << " limit " << c.limit;

  // Whatever fraction the grid carries, the count agrees with the
  // deadlines one by one.
  TickGrid moved(123);
  for (int step = 0; step < 50; ++step) {
    moved.Advance(1, 5957);
    for (int64_t now :
         {moved.deadline_ns() - 1, moved.deadline_ns() + 7'000'000, moved.deadline_ns() + 30'000'000}) {
      uint32_t expected = 0;
      while (expected < 20 && moved.DeadlineAfter(expected, 5957) <= now) ++expected;
      ASSERT_EQ(moved.DueBy(now, 20, 5957), expected) << "step " << step << " now " << now;
    }
  }
}

TEST(LinuxTimerGridTest, LateTicksCatchUpButALongStallIsDropped) {
  const int64_t period = 4'992'532;
  TickGrid grid(0);
  grid.Advance(1, 5957);
  // 50 ms late (a busy machine): the grid stays, the missed ticks follow.
  grid.Delivered(period + 50'000'000, 5957);
  EXPECT_EQ(grid.deadline_ns(), 2 * period + 1);  // 9985065.1 ns
  // Two seconds late (a suspended machine): start again from now.
  const int64_t now = grid.deadline_ns() + 2 * kNsPerSecond;
  grid.Delivered(now, 5957);
  EXPECT_EQ(grid.deadline_ns(), now + period);
}

TEST(LinuxTimerGridTest, SkippedStretchesKeepTheGridOfDeliveredTicks) {
  // Ten skipped and one delivered, late by a few milliseconds each time,
  // as the idle timer runs: every deadline is where delivering all of
  // them on time would have put it.
  TickGrid idle(0);
  TickGrid every(0);
  for (int chain = 0; chain < 100; ++chain) {
    idle.Advance(10, 5957);
    idle.Delivered(idle.deadline_ns() + 3'000'000, 5957);
    for (int i = 0; i < 11; ++i) every.Advance(1, 5957);
    ASSERT_EQ(idle.deadline_ns(), every.deadline_ns()) << "after chain " << chain;
  }
}

// --- The thread ---------------------------------------------------------

class FixedClock : public ClockBackend {
 public:
  int64_t UtcNanoseconds() override { return 0; }
};

class QuietHost : public HostBackend {
 public:
  uint32_t LargestFreeBlock() override { return 640 * 1024; }
  void Sleep(uint32_t) override {}
};

// Waits until `done` holds, at most `limit` (a guard against a hang, not a
// measurement).
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// A Pc whose timer vector counts the interrupts the thread delivers.
class LinuxTimerTest : public ::testing::Test {
 protected:
  LinuxTimerTest() : pc_(Backends()) {
    pc_.SetVector(8,
                  {[](void* ticks) { static_cast<std::atomic<uint64_t>*>(ticks)->fetch_add(1); }, &ticks_});
  }
  Pc::Backends Backends() {
    Pc::Backends backends;
    backends.clock = &clock_;
    backends.host = &host_;
    backends.timer = &timer_;
    return backends;
  }

  // Waits until `count` ticks have come. Returns the tick count seen.
  uint64_t WaitForTicks(uint64_t count, std::chrono::seconds limit = std::chrono::seconds(10)) {
    WaitFor([&] { return ticks_.load() >= count; }, limit);
    return ticks_.load();
  }

  FixedClock clock_;
  QuietHost host_;
  std::atomic<uint64_t> ticks_{0};
  Pc pc_;
  LinuxTimer timer_;  // destroyed first, so its thread never outlives the Pc
};

TEST_F(LinuxTimerTest, DeliversIrq0AtTheKeyerRateAndStops) {
  // Deadlines are absolute and never early, so 30 ticks at 5957 cannot
  // come in less than 30 periods.
  const auto started = std::chrono::steady_clock::now();
  timer_.SetDivisor(5957);
  timer_.Start(pc_);
  ASSERT_GE(WaitForTicks(30), 30u);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::nanoseconds(30 * 4'992'532));

  timer_.Stop();
  const uint64_t after_stop = ticks_.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // four periods
  EXPECT_EQ(ticks_.load(), after_stop);
  timer_.Stop();  // a second stop is harmless
}

TEST_F(LinuxTimerTest, ProgrammingChannel0ChangesTheRate) {
  // Started at the PC's 18.2 Hz, sped up through port 40h: 300 ticks would
  // take 16 s at the old rate and take 0.3 s at the new one.
  timer_.Start(pc_);
  ASSERT_GE(WaitForTicks(1), 1u);
  pc_.Out(0x40, 0xA9);  // 1193 = 04A9h: 1000 Hz
  pc_.Out(0x40, 0x04);
  EXPECT_EQ(timer_.Divisor(), 1193u);
  EXPECT_GE(WaitForTicks(301, std::chrono::seconds(8)), 301u);

  // And slowed down again, as at quit: still running, and stoppable.
  pc_.Out(0x40, 0xFF);
  pc_.Out(0x40, 0xFF);
  EXPECT_EQ(timer_.Divisor(), 65535u);
  const uint64_t before = ticks_.load();
  EXPECT_GT(WaitForTicks(before + 1), before);
  timer_.Stop();
}

TEST_F(LinuxTimerTest, RestartsAfterStopAndTheDestructorStops) {
  timer_.SetDivisor(1193);
  timer_.Start(pc_);
  ASSERT_GE(WaitForTicks(5), 5u);
  timer_.Stop();
  const uint64_t first_run = ticks_.load();
  timer_.Start(pc_);
  EXPECT_GT(WaitForTicks(first_run + 5), first_run);
  // timer_ is destroyed running; the fixture's Pc goes after it.
}

// The keyer stand-in on a Pc with the BIOS timer handler under it, so every
// IRQ0 is acknowledged exactly once; vector 1Ch counts the user ticks.
class LinuxTimerIdleTest : public LinuxTimerTest {
 protected:
  LinuxTimerIdleTest() : bios_pc_(Backends()) {
    bios_pc_.SetVector(
        0x1C, {[](void* ticks) { static_cast<std::atomic<uint64_t>*>(ticks)->fetch_add(1); }, &user_ticks_});
  }
  // Every IRQ0 the Pc counted was delivered to the keyer or skipped by it,
  // and acknowledged once.
  void ExpectExactCounts(const FakeKeyer& keyer) {
    EXPECT_EQ(bios_pc_.Irq0Count(), keyer.EngineTicks() + keyer.Chained() + keyer.Skipped());
    EXPECT_EQ(bios_pc_.EoiCount(), bios_pc_.Irq0Count());
    EXPECT_EQ(user_ticks_.load(), keyer.Chained());
  }

  ~LinuxTimerIdleTest() override { timer_.Stop(); }  // before bios_pc_ goes

  std::atomic<uint64_t> user_ticks_{0};
  Pc bios_pc_;
};

TEST_F(LinuxTimerIdleTest, WhileIdleOnlyTheChainedTicksAreDelivered) {
  FakeKeyer keyer(bios_pc_);
  keyer.Install();
  timer_.SetDivisor(1193);
  timer_.Start(bios_pc_);
  ASSERT_TRUE(WaitFor([&] { return keyer.Chained() >= 5; }));
  timer_.Stop();
  EXPECT_EQ(keyer.EngineTicks(), 0u) << "an idle engine tick was delivered";
  // Ten engine ticks skipped before each chained one, and a stop in the
  // middle of a sleep accounts those of the next stretch that had come.
  EXPECT_GE(keyer.Skipped(), 10 * keyer.Chained());
  EXPECT_LE(keyer.Skipped(), 10 * keyer.Chained() + 10);
  ExpectExactCounts(keyer);
}

TEST_F(LinuxTimerIdleTest, WorkQueuedUnderTheGuardEndsAnIdleSleepAtOnce) {
  // While idle this keyer lets every IRQ0 be skipped: a timer that were
  // not woken by the guard would sleep for days.
  FakeKeyer keyer(bios_pc_, /*skip_everything=*/true);
  keyer.Install();
  timer_.SetDivisor(1193);
  timer_.Start(bios_pc_);
  ASSERT_TRUE(WaitFor([&] { return keyer.Asked() >= 1; }));
  keyer.Queue(3);
  ASSERT_TRUE(WaitFor([&] { return keyer.Sent() == 3; })) << "the queued work did not start";
  timer_.Stop();  // from the middle of a sleep of days
  ExpectExactCounts(keyer);
}

TEST_F(LinuxTimerIdleTest, TheMainFlowsGuardFindsTheIrq0sThatPassedWhileTheThreadSleeps) {
  // The thread sleeps for days across idle IRQ0s; a guard taken after some
  // of their deadlines have passed finds them counted before its work.
  FakeKeyer keyer(bios_pc_, /*skip_everything=*/true);
  keyer.Install();
  timer_.SetDivisor(1193);  // 1000 a second
  timer_.Start(bios_pc_);
  ASSERT_TRUE(WaitFor([&] { return keyer.Asked() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // twenty deadlines at the least
  {
    InterruptsOff cli(bios_pc_);
    EXPECT_GE(bios_pc_.Irq0Count(), 20u);
    EXPECT_EQ(keyer.Skipped(), bios_pc_.Irq0Count());
  }
  timer_.Stop();
  ExpectExactCounts(keyer);
}

TEST_F(LinuxTimerIdleTest, MainFlowQueuesRaceTheTimerThread) {
  // For ThreadSanitizer above all: the main flow gives work under the
  // guard while the thread skips, wakes and delivers; nothing is lost and
  // every count stays exact.
  FakeKeyer keyer(bios_pc_);
  keyer.Install();
  timer_.SetDivisor(1193);
  timer_.Start(bios_pc_);
  for (uint64_t i = 1; i <= 200; ++i) {
    keyer.Queue(1);
    ASSERT_TRUE(WaitFor([&] { return keyer.Sent() == i; })) << "character " << i;
  }
  timer_.Stop();
  ExpectExactCounts(keyer);
}

}  // namespace
}  // namespace varno
