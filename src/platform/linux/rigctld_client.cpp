// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/rigctld_client.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/rigctld_socket.h"
#include "platform/threads.h"

namespace varno {

namespace {

// Far more than any frequency line; a daemon that sends more without a
// line end is not answering "f".
constexpr size_t kLongestReply = 64;
// What is read of unasked bytes before each question: a few lines left
// over from a daemon that answered twice, not a stream.
constexpr size_t kLongestDrain = 4096;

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

bool RigctldClient::Stopping() const {
  pollfd stop = {wake_fd_, POLLIN, 0};
  return poll(&stop, 1, 0) != 0;
}

bool RigctldClient::Pause(int ms) {
  WaitReadyBy(-1, 0, RigctldNowNs() + int64_t{ms} * 1'000'000, wake_fd_);
  return !Stopping();
}

int RigctldClient::Connect() {
  // The name is waited for however long the resolver takes: the thread is
  // the poller's own, and Stop waits for it.
  return ConnectRigctld(address_, {-1, timing_.answer_ms}, wake_fd_).fd;
}

bool RigctldClient::Ask(int fd, std::string_view question) {
  return send(fd, question.data(), question.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
         static_cast<ssize_t>(question.size());
}

std::optional<std::string> RigctldClient::ReadLine(int fd, std::string& pending) {
  // A CR is left on the line: the answers' own readers take one off.
  return ReadLineBy(fd, pending, RigctldNowNs() + int64_t{timing_.answer_ms} * 1'000'000,
                    {kLongestReply, false}, wake_fd_);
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
