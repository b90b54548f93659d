#include "platform/linux/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace varno {

namespace {

constexpr std::array<int, 4> kHangupSignals = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kMaxActions = 8;
constexpr size_t kAltStackBytes = 64 * 1024;

// A signal handler can reach nothing else: this state is the process's,
// shared by the handlers and the one SignalHandling object.
std::atomic<int> g_hangup_pipe{-1};  // write end, -1 while nobody listens
std::array<std::atomic<void (*)()>, kMaxActions> g_actions{};
std::atomic<size_t> g_action_count{0};
std::atomic_flag g_crashing = ATOMIC_FLAG_INIT;

struct SavedActions {
  std::array<struct sigaction, kHangupSignals.size()> hangup;
  std::array<struct sigaction, kCrashSignals.size()> crash;
  struct sigaction pipe;
  stack_t alt_stack;
};
SavedActions g_saved;

void OnHangup(int sig) {
  const int saved_errno = errno;
  const int fd = g_hangup_pipe.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

void OnCrash(int sig) {
  // A second fault inside an action, or in another thread meanwhile, goes
  // straight to the default action.
  if (!g_crashing.test_and_set()) {
    const size_t count = g_action_count.load();
    for (size_t i = 0; i < count && i < kMaxActions; ++i)
      if (void (*action)() = g_actions[i].load()) action();
  }
  // SA_RESETHAND has put the default action back: the signal, pending
  // until this handler returns (or the fault repeating), ends the process
  // with its usual status and core dump.
  raise(sig);
}

void Install(int sig, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, old);
}

// Runs `body` on a new thread that takes none of the asynchronous signals.
template <typename Body>
std::thread ThreadWithoutSignals(Body body) {
  sigset_t all, old;
  sigfillset(&all);
  for (int sig : kCrashSignals) sigdelset(&all, sig);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return thread;
}

}  // namespace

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

SignalHandling::SignalHandling(Pc& pc) : pc_(pc) {
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) == 0) {
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    // The handler must never block, whatever the watcher is doing.
    fcntl(write_fd_, F_SETFL, fcntl(write_fd_, F_GETFL) | O_NONBLOCK);
    g_hangup_pipe.store(write_fd_);
    watcher_ = ThreadWithoutSignals([this] { Watch(); });
  }

  alt_stack_ = std::malloc(kAltStackBytes);
  if (alt_stack_) {
    stack_t stack{};
    stack.ss_sp = alt_stack_;
    stack.ss_size = kAltStackBytes;
    sigaltstack(&stack, &g_saved.alt_stack);
  }

  for (size_t i = 0; i < kHangupSignals.size(); ++i)
    Install(kHangupSignals[i], OnHangup, SA_RESTART, &g_saved.hangup[i]);
  for (size_t i = 0; i < kCrashSignals.size(); ++i)
    Install(kCrashSignals[i], OnCrash, SA_RESETHAND | SA_ONSTACK, &g_saved.crash[i]);
  Install(SIGPIPE, SIG_IGN, 0, &g_saved.pipe);
}

SignalHandling::~SignalHandling() {
  for (size_t i = 0; i < kHangupSignals.size(); ++i)
    sigaction(kHangupSignals[i], &g_saved.hangup[i], nullptr);
  for (size_t i = 0; i < kCrashSignals.size(); ++i) sigaction(kCrashSignals[i], &g_saved.crash[i], nullptr);
  sigaction(SIGPIPE, &g_saved.pipe, nullptr);

  if (alt_stack_) {
    sigaltstack(&g_saved.alt_stack, nullptr);  // none, or a sanitizer's
    std::free(alt_stack_);
  }

  // The watcher reads end-of-file and returns.
  g_hangup_pipe.store(-1);
  if (write_fd_ >= 0) close(write_fd_);
  if (watcher_.joinable()) watcher_.join();
  if (read_fd_ >= 0) close(read_fd_);
}

void SignalHandling::Watch() {
  bool asked = false;
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = read(read_fd_, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // The first hang-up starts the shutdown; more signals while it runs
    // must not start it again.
    if (!asked) {
      asked = true;
      pc_.RequestHangup();
    }
  }
}

}  // namespace varno
