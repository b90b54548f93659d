// SPDX-License-Identifier: GPL-3.0-or-later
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
//    abort, a bad system call, a trap, the CPU limit reached), on
//    whichever thread they come: no thread blocks them (StartThread).
//  - ignored, so that the failing write comes back as an error: SIGPIPE
//    (a closed pipe, EPIPE) and SIGXFSZ (the file size limit, EFBIG).
// SIGWINCH is the terminal's business. Job control: a SIGTSTP from
// outside runs the stop action (key up, terminal back as the shell wants
// it) and then stops the process; SIGCONT, after that or after a SIGSTOP
// that cannot be caught, runs the continue action (the terminal taken
// again). A shutdown signal that has not ended the run within
// kShutdownGraceMs (the main flow hangs in a file call) takes the
// emergency actions, a one-line report of the QSOs that may not be on
// disk, and exit code kHungExit.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/pc.h"
#include "platform/threads.h"

namespace varno {

class SignalHandling {
 public:
  // Installs the handlers. At most one object at a time; the Pc must
  // outlive it. The constructing thread, which must also destroy it, gets
  // an alternate signal stack as every thread of StartThread has one, so a
  // stack overflow there still reaches the emergency actions.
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

  static constexpr int kShutdownGraceMs = 2000;
  static constexpr int kHungExit = 1;

  // The job-control actions, run on the watcher thread (ordinary calls,
  // not a signal handler's). Either may be empty.
  void SetJobControl(std::function<void()> stop, std::function<void()> resume);
  // Run on the watcher thread as the first shutdown signal comes, before
  // the orderly shutdown is asked for: the key dropped at once, whatever
  // the main flow is doing.
  void SetShutdownAction(std::function<void()> action);

  // The run is over and its files written, or their failure reported: the
  // shutdown signals are ignored from now on, so none can change the exit
  // code in the last moments of the teardown, and no grace runs out.
  void RunEnded();
  // The watcher is told to end (it is waited for when this goes): from
  // now on a signal is only ignored or left to the teardown.
  void AskStop();

 private:
  struct Saved;

  void Watch();
  // A signal the handlers told of. `asked`: the shutdown was asked for;
  // `give_up_ms`: when its grace runs out.
  void Handle(int sig, bool& asked, int64_t& give_up_ms);
  void StopForJobControl(bool& asked, int64_t& give_up_ms);
  void Resume();
  [[noreturn]] void EndHung();

  Pc& pc_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  AlternateSignalStack alt_stack_;  // the constructing thread's
  std::unique_ptr<Saved> saved_;    // the handlers found, put back at the end
  std::mutex job_mutex_;
  std::function<void()> stop_action_;      // guarded by job_mutex_
  std::function<void()> resume_action_;    // guarded by job_mutex_
  std::function<void()> shutdown_action_;  // guarded by job_mutex_
  std::atomic<bool> ended_{false};         // RunEnded was called
  std::thread watcher_;
};

}  // namespace varno
