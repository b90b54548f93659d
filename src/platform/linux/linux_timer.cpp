// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_timer.h"

#include <errno.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/threads.h"

namespace varno {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int kFifoPriority = 10;

int64_t MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

// The futex is the atomic's own 32-bit word.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);

}  // namespace

bool LockProcessMemory() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#else
  rlimit limit{};
  if (getrlimit(RLIMIT_MEMLOCK, &limit) != 0) return false;
  // Root may lock past any limit; anyone else only under none.
  if (limit.rlim_cur != RLIM_INFINITY && geteuid() != 0) return false;
  // What is mapped now is brought in and locked; what is mapped later
  // (thread stacks of 8 MiB, buffers) is locked page by page as it is
  // touched, so a stack is not made resident whole.
  return mlockall(MCL_CURRENT) == 0 && mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) == 0;
#endif
}

LinuxTimer::~LinuxTimer() { Stop(); }

void LinuxTimer::SetDivisor(uint32_t divisor) {
  if (divisor == 0 || divisor > 65536) divisor = 65536;
  divisor_.store(divisor);
  Wake();  // a sleep across idle IRQ0s was planned at the old rate
}

void LinuxTimer::Wake() { Notify(); }

int64_t LinuxTimer::NowNs() { return MonotonicNow(); }

void LinuxTimer::Notify() {
  wake_word_.fetch_add(1);
  syscall(SYS_futex, &wake_word_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void LinuxTimer::Start(Pc& pc) {
  if (thread_.joinable()) return;
  stopping_.store(false);
  thread_ = StartThread([this, &pc] { Run(pc); });
}

void LinuxTimer::AskStop() {
  if (!thread_.joinable()) return;
  stopping_.store(true);
  Notify();
}

void LinuxTimer::Stop() {
  if (!thread_.joinable()) return;
  AskStop();
  thread_.join();
  real_time_.store(false);
}

bool LinuxTimer::SleepUntil(int64_t deadline_ns, uint32_t seen) {
  // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline: as exact
  // as clock_nanosleep, and a wake-up ends it.
  const timespec at{static_cast<time_t>(deadline_ns / kNsPerSecond),
                    static_cast<long>(deadline_ns % kNsPerSecond)};
  while (!stopping_.load() && wake_word_.load() == seen && MonotonicNow() < deadline_ns) {
    if (syscall(SYS_futex, &wake_word_, FUTEX_WAIT_BITSET_PRIVATE, seen, &at, nullptr,
                FUTEX_BITSET_MATCH_ANY) == -1 &&
        errno == ETIMEDOUT)
      break;
  }
  return !stopping_.load();
}

void LinuxTimer::Run(Pc& pc) {
  sched_param param{};
  param.sched_priority = kFifoPriority;
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
    real_time_.store(true);
  } else {
    // Without real-time rights the kernel's default slack of 50 us would
    // be added to every wake-up.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  }

  TickGrid grid(MonotonicNow());
  grid.Advance(1, divisor_.load());
  for (;;) {
    const uint32_t divisor = divisor_.load();
    // The futex word before the question: a Wake after the answer moves it
    // and the sleep ends at once.
    const uint32_t seen = wake_word_.load();
    const uint32_t skippable = pc.SkippableIrq0s(grid, divisor);
    const bool running = SleepUntil(grid.DeadlineAfter(skippable, divisor), seen);
    const int64_t now = MonotonicNow();
    if (skippable > 0) {
      // Stopped in the middle of a sleep too: what came before counts, and
      // the stretch is closed, so no later hold counts on it.
      const uint32_t past = grid.DueBy(now, skippable, divisor);
      const uint32_t accounted = pc.SkipIrq0s(past);
      if (!running) break;
      grid.Advance(accounted, divisor);
      // All that came accounted, and woken before the one to deliver: ask
      // again. Fewer: the main flow gave work, and the next is due now.
      if (accounted >= past && past < skippable) continue;
    }
    if (!running) break;
    if (now < grid.deadline_ns()) continue;  // woken early
    const bool keyed = pc.DeliverIrq0();
    if (grid.Delivered(now, divisor_.load(), keyed)) grid_moves_.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace varno
