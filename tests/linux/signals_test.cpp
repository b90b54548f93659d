// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "platform/linux/linux_timer.h"
#include "platform/threads.h"
#include "support/idle_backends.h"

namespace varno {
namespace {

using testing::IdleHost;
using testing::StillClock;

// Each case runs in a child process that installs the handling on a Pc of
// its own and then meets the signal. It reports on a pipe what ran: E from
// the emergency action, H from the hang-up hook (which then ends the child
// with kShutdownExit, as the program ends after its orderly shutdown),
// and a letter of its own for every step it got past.

constexpr int kShutdownExit = 42;
int g_report_fd = -1;  // the child's write end; a signal handler reaches only this

void Report(char letter) { [[maybe_unused]] ssize_t n = write(g_report_fd, &letter, 1); }

struct Outcome {
  std::string report;
  int status = 0;
  bool finished = false;  // false: the child hung and was killed
};

// What the child does before the handling is installed, while it is, and
// after it is taken down again; it ends with exit code 0 if all return.
// With `ended`, the run is declared over after `during`, and `ended` runs
// while the handling is still installed.
struct Steps {
  std::function<void()> before = [] {};
  std::function<void(Pc&)> during;
  std::function<void()> ended = nullptr;
  std::function<void()> after = [] {};
  std::function<void()> shutdown_action = nullptr;  // SignalHandling::SetShutdownAction's
};

Outcome InChild(const Steps& steps) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    g_report_fd = fds[1];
    const struct rlimit no_core = {0, 0};  // the deaths asked for leave no core files
    setrlimit(RLIMIT_CORE, &no_core);
    StillClock clock;
    IdleHost host;
    Pc::Backends backends;
    backends.clock = &clock;
    backends.host = &host;
    Pc pc(backends);
    pc.SetHangupHook([] {
      Report('H');
      _exit(kShutdownExit);
    });
    steps.before();
    {
      SignalHandling handling(pc);
      SignalHandling::AddEmergencyAction([] { Report('E'); });
      if (steps.shutdown_action) handling.SetShutdownAction(steps.shutdown_action);
      steps.during(pc);
      if (steps.ended) {
        handling.RunEnded();
        steps.ended();
      }
    }
    steps.after();
    _exit(0);
  }
  close(fds[1]);
  Outcome outcome;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    struct pollfd fd = {fds[0], POLLIN, 0};
    poll(&fd, 1, 100);
    char buffer[64];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      outcome.report.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) {
      outcome.finished = true;
      break;
    }
    if (std::chrono::steady_clock::now() > give_up) {
      kill(child, SIGKILL);
      break;
    }
  }
  close(fds[0]);
  waitpid(child, &outcome.status, 0);
  return outcome;
}

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Every signal whose default ends the process: those sent to end it or
// that it has no use for take the orderly shutdown; those that mean the
// program is broken run the emergency actions and kill it as they would
// have.
TEST(SignalHandlingTest, EverySignalThatWouldEndTheProgramPutsTheTerminalBack) {
  const struct {
    int signal;
    bool shutdown;
  } cases[] = {
      {SIGHUP, true},   {SIGTERM, true},   {SIGINT, true},    {SIGQUIT, true},      {SIGUSR1, true},
      {SIGUSR2, true},  {SIGALRM, true},   {SIGVTALRM, true}, {SIGPROF, true},      {SIGIO, true},
      {SIGPWR, true},   {SIGSTKFLT, true}, {SIGRTMIN, true},  {SIGRTMIN + 7, true}, {SIGRTMAX, true},
      {SIGSEGV, false}, {SIGBUS, false},   {SIGFPE, false},   {SIGILL, false},      {SIGABRT, false},
      {SIGSYS, false},  {SIGTRAP, false},  {SIGXCPU, false},
  };
  for (const auto& c : cases) {
    const Outcome outcome = InChild({.during = [&c](Pc& pc) {
      raise(c.signal);
      Report('r');
      // The watcher thread asks for the shutdown; the main flow takes it
      // up at its next wait, and the hook ends the process from there.
      if (c.shutdown) pc.ReadKey();
    }});
    const std::string name = strsignal(c.signal);
    ASSERT_TRUE(outcome.finished) << name << ": the child hung";
    if (c.shutdown) {
      EXPECT_EQ(outcome.report, "rH") << name;
      EXPECT_EQ(Describe(outcome.status), "exit " + std::to_string(kShutdownExit)) << name;
    } else {
      // A sanitizer may hold an asynchronous signal back to its next call,
      // so the child can get past raise before the handler runs.
      EXPECT_NE(outcome.report.find('E'), std::string::npos) << name << ": " << outcome.report;
      EXPECT_EQ(outcome.report.find('H'), std::string::npos) << name << ": " << outcome.report;
      EXPECT_EQ(Describe(outcome.status), std::string("killed by ") + strsignal(c.signal)) << name;
    }
  }
}

// A signal that whoever started the program ignores, or that someone
// else handles already (a profiler's SIGPROF), is left to them; when the
// handling is taken down, the handlers found come back.
TEST(SignalHandlingTest, SignalsTakenBeforeAreLeftAndComeBack) {
  const auto own = [](int) { Report('o'); };
  const Outcome outcome = InChild({
      .before =
          [&own] {
            signal(SIGUSR2, SIG_IGN);
            signal(SIGPROF, own);
            signal(SIGTERM, own);
          },
      .during =
          [](Pc&) {
            raise(SIGUSR2);
            raise(SIGPROF);
            Report('r');
          },
      .after =
          [] {
            raise(SIGTERM);
            raise(SIGUSR2);
            Report('a');
          },
  });
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.report, "oroa");
  EXPECT_EQ(Describe(outcome.status), "exit 0");
}

// Writes past the file size limit or into a closed pipe fail with an error
// the program can report, instead of killing it.
TEST(SignalHandlingTest, OverSizeWriteAndClosedPipeComeBackAsErrors) {
  const Outcome outcome = InChild({.during = [](Pc&) {
    char path[] = "/tmp/varno-signals-XXXXXX";
    const int file = mkstemp(path);
    unlink(path);
    const struct rlimit small = {16, 16};
    setrlimit(RLIMIT_FSIZE, &small);
    const char bytes[32] = {};
    if (write(file, bytes, sizeof bytes) == 16) Report('p');  // up to the limit
    if (write(file, bytes, sizeof bytes) < 0 && errno == EFBIG) Report('F');
    close(file);

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    close(pipe_fds[0]);
    if (write(pipe_fds[1], bytes, 1) < 0 && errno == EPIPE) Report('P');
    close(pipe_fds[1]);
  }});
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.report, "pFP");
  EXPECT_EQ(Describe(outcome.status), "exit 0");
}

// A main flow that hangs in a file call never reaches the wait where the
// shutdown would start: two seconds after the signal the key goes up, the
// terminal comes back, one line names what may not be on disk, and the
// exit code says it failed.
TEST(SignalHandlingTest, AShutdownTheHungMainFlowCannotTakeEndsTheEmergencyWay) {
  const struct {
    int signal;
    const char* not_on_disk;
    const char* line;
  } cases[] = {
      {SIGTERM, "QSOs 6-7 of TEST.LOG", "QSOs 6-7 of TEST.LOG may not be on disk"},
      {SIGHUP, "", "every logged QSO is on disk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    const Outcome outcome = InChild({
        .before = [] { dup2(g_report_fd, STDERR_FILENO); },
        .during =
            [&c](Pc& pc) {
              pc.TellNotOnDisk(c.not_on_disk);
              raise(c.signal);
              Report('r');
              // A read that never returns, as from a hung network mount.
              int fds[2];
              if (pipe(fds) != 0) return;
              char byte;
              [[maybe_unused]] ssize_t n = read(fds[0], &byte, 1);
              Report('?');
            },
    });
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(
        outcome.report,
        std::string("rEvarno: ended 2 s after the signal, a file call did not return; ") + c.line + "\n");
    EXPECT_EQ(Describe(outcome.status), "exit " + std::to_string(SignalHandling::kHungExit));
  }
}

// The first shutdown signal drops the key at once, before the orderly
// shutdown is asked for and whatever the main flow does meanwhile; a
// second signal drops nothing twice.
TEST(SignalHandlingTest, TheFirstShutdownSignalRunsTheShutdownActionBeforeTheHangUp) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const Outcome outcome = InChild({
        .during =
            [sig](Pc& pc) {
              raise(sig);
              raise(sig);
              Report('r');
              pc.ReadKey();  // the hang-up hook ends the child here
              Report('?');
            },
        .shutdown_action = [] { Report('S'); },
    });
    ASSERT_TRUE(outcome.finished);
    std::string report = outcome.report;
    std::erase(report, 'r');  // the watcher may answer before or after it
    EXPECT_EQ(report, "SH");
    EXPECT_EQ(Describe(outcome.status), "exit " + std::to_string(kShutdownExit));
  }
}

// Once the run is over, its files written and the terminal back, a
// Ctrl-\ or a kill in the last moments of the teardown changes nothing:
// the run's own exit code, and no core.
TEST(SignalHandlingTest, AfterTheRunTheShutdownSignalsChangeNothing) {
  const Outcome outcome = InChild({
      .during = [](Pc&) {},
      .ended =
          [] {
            raise(SIGQUIT);
            raise(SIGTERM);
            Report('q');
          },
      .after =
          [] {
            raise(SIGQUIT);
            raise(SIGINT);
            Report('a');
          },
  });
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.report, "qa");
  EXPECT_EQ(Describe(outcome.status), "exit 0");
}

// The ways a thread of the program breaks beside the main flow: a system
// call refused (a seccomp trap), the CPU limit (past the real-time one the
// kernel signals the SCHED_FIFO thread that ran too long), and an overflow
// of its stack, which the handler reaches only on an alternate stack.
enum class Fault { kSystemCall, kCpuLimit, kStackOverflow };

// Deeper until the stack runs out; the frame is read after the call, so
// no compiler makes a loop of it.
[[gnu::noinline]] uint64_t Recurse(uint64_t depth) {
  volatile char frame[512];
  frame[depth % sizeof frame] = 1;
  if (depth == std::numeric_limits<uint64_t>::max()) return depth;
  return Recurse(depth + 1) + frame[0];
}

void Break(Fault fault) {
  switch (fault) {
    case Fault::kSystemCall:
      raise(SIGSYS);
      break;
    case Fault::kCpuLimit:
      raise(SIGXCPU);
      break;
    case Fault::kStackOverflow:
      Recurse(0);
      break;
  }
  Report('r');  // the thread went on: the signal was held back
}

// Vector 8 that breaks in the first tick, on the timer thread, holding
// the interrupt lock as a keyer's tick would.
struct BreakingTick {
  Fault fault;
  std::atomic<bool> broken{false};
  std::atomic<bool> returned{false};
  static void Entry(void* context) {
    auto& tick = *static_cast<BreakingTick*>(context);
    if (tick.broken.exchange(true)) return;
    Report('t');
    Break(tick.fault);
    tick.returned.store(true);
  }
};

// A thread of StartThread, and the timer thread, that faults: the
// emergency actions run there, as on the main flow, and the process dies
// of the signal. The threads have small stacks, so an overflow comes soon.
TEST(SignalHandlingTest, AFaultOnAnyThreadPutsTheTerminalBack) {
  const struct {
    Fault fault;
    int signal;
  } cases[] = {
      {Fault::kSystemCall, SIGSYS},
      {Fault::kCpuLimit, SIGXCPU},
      {Fault::kStackOverflow, SIGSEGV},
  };
  for (const auto& c : cases) {
    for (const bool on_timer : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(c.signal)) +
                   (on_timer ? " on the timer thread" : " on a started thread"));
      const Outcome outcome = InChild({
          .before =
              [] {
                pthread_attr_t small;
                pthread_attr_init(&small);
                pthread_attr_setstacksize(&small, 1024 * 1024);
                pthread_setattr_default_np(&small);
                pthread_attr_destroy(&small);
              },
          .during =
              [&c, on_timer](Pc& pc) {
                if (!on_timer) {
                  std::thread thread = StartThread([&c] {
                    Report('s');
                    Break(c.fault);
                  });
                  thread.join();
                } else {
                  BreakingTick tick{c.fault};
                  pc.SetVector(8, {&BreakingTick::Entry, &tick});
                  LinuxTimer timer;
                  timer.Start(pc);
                  while (!tick.returned.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  timer.Stop();
                }
                Report('j');
              },
      });
      ASSERT_TRUE(outcome.finished) << "the child hung";
      EXPECT_EQ(outcome.report.substr(0, 1), on_timer ? "t" : "s");
      EXPECT_NE(outcome.report.find('E'), std::string::npos) << outcome.report;
      EXPECT_EQ(outcome.report.find('j'), std::string::npos) << outcome.report;
      EXPECT_EQ(Describe(outcome.status), std::string("killed by ") + strsignal(c.signal));
    }
  }
}

}  // namespace
}  // namespace varno
