#pragma once
// What the program does when the system signals it. Every signal whose
// default would end the process gets one of three answers:
//  - the orderly shutdown, as for a hang-up: the Pc is asked for it and
//    the program keys off, writes its files, restores the terminal and
//    ends with its own exit code. For the signals someone sends to end the
//    program or to tell it something it has no use for (hang-up,
//    termination, interrupt, quit, the user and real-time signals, timer
//    signals it never set, a power failure).
//  - the emergency actions, then death of the same signal as it would have
//    come: the transmitter is not left keyed and the terminal not left raw.
//    For the signals that mean the program itself is broken (faults,
//    abort, a bad system call, a trap, the CPU limit reached).
//  - ignored, so that the failing write comes back as an error: SIGPIPE
//    (a closed pipe, EPIPE) and SIGXFSZ (the file size limit, EFBIG).
// SIGWINCH is the terminal's business; the stop signals do not end the
// process and are left alone.

#include <memory>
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

  // Adds an action for an emergency, run in the order added, once, inside
  // the signal handler: it may only use async-signal-safe calls (write,
  // ioctl, tcsetattr) on state that lives for the whole run. Up to 8
  // actions; any thread, at any time. Returns false when there is no more
  // room.
  static bool AddEmergencyAction(void (*action)());

 private:
  struct Saved;

  void Watch();

  Pc& pc_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  void* alt_stack_ = nullptr;
  std::unique_ptr<Saved> saved_;  // the handlers found, put back at the end
  std::thread watcher_;
};

}  // namespace varno
