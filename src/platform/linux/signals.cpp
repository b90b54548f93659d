// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "platform/threads.h"

namespace varno {

namespace {

enum class Answer { kShutdown, kEmergency, kIgnore, kJobControl };

struct Rule {
  int signal;
  Answer answer;
  // Only where the disposition is still the default: one that is ignored
  // by whoever started the program, or handled already (a profiler's
  // SIGPROF), stays as it was.
  bool only_if_default;
};

// Why each answer (see signals.h). The orderly shutdown needs the main
// flow to reach its next wait, which a program that is itself broken may
// never do; those signals get the emergency actions, which need nothing.
// SIGXCPU is among them: only a runaway loop uses up a CPU limit, and
// the kernel ends the process soon after (SIGKILL at the hard limit), so
// the terminal is put back at once. SIGUSR1, SIGALRM and the like come
// from outside (the program uses no timers or user signals), and the
// program is sound when they come, so it ends as for SIGTERM: the files
// written, the exit code its own.
constexpr Rule kRules[] = {
    {SIGHUP, Answer::kShutdown, false},
    {SIGTERM, Answer::kShutdown, false},
    {SIGINT, Answer::kShutdown, false},
    {SIGQUIT, Answer::kShutdown, false},
    {SIGUSR1, Answer::kShutdown, true},
    {SIGUSR2, Answer::kShutdown, true},
    {SIGALRM, Answer::kShutdown, true},
    {SIGVTALRM, Answer::kShutdown, true},
    {SIGPROF, Answer::kShutdown, true},
    {SIGIO, Answer::kShutdown, true},      // also SIGPOLL; no descriptor here is set to send it
    {SIGPWR, Answer::kShutdown, true},     // a UPS daemon's "power is failing": save the log
    {SIGSTKFLT, Answer::kShutdown, true},  // never raised by the kernel, only sent
    {SIGSEGV, Answer::kEmergency, false},
    {SIGBUS, Answer::kEmergency, false},
    {SIGFPE, Answer::kEmergency, false},
    {SIGILL, Answer::kEmergency, false},
    {SIGABRT, Answer::kEmergency, false},
    {SIGSYS, Answer::kEmergency, true},
    {SIGTRAP, Answer::kEmergency, true},
    {SIGXCPU, Answer::kEmergency, true},
    {SIGPIPE, Answer::kIgnore, false},
    {SIGXFSZ, Answer::kIgnore, false},
    // Ignored by whoever started the program (a shell without job control),
    // a SIGTSTP stays ignored.
    {SIGTSTP, Answer::kJobControl, true},
    {SIGCONT, Answer::kJobControl, false},
};

// The signals every thread leaves unblocked are the ones answered with the
// emergency actions: a crash on any thread drops the key.
constexpr bool EmergencyRulesAreTheCrashSignals() {
  size_t emergencies = 0;
  for (const Rule& rule : kRules) {
    if (rule.answer != Answer::kEmergency) continue;
    ++emergencies;
    bool left_unblocked = false;
    for (int sig : kCrashSignals) left_unblocked = left_unblocked || sig == rule.signal;
    if (!left_unblocked) return false;
  }
  return emergencies == std::size(kCrashSignals);
}
static_assert(EmergencyRulesAreTheCrashSignals());

constexpr size_t kMaxActions = 8;

// A signal handler can reach nothing else: this state is the process's,
// shared by the handlers and the one SignalHandling object.
std::atomic<int> g_hangup_pipe{-1};  // write end, -1 while nobody listens
std::array<std::atomic<void (*)()>, kMaxActions> g_actions{};
std::atomic<size_t> g_action_count{0};
std::atomic_flag g_crashing = ATOMIC_FLAG_INIT;

// The watcher does the work of both: a handler only tells it the signal.
void TellWatcher(int sig) {
  const int saved_errno = errno;
  const int fd = g_hangup_pipe.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

void OnShutdownSignal(int sig) { TellWatcher(sig); }
void OnJobControlSignal(int sig) { TellWatcher(sig); }

void RunEmergencyActions() {
  // A second fault inside an action, or in another thread meanwhile, goes
  // straight to the default action.
  if (g_crashing.test_and_set()) return;
  const size_t count = g_action_count.load();
  for (size_t i = 0; i < count && i < kMaxActions; ++i)
    if (void (*action)() = g_actions[i].load()) action();
}

int64_t MonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// A stop asked for by kill is done when SIGCONT has come; a stop the
// kernel drops (no shell is left in the session to continue the process)
// is given up after this.
constexpr int kStopWaitMs = 1000;

void OnEmergencySignal(int sig) {
  RunEmergencyActions();
  // SA_RESETHAND has put the default action back: the signal, pending
  // until this handler returns (or the fault repeating), ends the process
  // with its usual status and core dump.
  raise(sig);
}

}  // namespace

struct SignalHandling::Saved {
  struct Entry {
    int signal;
    struct sigaction action;
  };
  std::vector<Entry> actions;
};

bool SignalHandling::AddEmergencyAction(void (*action)()) {
  // Slots are claimed one at a time; the handler reads only slots below
  // the count, and a slot is filled before the count covers it.
  static std::atomic<size_t> claimed{0};
  const size_t slot = claimed.fetch_add(1);
  if (slot >= kMaxActions) return false;
  g_actions[slot].store(action);
  size_t expected = slot;
  while (!g_action_count.compare_exchange_weak(expected, slot + 1)) expected = slot;
  return true;
}

SignalHandling::SignalHandling(Pc& pc) : pc_(pc), saved_(std::make_unique<Saved>()) {
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) == 0) {
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    // The handler must never block, whatever the watcher is doing.
    fcntl(write_fd_, F_SETFL, fcntl(write_fd_, F_GETFL) | O_NONBLOCK);
    g_hangup_pipe.store(write_fd_);
    watcher_ = StartThread([this] { Watch(); });
  }

  std::vector<Rule> rules(std::begin(kRules), std::end(kRules));
  // The real-time signals the C library leaves to programs; it keeps the
  // ones below SIGRTMIN for its threads.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) rules.push_back({sig, Answer::kShutdown, true});

  for (const Rule& rule : rules) {
    struct sigaction old {};
    if (sigaction(rule.signal, nullptr, &old) != 0) continue;
    if (rule.only_if_default && ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)) continue;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    switch (rule.answer) {
      case Answer::kShutdown:
        action.sa_handler = OnShutdownSignal;
        action.sa_flags = SA_RESTART;
        break;
      case Answer::kEmergency:
        action.sa_handler = OnEmergencySignal;
        action.sa_flags = SA_RESETHAND | SA_ONSTACK;
        break;
      case Answer::kIgnore:
        action.sa_handler = SIG_IGN;
        break;
      case Answer::kJobControl:
        action.sa_handler = OnJobControlSignal;
        action.sa_flags = SA_RESTART;
        break;
    }
    if (sigaction(rule.signal, &action, nullptr) == 0) saved_->actions.push_back({rule.signal, old});
  }
}

SignalHandling::~SignalHandling() {
  for (const Saved::Entry& entry : saved_->actions) {
    // After the run, what is left of the teardown ends with the run's
    // code whatever comes.
    struct sigaction now {};
    if (ended_.load() && sigaction(entry.signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN &&
        (now.sa_flags & SA_SIGINFO) == 0)
      continue;
    sigaction(entry.signal, &entry.action, nullptr);
  }

  AskStop();
  if (watcher_.joinable()) watcher_.join();
  if (read_fd_ >= 0) close(read_fd_);
}

void SignalHandling::SetJobControl(std::function<void()> stop, std::function<void()> resume) {
  std::lock_guard lock(job_mutex_);
  stop_action_ = std::move(stop);
  resume_action_ = std::move(resume);
}

void SignalHandling::SetShutdownAction(std::function<void()> action) {
  std::lock_guard lock(job_mutex_);
  shutdown_action_ = std::move(action);
}

void SignalHandling::AskStop() {
  // The watcher reads end-of-file and returns.
  g_hangup_pipe.store(-1);
  if (write_fd_ >= 0) close(write_fd_);
  write_fd_ = -1;
}

void SignalHandling::RunEnded() {
  ended_.store(true);
  for (const Saved::Entry& entry : saved_->actions) {
    struct sigaction now {};
    if (sigaction(entry.signal, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) != 0 ||
        now.sa_handler != OnShutdownSignal)
      continue;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(entry.signal, &ignore, nullptr);
  }
}

void SignalHandling::Watch() {
  bool asked = false;
  int64_t give_up_ms = -1;  // when the grace of a shutdown signal runs out; -1: none runs
  for (;;) {
    int timeout = -1;
    if (give_up_ms >= 0 && !ended_.load()) {
      const int64_t left = give_up_ms - MonotonicMs();
      if (left <= 0) EndHung();
      timeout = static_cast<int>(left);
    }
    struct pollfd fd = {read_fd_, POLLIN, 0};
    const int ready = poll(&fd, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return;
    if (ready == 0) continue;  // the grace is looked at above
    unsigned char byte = 0;
    const ssize_t n = read(read_fd_, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    Handle(byte, asked, give_up_ms);
  }
}

void SignalHandling::Handle(int sig, bool& asked, int64_t& give_up_ms) {
  if (sig == SIGTSTP) {
    StopForJobControl(asked, give_up_ms);
  } else if (sig == SIGCONT) {
    Resume();
  } else if (!asked) {
    // The first signal starts the shutdown; more signals while it runs
    // must not start it again.
    asked = true;
    give_up_ms = MonotonicMs() + kShutdownGraceMs;
    std::function<void()> shutdown_action;
    {
      std::lock_guard lock(job_mutex_);
      shutdown_action = shutdown_action_;
    }
    if (shutdown_action && !ended_.load()) shutdown_action();
    pc_.RequestHangup();
  }
}

void SignalHandling::StopForJobControl(bool& asked, int64_t& give_up_ms) {
  std::function<void()> stop_action;
  {
    // Run without the lock: the action may take locks of its own and keep
    // them until the resume action.
    std::lock_guard lock(job_mutex_);
    stop_action = stop_action_;
  }
  if (stop_action) stop_action();
  // The stop itself is the default action's, so the shell sees the job
  // stopped by SIGTSTP as with any program.
  struct sigaction stop {
  }, ours{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  kill(getpid(), SIGTSTP);
  const int64_t give_up = MonotonicMs() + kStopWaitMs;
  for (;;) {
    const int64_t left = give_up - MonotonicMs();
    struct pollfd fd = {read_fd_, POLLIN, 0};
    const int ready = poll(&fd, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    unsigned char byte = 0;
    const ssize_t n = read(read_fd_, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == SIGCONT) break;
    if (byte != SIGTSTP) Handle(byte, asked, give_up_ms);
  }
  sigaction(SIGTSTP, &ours, nullptr);
  Resume();
}

void SignalHandling::Resume() {
  std::function<void()> resume_action;
  {
    std::lock_guard lock(job_mutex_);
    resume_action = resume_action_;
  }
  if (resume_action) resume_action();
}

void SignalHandling::EndHung() {
  RunEmergencyActions();
  // The main flow never holds this lock across a file call.
  const std::string qsos = pc_.NotOnDisk();
  const std::string line = "varno: ended " + std::to_string(kShutdownGraceMs / 1000) +
                           " s after the signal, a file call did not return; " +
                           (qsos.empty() ? "every logged QSO is on disk" : qsos + " may not be on disk") +
                           "\n";
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  _exit(kHungExit);
}

}  // namespace varno
