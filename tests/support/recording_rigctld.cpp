// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_rigctld.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace varno::testing {

namespace {

// Runs a small line-based TCP server on one background thread. The constructor binds the socket
// and starts Serve, which accepts a client and hands it to Converse; Converse cuts the bytes into
// lines, records each with its time and connection number, and sends back what Answer picks. Test
// threads change the replies and read the record under mutex_, and changed_ wakes those waiting
// for new lines or connections.
int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

bool IsKeying(const std::string& text) {
  return text.starts_with("b ") || text == "\\stop_morse" || text.starts_with("L KEYSPD");
}

}  // namespace

RecordingRigctld::RecordingRigctld() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // a free port
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 4) != 0)
    throw std::runtime_error("no loopback port for the rigctld stand-in");
  socklen_t length = sizeof address;
  // Bind was given port 0, so the number the kernel picked has to be read back before port() or
  // Address() can name it.
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  wake_fd_ = eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { Serve(); });
}

RecordingRigctld::~RecordingRigctld() {
  const uint64_t one = 1;
  // Nothing reads the eventfd, so it stays readable: one write ends Converse's poll and then
  // Serve's. The descriptors are closed only after the join, as the thread polls them until then.
  [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
  thread_.join();
  close(listen_fd_);
  close(wake_fd_);
}

void RecordingRigctld::SetMode(std::string mode) {
  std::lock_guard lock(mutex_);
  mode_ = std::move(mode);
}

void RecordingRigctld::SetMorseReply(int code) {
  std::lock_guard lock(mutex_);
  morse_reply_ = code;
}

void RecordingRigctld::SetStopReply(int code) {
  std::lock_guard lock(mutex_);
  stop_reply_ = code;
}

void RecordingRigctld::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void RecordingRigctld::HangUp() {
  std::lock_guard lock(mutex_);
  // Set under the same lock in which Serve tests it and publishes serving_fd_, so a connection
  // accepted meanwhile is either refused there or shut down here. Closing the descriptor stays
  // with Serve.
  hung_up_ = true;
  // Wakes the conversation's poll with a hang-up of its own.
  if (serving_fd_ >= 0) shutdown(serving_fd_, SHUT_RDWR);
}

std::vector<RecordingRigctld::Line> RecordingRigctld::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> RecordingRigctld::Keying() const {
  std::vector<std::string> keying;
  for (const Line& line : Lines())
    if (IsKeying(line.text)) keying.push_back(line.text);
  return keying;
}

int RecordingRigctld::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool RecordingRigctld::WaitFor(const std::function<bool(const std::vector<Line>&)>& condition) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return condition(lines_); });
}

bool RecordingRigctld::WaitForLines(size_t n) const {
  return WaitFor([n](const std::vector<Line>& lines) { return lines.size() >= n; });
}

void RecordingRigctld::Serve() {
  for (;;) {
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents != 0) return;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int connection = 0;
    bool refused = false;
    {
      std::lock_guard lock(mutex_);
      // A refused connection is counted too, though it is closed without being read.
      connection = ++connections_;
      refused = hung_up_;
      if (!refused) serving_fd_ = fd;
    }
    changed_.notify_all();
    if (!refused) Converse(fd, connection);
    {
      std::lock_guard lock(mutex_);
      // Cleared before the close, so that HangUp can't shut down an unrelated descriptor that has
      // been given the same number.
      serving_fd_ = -1;
    }
    close(fd);
  }
}

void RecordingRigctld::Converse(int fd, int connection) {
  std::string pending;
  for (;;) {
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents != 0) return;
    char buffer[512];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    // Taken once per recv: lines arriving together share one time, and a line split over two reads
    // gets the time of the read that completed it.
    const int64_t ns = MonotonicNs();
    pending.append(buffer, static_cast<size_t>(n));
    // An unfinished tail stays in pending: "b CQ \nL KEY" records "b CQ ", and a later "SPD 25\n"
    // completes "L KEYSPD 25".
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string text = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::string answer;
      {
        std::lock_guard lock(mutex_);
        if (hung_up_) return;
        lines_.push_back({text, ns, connection});
        answer = silent_ ? "" : Answer(text);
      }
      changed_.notify_all();
      // Sent after the lock is released, so a client slow to read doesn't block the test's calls.
      if (!answer.empty()) send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
  }
}

// The mutex held.
std::string RecordingRigctld::Answer(const std::string& line) {
  const auto report = [](int code) { return "RPRT " + std::to_string(code) + "\n"; };
  if (line == "m") return mode_.empty() ? report(-11) : mode_ + "\n500\n";
  if (line.starts_with("b ")) return report(morse_reply_);
  if (line == "\\stop_morse") return report(stop_reply_);
  if (line.starts_with("L KEYSPD ")) return report(0);
  return report(-1);  // a command this stand-in does not know
}

}  // namespace varno::testing
