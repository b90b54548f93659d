#include "platform/linux/linux_timer.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>

namespace varno {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int kFifoPriority = 10;

int64_t MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

void SleepUntil(int64_t deadline_ns) {
  const timespec at{static_cast<time_t>(deadline_ns / kNsPerSecond),
                    static_cast<long>(deadline_ns % kNsPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace

void TickGrid::Advance(int64_t now_ns, uint32_t divisor) {
  if (now_ns - deadline_ns_ > kResyncNs) {
    deadline_ns_ = now_ns;
    fraction_ = 0;
  }
  // divisor * 1e9 is at most 6.6e13: no overflow.
  fraction_ += static_cast<int64_t>(divisor) * kNsPerSecond;
  deadline_ns_ += fraction_ / kPitHz;
  fraction_ %= kPitHz;
}

LinuxTimer::~LinuxTimer() { Stop(); }

void LinuxTimer::SetDivisor(uint32_t divisor) {
  if (divisor == 0 || divisor > 65536) divisor = 65536;
  divisor_.store(divisor);
}

void LinuxTimer::Start(Pc& pc) {
  if (thread_.joinable()) return;
  stop_.store(false);
  // The thread inherits this mask: hang-ups, resizes and the like go to the
  // other threads, so the sleep is never cut short by them. Faults stay
  // deliverable here.
  sigset_t all, old;
  sigfillset(&all);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&all, sig);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  thread_ = std::thread([this, &pc] { Run(pc); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void LinuxTimer::Stop() {
  if (!thread_.joinable()) return;
  stop_.store(true);
  thread_.join();
  real_time_.store(false);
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
  grid.Advance(grid.deadline_ns(), divisor_.load());
  for (;;) {
    SleepUntil(grid.deadline_ns());
    if (stop_.load()) break;
    pc.DeliverIrq0();
    grid.Advance(MonotonicNow(), divisor_.load());
  }
}

}  // namespace varno
