// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/linux/key_decoder.h"
#include "platform/threads.h"

namespace varno {

namespace {

// Alternate screen; xterm's metaSendsEscape, so Alt-X is Esc x and not the
// ø key.
constexpr char kEnterBytes[] = "\x1b[?1049h\x1b[?1036h";
// Default pen, default cursor shape, cursor shown, main screen back,
// xterm's Alt as it was by default.
constexpr char kLeaveBytes[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l\x1b[?1036l";

// A crash signal handler can reach nothing but statics: the one open
// terminal's descriptors and its settings from before Open. The termios
// copy is written before the descriptors are published and never after.
struct termios g_emergency_termios;
std::atomic<int> g_emergency_input_fd{-1};
std::atomic<int> g_emergency_output_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// SIGWINCH reaches the render thread through the started terminal's
// eventfd; the handler can reach nothing else.
std::atomic<int> g_resize_fd{-1};
struct sigaction g_saved_winch;

void OnResize(int) {
  const int saved_errno = errno;
  const int fd = g_resize_fd.load();
  if (fd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
  }
  errno = saved_errno;
}

// 0 rows and columns when the size cannot be known (then we draw anyway).
void QuerySize(int fd, int& rows, int& columns) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) size = {};
  rows = size.ws_row;
  columns = size.ws_col;
}

}  // namespace

OpenResult<LinuxTerminal> LinuxTerminal::OpenControllingTerminal() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {nullptr, std::string("cannot open the terminal /dev/tty: ") + std::strerror(errno)};
  const char* term = std::getenv("TERM");
  auto terminal = std::make_unique<LinuxTerminal>(fd, fd, term ? term : "");
  terminal->owned_fd_ = fd;
  return {std::move(terminal), {}};
}

LinuxTerminal::LinuxTerminal(int input_fd, int output_fd, std::string term)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      term_(std::move(term)),
      show_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

LinuxTerminal::~LinuxTerminal() {
  Close();
  if (owned_fd_ >= 0) close(owned_fd_);
  if (show_fd_ >= 0) close(show_fd_);
}

void LinuxTerminal::UseGlyphs(const std::array<Utf8Glyph, 256>& glyphs) {
  std::lock_guard lock(mutex_);
  renderer_.UseGlyphs(glyphs);
}

std::string LinuxTerminal::Open() {
  if (open_) return {};
  auto saved = std::make_unique<struct termios>();
  if (tcgetattr(input_fd_, saved.get()) != 0)
    return std::string("the input is not a terminal: ") + std::strerror(errno);
  // Every byte as typed: no echo, no line editing, no signals from Ctrl-C
  // or Ctrl-Z (they are keys here), no flow control, no output processing.
  struct termios raw = *saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(input_fd_, TCSANOW, &raw) != 0)
    return std::string("cannot set the terminal to raw mode: ") + std::strerror(errno);
  // Writes never wait: a terminal that stops reading must not hold the
  // main flow, the keyer's way out or a crash's restore.
  saved_output_flags_ = fcntl(output_fd_, F_GETFL);
  if (saved_output_flags_ >= 0) fcntl(output_fd_, F_SETFL, saved_output_flags_ | O_NONBLOCK);
  g_emergency_termios = *saved;
  g_emergency_input_fd.store(input_fd_);
  g_emergency_output_fd.store(output_fd_);
  saved_termios_ = std::move(saved);
  raw_termios_ = std::make_unique<struct termios>(raw);

  std::lock_guard lock(mutex_);
  open_ = true;
  suspended_ = false;
  renderer_.Invalidate();
  notice_shown_ = false;
  queued_.clear();
  dropped_ = gone_ = false;
  WriteLocked(kEnterBytes);
  return {};
}

void LinuxTerminal::Start(Pc& pc) {
  if (input_thread_.joinable() || !open_ || show_fd_ < 0) return;
  if (pipe2(wake_pipe_, O_CLOEXEC) != 0) return;
  {
    std::lock_guard lock(mutex_);
    pc_ = &pc;
  }
  int expected = -1;
  if (g_resize_fd.compare_exchange_strong(expected, show_fd_)) {
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &g_saved_winch);
    resize_handler_ = true;
  }
  input_thread_ = StartThread([this] { InputLoop(); });
  render_thread_ = StartThread([this] { RenderLoop(); });
}

void LinuxTerminal::AskStop() {
  if (!input_thread_.joinable()) return;
  const char byte = 0;
  while (write(wake_pipe_[1], &byte, 1) < 0 && errno == EINTR) {
  }
}

void LinuxTerminal::Stop() {
  if (!input_thread_.joinable()) return;
  AskStop();
  input_thread_.join();
  render_thread_.join();
  close(wake_pipe_[0]);
  close(wake_pipe_[1]);
  wake_pipe_[0] = wake_pipe_[1] = -1;
  if (resize_handler_) {
    sigaction(SIGWINCH, &g_saved_winch, nullptr);
    g_resize_fd.store(-1);
    resize_handler_ = false;
  }
  std::lock_guard lock(mutex_);  // a Resume may be reading it
  pc_ = nullptr;
}

void LinuxTerminal::Suspend() {
  std::lock_guard lock(mutex_);
  if (!open_ || suspended_) return;
  suspended_ = true;
  WriteRestoreLocked(kLeaveBytes);
  // At once: a drain would wait for a terminal that may never read.
  tcsetattr(input_fd_, TCSANOW, saved_termios_.get());
}

void LinuxTerminal::Resume() {
  std::lock_guard lock(mutex_);
  if (!open_) return;
  // In the background the shell has the terminal; the SIGCONT of the fg
  // that brings the program forward calls this again.
  const pid_t foreground = tcgetpgrp(input_fd_);
  if (foreground > 0 && foreground != getpgrp()) {
    suspended_ = true;
    return;
  }
  // The shell put its own modes back while the program was stopped, and
  // after a SIGSTOP nothing was given back: take it all again.
  tcsetattr(input_fd_, TCSANOW, raw_termios_.get());
  queued_.clear();
  dropped_ = false;
  WriteLocked(kEnterBytes);
  suspended_ = false;
  renderer_.Invalidate();
  notice_shown_ = false;
  shown_rows_ = shown_columns_ = 0;
  if (pc_) ShowLocked(pc_->Snapshot());
}

void LinuxTerminal::Close() {
  Stop();
  std::lock_guard lock(mutex_);
  if (!open_) return;
  open_ = false;
  // Suspended, the terminal is already as it was; the bytes again do no
  // harm.
  WriteRestoreLocked(kLeaveBytes);
  g_emergency_output_fd.store(-1);
  g_emergency_input_fd.store(-1);
  tcsetattr(input_fd_, TCSANOW, saved_termios_.get());
  if (saved_output_flags_ >= 0) fcntl(output_fd_, F_SETFL, saved_output_flags_);
}

void LinuxTerminal::EmergencyRestore() {
  const int output_fd = g_emergency_output_fd.exchange(-1);
  const int input_fd = g_emergency_input_fd.load();
  if (output_fd < 0) return;
  // Bytes of a frame cut short may come before these: their Esc starts a
  // new sequence, so the terminal reads ours whole. The descriptor does
  // not block: a terminal that takes nothing gets nothing, and the
  // settings go back all the same.
  size_t done = 0;
  while (done < sizeof kLeaveBytes - 1) {
    const ssize_t n = write(output_fd, kLeaveBytes + done, sizeof kLeaveBytes - 1 - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (input_fd >= 0) tcsetattr(input_fd, TCSANOW, &g_emergency_termios);
}

void LinuxTerminal::Flush(const ScreenFrame& frame) {
  std::lock_guard lock(mutex_);
  ShowLocked(pc_ ? pc_->Snapshot() : frame);
}

void LinuxTerminal::ScreenChanged() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(show_fd_, &one, sizeof one);
}

void LinuxTerminal::ScreenChangedByTick() {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !pc_) {
    if (lock.owns_lock()) lock.unlock();
    ScreenChanged();
    return;
  }
  // Taken under the lock, as the render thread takes it: never older than
  // a frame a Flush rendered before.
  ShowLocked(pc_->TakeScreenChanges());
}

void LinuxTerminal::ShowLocked(const ScreenFrame& frame) {
  // While the queue is dropped nothing is rendered: the redraw comes whole.
  if (!open_ || suspended_ || dropped_) return;
  int rows, columns;
  QuerySize(output_fd_, rows, columns);
  const bool size_changed = rows != shown_rows_ || columns != shown_columns_;
  shown_rows_ = rows;
  shown_columns_ = columns;
  const bool known = rows > 0 && columns > 0;
  if (known && (rows < ScreenFrame::kRows || columns < ScreenFrame::kColumns)) {
    if (notice_shown_ && !size_changed) return;
    std::string notice = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    notice += "varno needs a terminal of at least 80x25; this one is " + std::to_string(columns) + "x" +
              std::to_string(rows) + ". Please enlarge the window.";
    WriteLocked(notice);
    notice_shown_ = true;
    renderer_.Invalidate();
    return;
  }
  // A resized terminal may have moved or dropped what it showed.
  if (notice_shown_ || size_changed) renderer_.Invalidate();
  notice_shown_ = false;
  WriteLocked(renderer_.Render(frame));
}

void LinuxTerminal::WriteLocked(std::string_view bytes) {
  if (gone_ || bytes.empty()) return;
  if (dropped_) return;  // the redraw once the terminal reads again covers these
  if (queued_.size() + bytes.size() > kMaxQueued) {
    // The terminal stopped reading: what it missed is drawn whole later.
    queued_.clear();
    dropped_ = true;
    renderer_.Invalidate();
    ScreenChanged();  // the render thread watches for the terminal reading again
    return;
  }
  const bool was_empty = queued_.empty();
  queued_.append(bytes);
  DrainLocked();
  if (was_empty && !queued_.empty()) ScreenChanged();
}

void LinuxTerminal::DrainLocked() {
  while (!queued_.empty()) {
    const ssize_t n = write(output_fd_, queued_.data(), queued_.size());
    if (n > 0) {
      queued_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;  // the render thread goes on when the terminal takes more
    } else {
      // The terminal is gone; the input side reports the hang-up.
      queued_.clear();
      gone_ = true;
      return;
    }
  }
}

void LinuxTerminal::WriteRestoreLocked(std::string_view bytes) {
  // Frames still queued are out of date: the terminal is given back.
  queued_.clear();
  dropped_ = false;
  renderer_.Invalidate();
  if (gone_) return;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRestoreWaitMs);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(output_fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    struct pollfd out = {output_fd_, POLLOUT, 0};
    poll(&out, 1, static_cast<int>(left));
  }
}

void LinuxTerminal::InputLoop() {
  using Clock = std::chrono::steady_clock;
  KeyDecoder decoder(term_);
  Clock::time_point deadline{};
  char buffer[256];
  for (;;) {
    int timeout = -1;
    if (decoder.PendingTimeoutMs() >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    struct pollfd fds[2] = {{input_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (ready == 0) {
      for (KeyCode key : decoder.EscapeTimerExpired()) pc_->PushKey(key);
      continue;
    }
    const ssize_t n = read(input_fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      // The terminal hung up (its window closed, the tmux pane killed).
      pc_->RequestHangup();
      return;
    }
    for (KeyCode key : decoder.Push(std::string_view(buffer, static_cast<size_t>(n)))) pc_->PushKey(key);
    if (decoder.PendingTimeoutMs() >= 0)
      deadline = Clock::now() + std::chrono::milliseconds(decoder.PendingTimeoutMs());
  }
}

void LinuxTerminal::RenderLoop() {
  for (;;) {
    bool waiting_to_write = false;
    {
      std::lock_guard lock(mutex_);
      waiting_to_write = !gone_ && (!queued_.empty() || dropped_);
    }
    struct pollfd fds[3] = {{wake_pipe_[0], POLLIN, 0},
                            {show_fd_, POLLIN, 0},
                            {output_fd_, static_cast<short>(waiting_to_write ? POLLOUT : 0), 0}};
    if (poll(fds, waiting_to_write ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    std::lock_guard lock(mutex_);
    if (waiting_to_write && fds[2].revents != 0) {
      if ((fds[2].revents & POLLOUT) == 0) {
        queued_.clear();  // hung up: the input side reports it
        gone_ = true;
      } else if (dropped_) {
        // The terminal reads again: the whole screen anew.
        dropped_ = false;
        renderer_.Invalidate();
        notice_shown_ = false;
        ShowLocked(pc_->Snapshot());
      } else {
        DrainLocked();
      }
    }
    if (fds[1].revents != 0) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t n = read(show_fd_, &count, sizeof count);
      // Taken under the lock, so it is never older than a frame that a
      // Flush rendered before.
      ShowLocked(pc_->TakeScreenChanges());
    }
  }
}

}  // namespace varno
