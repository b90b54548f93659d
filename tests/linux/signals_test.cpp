// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

namespace varno {
namespace {

// Each case runs in a child process that installs the handling on a Pc of
// its own and then meets the signal. It reports on a pipe what ran: E from
// the emergency action, H from the hang-up hook (which then ends the child
// with kShutdownExit, as the program ends after its orderly shutdown),
// and a letter of its own for every step it got past.

constexpr int kShutdownExit = 42;
int g_report_fd = -1;  // the child's write end; a signal handler reaches only this

void Report(char letter) { [[maybe_unused]] ssize_t n = write(g_report_fd, &letter, 1); }

class StillClock : public ClockBackend {
 public:
  int64_t UtcNanoseconds() override { return 0; }
};

class IdleHost : public HostBackend {
 public:
  uint32_t LargestFreeBlock() override { return 640 * 1024; }
  void Sleep(uint32_t) override {}
};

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

}  // namespace
}  // namespace varno
