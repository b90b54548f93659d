// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer's character tap as a ring: what a full ring does, and a
// listener that sleeps between entries and still gets every one.

#include "platform/char_tap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace varno {
namespace {

TapEntry Entry(uint64_t tick) {
  TapEntry e;
  e.kind = TapEntry::Kind::kCharStart;
  e.ch = 'A';
  e.tick = tick;
  return e;
}

TEST(CharTap, AFullRingDropsTheNewestAndCountsThemInOrderOtherwise) {
  CharTapRing<4> ring;
  for (uint64_t i = 0; i < 6; ++i) EXPECT_EQ(ring.Push(Entry(i)), i < 4) << i;
  EXPECT_EQ(ring.Dropped(), 2u);
  TapEntry e;
  for (uint64_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(ring.Pop(e));
    EXPECT_EQ(e.tick, i);
  }
  EXPECT_FALSE(ring.Pop(e));
  EXPECT_TRUE(ring.Push(Entry(9)));  // room again
  ASSERT_TRUE(ring.Pop(e));
  EXPECT_EQ(e.tick, 9u);
}

// A wake-up lost between the listener's look and its sleep would leave it
// asleep with entries waiting, and the test would hang.
TEST(CharTap, AListenerAsleepWithoutATimeoutGetsEveryEntry) {
  CharTap tap;
  constexpr uint64_t kEntries = 200000;
  std::atomic<bool> finished{false};
  uint64_t got = 0, next = 0;
  bool in_order = true;
  std::thread listener([&] {
    TapEntry e;
    while (got + tap.Dropped() < kEntries) {
      if (!tap.Pop(e)) {
        tap.Wait(-1);
        continue;
      }
      in_order = in_order && e.tick >= next;
      next = e.tick + 1;
      ++got;
    }
    finished.store(true);
  });
  for (uint64_t i = 0; i < kEntries; ++i) {
    tap.Push(Entry(i));
    if (i % 64 == 0) std::this_thread::yield();  // let it fall asleep now and then
  }
  listener.join();
  EXPECT_TRUE(finished.load());
  EXPECT_TRUE(in_order);
  EXPECT_EQ(got + tap.Dropped(), kEntries);
}

TEST(CharTap, WakeEndsAWaitWithNothingPushed) {
  CharTap tap;
  std::atomic<bool> woke{false};
  std::thread listener([&] {
    tap.Wait(-1);
    woke.store(true);
  });
  // Until it returns: a Wake before the listener sleeps is seen by its
  // sequence check, one after wakes it.
  while (!woke.load()) {
    tap.Wake();
    std::this_thread::yield();
  }
  listener.join();
  EXPECT_TRUE(tap.Empty());
}

// A shutdown signal closes the tap: the device hears one last stop, and
// whatever the engine reaches until the orderly end is never passed on.
TEST(CharTap, AClosedTapEndsOnAStopAndTakesNothingMore) {
  CharTapRing<8> ring;
  ASSERT_TRUE(ring.Push(Entry(1)));
  ring.Close();
  EXPECT_FALSE(ring.Push(Entry(2)));
  TapEntry e;
  ASSERT_TRUE(ring.Pop(e));
  EXPECT_EQ(e.tick, 1u);
  ASSERT_TRUE(ring.Pop(e));
  EXPECT_EQ(e.kind, TapEntry::Kind::kStop);
  EXPECT_FALSE(ring.Pop(e));
}

}  // namespace
}  // namespace varno
