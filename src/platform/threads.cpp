// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/threads.h"

#include <pthread.h>

#include <cstdlib>

namespace varno {

// Both classes swap a piece of the calling thread's signal state in the constructor, keeping the
// old one in before_ for the destructor to put back.
AlternateSignalStack::AlternateSignalStack() {
  memory_ = std::malloc(kBytes);
  if (!memory_) return;
  stack_t stack{};
  stack.ss_sp = memory_;
  stack.ss_size = kBytes;
  if (sigaltstack(&stack, &before_) != 0) {
    std::free(memory_);
    // Null tells the destructor that before_ was never filled.
    memory_ = nullptr;
  }
}

AlternateSignalStack::~AlternateSignalStack() {
  if (!memory_) return;
  // Comes before the free, so no handler runs on freed memory.
  sigaltstack(&before_, nullptr);
  std::free(memory_);
}

ThreadStartMask::ThreadStartMask() {
  sigset_t blocked;
  sigfillset(&blocked);
  for (int sig : kCrashSignals) sigdelset(&blocked, sig);
  pthread_sigmask(SIG_SETMASK, &blocked, &before_);
}

ThreadStartMask::~ThreadStartMask() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace varno
