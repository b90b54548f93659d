#include "platform/linux/linux_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace varno {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

// --- The deadline arithmetic, without waiting ---------------------------

TEST(LinuxTimerGridTest, PeriodsAddUpExactlyOverALongRun) {
  // 1193182 interrupts at divisor d last exactly d seconds: the fraction of
  // a nanosecond in each period must not be dropped.
  for (uint32_t divisor : {1u, 5957u, 65536u}) {
    SCOPED_TRACE(divisor);
    TickGrid grid(0);
    for (int i = 0; i < TickGrid::kPitHz; ++i) grid.Advance(1, divisor);
    EXPECT_EQ(grid.deadline_ns(), int64_t{divisor} * kNsPerSecond);
  }
}

TEST(LinuxTimerGridTest, EachPeriodFollowsTheDivisorGivenForIt) {
  TickGrid grid(1000);
  grid.Advance(1, 5957);
  EXPECT_EQ(grid.deadline_ns(), 1000 + 4'992'532);  // 4992532.57 ns
  grid.Advance(1, 65536);                           // + 54925401.15 ns, fractions kept
  EXPECT_EQ(grid.deadline_ns(), 1000 + 59'917'933);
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

  // Waits until `count` ticks have come, at most `limit` (a guard against
  // a hang, not a measurement). Returns the tick count seen.
  uint64_t WaitForTicks(uint64_t count, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (ticks_.load() < count && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

}  // namespace
}  // namespace varno
