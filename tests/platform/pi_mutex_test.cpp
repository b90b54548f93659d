// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pi_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace varno {
namespace {

// A second thread tries the mutex while the test thread holds it twice, then again after one
// unlock; both tries must fail.
TEST(PriorityInheritingMutexTest, LendsPriorityNestsAndKeepsOtherThreadsOut) {
  PriorityInheritingMutex mutex;
  EXPECT_EQ(mutex.Protocol(), PTHREAD_PRIO_INHERIT) << "Linux has priority-inheriting futexes";
  std::lock_guard outer(mutex);
  {
    std::unique_lock inner(mutex);  // the holder takes it again
    bool taken_elsewhere = true;
    std::thread other([&] {
      taken_elsewhere = mutex.try_lock();
      // A try that succeeds is undone here, because a mutex must be unlocked by the thread that
      // locked it.
      if (taken_elsewhere) mutex.unlock();
    });
    other.join();
    EXPECT_FALSE(taken_elsewhere);
  }
  bool still_held = true;
  std::thread other([&] {
    still_held = !mutex.try_lock();
    if (!still_held) mutex.unlock();
  });
  // Joining first orders the thread's write to the plain bool before the read.
  other.join();
  EXPECT_TRUE(still_held) << "one unlock of two let it go";
}

}  // namespace
}  // namespace varno
