// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recursive mutex that lends its holder the priority of the threads
// waiting for it. The real-time timer thread takes the interrupt lock for
// every tick; an ordinary thread holding it (the main flow, preempted by
// the sidetone on a single core) then runs at the timer's priority until
// it lets go, so the tick waits only as long as the hold itself.
// std::recursive_mutex cannot be asked for that. BasicLockable and
// Lockable, so std::lock_guard and std::unique_lock take it.

#include <pthread.h>

namespace varno {

class PriorityInheritingMutex {
 public:
  PriorityInheritingMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    // Where the kernel has no priority-inheriting futexes the mutex stays
    // an ordinary recursive one.
    if (pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) != 0 ||
        pthread_mutex_init(&mutex_, &attributes) != 0) {
      pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
      pthread_mutex_init(&mutex_, &attributes);
      protocol_ = PTHREAD_PRIO_NONE;
    }
    pthread_mutexattr_destroy(&attributes);
  }
  ~PriorityInheritingMutex() { pthread_mutex_destroy(&mutex_); }
  PriorityInheritingMutex(const PriorityInheritingMutex&) = delete;
  PriorityInheritingMutex& operator=(const PriorityInheritingMutex&) = delete;

  void lock() { pthread_mutex_lock(&mutex_); }
  bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
  void unlock() { pthread_mutex_unlock(&mutex_); }

  // PTHREAD_PRIO_INHERIT, or PTHREAD_PRIO_NONE where that was refused.
  int Protocol() const { return protocol_; }

 private:
  pthread_mutex_t mutex_;
  int protocol_ = PTHREAD_PRIO_INHERIT;
};

}  // namespace varno
