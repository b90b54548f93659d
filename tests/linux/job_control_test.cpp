// SPDX-License-Identifier: GPL-3.0-or-later
// Job control on the operator's terminal, as a shell does it: the test
// forks a "shell" that makes a pseudo-terminal its controlling terminal and
// runs the "program" (the signal handling and the terminal, wired as the
// executable wires them) as a job in the foreground of it. The test reads
// what the program writes from the master side, stops and continues it,
// and hears from the shell when the job stopped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/linux/linux_terminal.h"
#include "platform/linux/signals.h"
#include "platform/pc.h"
#include "support/idle_backends.h"

namespace varno {
namespace {

using testing::IdleHost;
using testing::StillClock;

constexpr int kProgramExit = 42;
constexpr char kEnter[] = "\x1b[?1049h\x1b[?1036h";
constexpr char kLeave[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l\x1b[?1036l";

// The job: shows a Q, then waits for keys until a shutdown signal ends it.
[[noreturn]] void RunProgram(int tty) {
  StillClock clock;
  IdleHost host;
  LinuxTerminal terminal(tty, tty, "xterm-256color");
  Pc::Backends backends;
  backends.display = &terminal;
  backends.clock = &clock;
  backends.host = &host;
  Pc pc(backends);
  pc.SetHangupHook([] { _exit(kProgramExit); });
  SignalHandling signals(pc);
  signals.SetJobControl([&terminal] { terminal.Suspend(); }, [&terminal] { terminal.Resume(); });
  if (!terminal.Open().empty()) _exit(1);
  terminal.Start(pc);
  pc.PutCell(40, 12, 'Q', 0x1E);
  for (;;) pc.ReadKey();
}

// The shell: the terminal's session leader, the job in the foreground.
// It reports the job's pid as a line, then S when the job stops, C when it
// goes on, and X when it has ended, followed by its exit code.
[[noreturn]] void RunShell(int tty_slave, int report) {
  setsid();
  if (ioctl(tty_slave, TIOCSCTTY, 0) != 0) _exit(2);
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    RunProgram(tty_slave);
  }
  setpgid(job, job);
  tcsetpgrp(tty_slave, job);
  const std::string pid = std::to_string(job) + "\n";
  [[maybe_unused]] ssize_t n = write(report, pid.data(), pid.size());
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED | WCONTINUED) < 0) _exit(3);
    std::string what;
    if (WIFSTOPPED(status)) what = "S";
    if (WIFCONTINUED(status)) what = "C";
    if (WIFEXITED(status)) what = "X" + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) what = "K" + std::to_string(WTERMSIG(status));
    n = write(report, what.data(), what.size());
    if (what[0] == 'X' || what[0] == 'K') _exit(0);
  }
}

class JobControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    shell_ = fork();
    if (shell_ == 0) {
      close(fds[0]);
      close(master_);
      RunShell(slave_, fds[1]);
    }
    close(fds[1]);
    report_ = fds[0];
    fcntl(report_, F_SETFL, O_NONBLOCK);
    std::string pid;
    ASSERT_TRUE(Heard("\n", &pid));
    job_ = std::stoi(pid);
  }
  void TearDown() override {
    if (job_ > 0) kill(job_, SIGKILL);
    if (shell_ > 0) waitpid(shell_, nullptr, 0);
    close(report_);
    close(master_);
    close(slave_);
  }

  // Reads fd (the master, or the shell's reports) until `needle` has come,
  // and gives what came before it; only a broken program waits the whole
  // while.
  bool Await(std::string& seen, int fd, const std::string& needle, std::string* before = nullptr) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.find(needle) == std::string::npos) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      struct pollfd poll_fd = {fd, POLLIN, 0};
      poll(&poll_fd, 1, 10);
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) seen.append(buffer, static_cast<size_t>(n));
    }
    if (before) *before = seen.substr(0, seen.find(needle));
    seen.erase(0, seen.find(needle) + needle.size());
    return true;
  }
  bool Shown(const std::string& needle) { return Await(shown_, master_, needle); }
  bool Heard(const std::string& needle, std::string* before = nullptr) {
    return Await(heard_, report_, needle, before);
  }

  bool Raw() {
    struct termios now {};
    tcgetattr(slave_, &now);
    return (now.c_lflag & (ECHO | ICANON | ISIG)) == 0;
  }
  bool Cooked() {
    struct termios now {};
    tcgetattr(slave_, &now);
    return now.c_lflag == cooked_.c_lflag && now.c_iflag == cooked_.c_iflag && now.c_oflag == cooked_.c_oflag;
  }

  int master_ = -1, slave_ = -1, report_ = -1;
  pid_t shell_ = -1, job_ = -1;
  struct termios cooked_ {};
  std::string shown_, heard_;
};

// kill -TSTP, then fg; and kill -STOP (which the program never sees), after
// which the shell has put its own modes back, then fg. Either way the job
// goes on with the terminal raw again and the whole screen drawn afresh.
TEST_F(JobControlTest, StoppedAndContinuedTheTerminalIsTheShellsAndThenOursAgain) {
  ASSERT_TRUE(Shown(kEnter));
  ASSERT_TRUE(Shown("Q"));
  ASSERT_TRUE(Raw());

  const struct {
    int signal;
    bool caught;
  } stops[] = {{SIGTSTP, true}, {SIGSTOP, false}, {SIGTSTP, true}};
  for (const auto& stop : stops) {
    SCOPED_TRACE(strsignal(stop.signal));
    ASSERT_EQ(kill(job_, stop.signal), 0);
    ASSERT_TRUE(Heard("S")) << "the job did not stop";
    if (stop.caught) {
      EXPECT_TRUE(Shown(kLeave));
      EXPECT_TRUE(Cooked());
    }
    // What bash does when a job stops.
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &cooked_), 0);
    ASSERT_EQ(kill(job_, SIGCONT), 0);
    ASSERT_TRUE(Heard("C"));
    EXPECT_TRUE(Shown(kEnter));
    EXPECT_TRUE(Shown("\x1b[2J"));  // the whole screen, not the changes
    EXPECT_TRUE(Shown("Q"));
    EXPECT_TRUE(Raw());
  }

  ASSERT_EQ(kill(job_, SIGTERM), 0);
  EXPECT_TRUE(Heard("X" + std::to_string(kProgramExit)));
  job_ = -1;
}

}  // namespace
}  // namespace varno
