#pragma once
// What the program does when the system signals it. A hang-up or a
// termination (SIGHUP, SIGTERM, SIGINT, SIGQUIT) asks the Pc for the
// orderly shutdown without the quit question: keying off, files written,
// terminal restored. A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// runs the emergency actions, so the transmitter is not left keyed and the
// terminal not left raw, and then dies of the signal as it would have.
// SIGPIPE is ignored; SIGWINCH is the terminal's business.

#include <thread>

#include "platform/pc.h"

namespace varno {

class SignalHandling {
 public:
  // Installs the handlers. At most one object at a time; the Pc must
  // outlive it. The constructing thread gets an alternate signal stack, so
  // a stack overflow there still reaches the emergency actions.
  explicit SignalHandling(Pc& pc);
  SignalHandling(const SignalHandling&) = delete;
  SignalHandling& operator=(const SignalHandling&) = delete;
  // Puts back the previous handlers and stops the watcher thread.
  ~SignalHandling();

  // Adds an action for a crash, run in the order added, once, inside the
  // signal handler: it may only use async-signal-safe calls (write, ioctl,
  // tcsetattr) on state that lives for the whole run. Up to 8 actions; any
  // thread, at any time. Returns false when there is no more room.
  static bool AddEmergencyAction(void (*action)());

 private:
  void Watch();

  Pc& pc_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  void* alt_stack_ = nullptr;
  std::thread watcher_;
};

}  // namespace varno
