// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/rigctld_client.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/threads.h"

namespace varno {

namespace {

// Far more than any frequency line; a daemon that sends more without a
// line end is not answering "f".
constexpr size_t kLongestReply = 64;
// What is read of unasked bytes before each question: a few lines left
// over from a daemon that answered twice, not a stream.
constexpr size_t kLongestDrain = 4096;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

RigctldClient::RigctldClient(RigctldAddress address, RigctldTiming timing)
    : address_(std::move(address)), timing_(timing) {
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

RigctldClient::~RigctldClient() {
  Stop();
  if (wake_fd_ >= 0) close(wake_fd_);
}

void RigctldClient::Start(Pc& pc) {
  if (thread_.joinable()) return;
  if (wake_fd_ < 0) {  // no thread that could be stopped: none is started
    pc.PostRadioFault(RadioFaultText(address_));
    return;
  }
  uint64_t count = 0;
  while (read(wake_fd_, &count, sizeof count) > 0) {
  }  // a Stop before
  thread_ = StartThread([this, &pc] { Run(pc); });
}

void RigctldClient::AskStop() {
  if (!thread_.joinable()) return;
  const uint64_t one = 1;
  while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void RigctldClient::Stop() {
  if (!thread_.joinable()) return;
  AskStop();
  thread_.join();
}

bool RigctldClient::WaitFor(int fd, short events, int ms) {
  pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {fd, events, 0}};
  const int count = fd >= 0 ? 2 : 1;
  const int64_t deadline = NowMs() + ms;
  for (;;) {
    const int64_t left = deadline - NowMs();
    if (left < 0) return false;
    const int ready = poll(fds, static_cast<nfds_t>(count), static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (fds[0].revents != 0) return false;  // Stop
    return (fds[1].revents & events) != 0 || (fds[1].revents & (POLLERR | POLLHUP)) != 0;
  }
}

bool RigctldClient::Stopping() const {
  pollfd stop = {wake_fd_, POLLIN, 0};
  return poll(&stop, 1, 0) != 0;
}

bool RigctldClient::Pause(int ms) {
  WaitFor(-1, 0, ms);
  return !Stopping();
}

int RigctldClient::Connect() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(address_.host.c_str(), std::to_string(address_.port).c_str(), &hints, &found) != 0)
    return -1;
  int connected = -1;
  for (addrinfo* a = found; a && connected < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    bool ok = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    if (!ok && errno == EINPROGRESS && WaitFor(fd, POLLOUT, timing_.answer_ms)) {
      int error = 0;
      socklen_t length = sizeof error;
      ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (ok) {
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      connected = fd;
    } else {
      close(fd);
    }
  }
  freeaddrinfo(found);
  return connected;
}

bool RigctldClient::Ask(int fd, std::string_view question) {
  return send(fd, question.data(), question.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
         static_cast<ssize_t>(question.size());
}

std::optional<std::string> RigctldClient::ReadLine(int fd, std::string& pending) {
  const int64_t deadline = NowMs() + timing_.answer_ms;
  size_t end = pending.find('\n');
  while (end == std::string::npos) {
    if (pending.size() > kLongestReply) return std::nullopt;
    const int64_t left = deadline - NowMs();
    if (left < 0 || !WaitFor(fd, POLLIN, static_cast<int>(left))) return std::nullopt;
    char buffer[128];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return std::nullopt;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return std::nullopt;
    }
    pending.append(buffer, static_cast<size_t>(n));
    end = pending.find('\n');
  }
  std::string line = pending.substr(0, end);
  pending.erase(0, end + 1);
  return line;
}

bool RigctldClient::Converse(Pc& pc, int fd, std::string& mode_said) {
  bool answered = false;
  for (;;) {
    // Whatever came unasked (a second line of the last answer) is not the
    // answer to the next question. A daemon that streams (a wrong port) is
    // drained no further than kLongestDrain a question, so it cannot keep
    // the thread reading: the line after the question is then taken as the
    // answer, and the stop is seen between reads.
    char junk[256];
    for (size_t drained = 0; drained < kLongestDrain;) {
      if (Stopping()) return answered;
      const ssize_t n = recv(fd, junk, sizeof junk, MSG_DONTWAIT);
      if (n > 0) {
        drained += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      return answered;  // closed, or broken
    }
    // Both questions in one write; their answers come while the thread
    // sleeps out the poll, and are read when it wakes, so a poll costs one
    // wake-up. The first is read at once: the band follows the radio from
    // the start.
    std::string pending;
    if (!Ask(fd, "f\nm\n")) return answered;
    if (answered && !Pause(timing_.poll_ms)) return answered;
    const std::optional<std::string> reply = ReadLine(fd, pending);
    const std::optional<uint64_t> hz = reply ? ParseFrequencyReply(*reply) : std::nullopt;
    if (!hz) return answered;
    answered = true;
    pc.PostRadioFrequency(*hz);
    // The mode, then its passband on a line of its own; a daemon that
    // cannot tell the mode says "RPRT -n" and is not asked to.
    const std::optional<std::string> mode_line = ReadLine(fd, pending);
    if (!mode_line) return answered;
    const std::optional<std::string> mode = ParseModeReply(*mode_line);
    if (mode && !ReadLine(fd, pending)) return answered;
    if (mode && *mode != mode_said) {
      mode_said = *mode;
      if (!IsCwMode(*mode)) pc.PostRadioFault(RadioModeText(*mode));
    }
  }
}

void RigctldClient::Run(Pc& pc) {
  bool named = false;  // the fault line is up for this failure
  // The mode last heard: a radio that comes back in the same mode is not
  // named again.
  std::string mode_said = "CW";
  for (;;) {
    const int fd = Connect();
    const bool answered = fd >= 0 && Converse(pc, fd, mode_said);
    if (fd >= 0) close(fd);
    if (Stopping()) return;
    // Without the radio the logger goes on as without it: the keys set the
    // band, and the QSOs have no frequency.
    pc.PostRadioFrequency(0);
    if (answered) named = false;
    if (!named) {
      pc.PostRadioFault(RadioFaultText(address_));
      named = true;
    }
    if (!Pause(timing_.retry_ms)) return;
  }
}

std::unique_ptr<RigctldClient> StartRigctldClient(const char* variable, Pc& pc) {
  if (!variable || !*variable) return nullptr;
  std::optional<RigctldAddress> address = ParseRigctldAddress(variable);
  if (!address) {
    pc.PostRadioFault("Radio: VARNO_RIGCTLD is not host[:port]");
    return nullptr;
  }
  auto client = std::make_unique<RigctldClient>(std::move(*address));
  client->Start(pc);
  return client;
}

}  // namespace varno
