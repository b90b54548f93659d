// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How every thread of the program starts. A thread of its own takes none
// of the signals sent to the process (a hang-up, a resize, a stop from the
// shell): they go to the main flow, whose handlers only tell the signal
// watcher, so no sleep of the timer and no wait for the radio is cut short
// by them, and a closed pipe or a full disk comes back to the writing
// thread as an error. It keeps the signals of its own faults, and SIGXCPU,
// for the crash handler; and it runs with an alternate signal stack of its
// own, so that even an overflow of its stack reaches the handler. Whichever
// thread breaks, the key goes up and the terminal comes back.

#include <signal.h>

#include <thread>
#include <utility>

namespace varno {

// Left to the crash handler on every thread. The faults are raised on the
// thread that caused them; blocked there, the kernel would end the process
// without running a handler, or (a raise, a seccomp trap) hold them for
// ever. SIGXCPU too: past the real-time limit (RLIMIT_RTTIME) the kernel
// sends it to the SCHED_FIFO thread that ran too long, the timer thread,
// and SIGKILL soon after. The signal handling answers exactly these with
// its emergency actions.
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU};

// An alternate signal stack for the calling thread, from construction to
// destruction, which must come on the same thread: the one found before
// (none, or a sanitizer's) is put back then. Without the memory for one,
// the thread goes on with what it had.
class AlternateSignalStack {
 public:
  AlternateSignalStack();
  ~AlternateSignalStack();
  AlternateSignalStack(const AlternateSignalStack&) = delete;
  AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

  static constexpr size_t kBytes = 64 * 1024;

 private:
  void* memory_ = nullptr;
  stack_t before_{};
};

// While one lives, the calling thread blocks every signal a thread of the
// program must not take, so that a thread made meanwhile starts with that
// mask and no signal can reach it before it runs. The caller's own mask
// comes back at the end.
class ThreadStartMask {
 public:
  ThreadStartMask();
  ~ThreadStartMask();
  ThreadStartMask(const ThreadStartMask&) = delete;
  ThreadStartMask& operator=(const ThreadStartMask&) = delete;

 private:
  sigset_t before_{};
};

// Runs body on a new thread started as above; the thread's alternate stack
// is freed when body returns. The result is an ordinary std::thread, to be
// joined or detached as any.
template <typename Body>
std::thread StartThread(Body body) {
  const ThreadStartMask mask;
  return std::thread([body = std::move(body)]() mutable {
    const AlternateSignalStack stack;
    body();
  });
}

}  // namespace varno
