// SPDX-License-Identifier: GPL-3.0-or-later
// What the daemon's address and answers read as, and the socket that
// carries them: shared by the frequency poller and the radio's keyer, and
// free of the Pc, so the keyer's probe program links without it.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/rigctld_client.h"
#include "platform/linux/rigctld_socket.h"
#include "platform/threads.h"

namespace varno {

namespace {

// Five digits at most keep the sum below 100000, so it cannot overflow before the range check
// refuses 0 and 65536. Signs and blanks fail the digit test; leading zeros pass, so "04532" is
// 4532.
std::optional<uint16_t> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<uint32_t>(c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

}  // namespace

std::string RigctldAddress::Text() const {
  const std::string port_text = std::to_string(port);
  // The brackets let ParseRigctldAddress read the text back: "::1" with port 4532 becomes
  // "[::1]:4532". Without them the extra colons would make the whole text a host.
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port_text;
  return host + ":" + port_text;
}

std::optional<RigctldAddress> ParseRigctldAddress(std::string_view text) {
  RigctldAddress address;
  std::string_view port_text;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // In "[::1]:4532" close is 4, so the three characters after the bracket are the host. "[]"
    // gives an empty host, which is refused further down.
    address.host = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port_text = rest.substr(1);
      if (port_text.empty()) return std::nullopt;
    }
  } else if (std::count(text.begin(), text.end(), ':') == 1) {
    const size_t colon = text.find(':');
    address.host = std::string(text.substr(0, colon));
    port_text = text.substr(colon + 1);
    // A colon with nothing behind it has to be refused here, because an empty port_text later
    // means that no port was written.
    if (port_text.empty()) return std::nullopt;
  } else {
    address.host = std::string(text);  // a name, or a bare IPv6 address
  }
  if (address.host.empty()) return std::nullopt;
  // Without a written port, address.port keeps its default, kRigctldPort.
  if (!port_text.empty()) {
    const std::optional<uint16_t> port = ParsePort(port_text);
    if (!port) return std::nullopt;
    address.port = *port;
  }
  return address;
}

std::optional<uint64_t> ParseFrequencyReply(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Hertz, perhaps with decimals: a whole number of them is enough here.
  const size_t point = line.find('.');
  // With no point in the line, find gives npos and substr takes all of it.
  const std::string_view whole = line.substr(0, point);
  const std::string_view decimals =
      point == std::string_view::npos ? std::string_view() : line.substr(point + 1);
  // Up to 100 THz, far above any radio, and never an overflow.
  if (whole.empty() || whole.size() > 14) return std::nullopt;
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  // This also refuses a sign, a blank and the letters of an error reply. Decimals are checked but
  // then cut off, not rounded: "14074000.9" gives 14074000.
  if (!std::all_of(whole.begin(), whole.end(), is_digit)) return std::nullopt;
  if (!std::all_of(decimals.begin(), decimals.end(), is_digit)) return std::nullopt;
  uint64_t hz = 0;
  for (char c : whole) hz = hz * 10 + static_cast<uint64_t>(c - '0');
  return hz;
}

std::optional<std::string> ParseModeReply(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // An error reply such as "RPRT -1" passes this test, as it begins with a capital; its blank and
  // minus sign fail is_name below. A line that begins with a digit, such as a passband width, ends
  // here.
  if (line.empty() || line.size() > 16 || line.front() < 'A' || line.front() > 'Z') return std::nullopt;
  const auto is_name = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (!std::all_of(line.begin(), line.end(), is_name)) return std::nullopt;
  return std::string(line);
}

bool IsCwMode(std::string_view mode) { return mode == "CW" || mode == "CWR"; }

std::string RadioModeText(std::string_view mode) { return "Radio: in " + std::string(mode) + ", not in CW"; }

std::string RadioFaultText(const RigctldAddress& address) {
  return "Radio: no answer from rigctld at " + address.Text();
}

namespace {

constexpr int64_t kMsNs = 1'000'000;

struct Found {
  sockaddr_storage address;
  socklen_t length;
  int family;
};

// Appends what it finds to into, and leaves into as it was when the lookup fails. It blocks for as
// long as getaddrinfo does, so Resolve decides which thread calls it.
void LookUp(const std::string& host, const std::string& port, int flags, std::vector<Found>& into) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo could list the same address once for each type, and each
  // would be tried in turn.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | flags;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0) return;
  for (addrinfo* a = list; a; a = a->ai_next) {
    Found found{};
    // The address is copied because freeaddrinfo takes the whole list away below.
    std::memcpy(&found.address, a->ai_addr, std::min<size_t>(a->ai_addrlen, sizeof found.address));
    found.length = a->ai_addrlen;
    found.family = a->ai_family;
    into.push_back(found);
  }
  freeaddrinfo(list);
}

// The addresses of address, found within ms (below 0: however long).
bool Resolve(const RigctldAddress& address, int ms, std::vector<Found>& found) {
  const std::string port = std::to_string(address.port);
  // AI_NUMERICHOST asks no name server, so an IP address is settled here at once and costs no
  // thread.
  LookUp(address.host, port, AI_NUMERICHOST, found);
  if (!found.empty()) return true;
  if (ms < 0) {
    LookUp(address.host, port, 0, found);
    return !found.empty();
  }
  // Held by a shared_ptr in both the caller and the detached thread: the caller may give up at its
  // time limit while getaddrinfo still runs, and the thread then writes its result here. Locals of
  // Resolve taken by reference would be gone by then.
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    std::vector<Found> found;
  };
  auto lookup = std::make_shared<Lookup>();
  StartThread([lookup, host = address.host, port] {
    std::vector<Found> result;
    LookUp(host, port, 0, result);
    std::lock_guard lock(lookup->mutex);
    lookup->found = std::move(result);
    lookup->done = true;
    lookup->done_changed.notify_all();
  }).detach();
  std::unique_lock lock(lookup->mutex);
  // The test of done covers a lookup that ends before this wait begins, and a wake-up without
  // cause.
  if (!lookup->done_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return lookup->done; }))
    return false;
  found = std::move(lookup->found);
  return !found.empty();
}

}  // namespace

// Setting the system's clock does not move this one, so a deadline neither stretches nor expires
// early.
int64_t RigctldNowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

bool WaitReadyBy(int fd, short events, int64_t deadline_ns, int stop_fd) {
  // poll passes over a negative descriptor: no fd waits for the time
  // alone, no stop_fd for the fd alone.
  pollfd fds[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
  for (;;) {
    // Reckoned anew on each round, so a signal that interrupts poll does not lengthen the wait.
    // The division drops the part of a millisecond: 1.9 ms left polls for 1 ms, and 0.4 ms left
    // looks once without waiting.
    const int64_t left = (deadline_ns - RigctldNowNs()) / kMsNs;
    if (left < 0) return false;
    const int ready = poll(fds, 2, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (fds[1].revents != 0) return false;  // the stop, though fd be ready too
    // poll reports an error or a hang-up without being asked to, so true may mean a broken fd; the
    // caller's next call on it tells which.
    return fds[0].revents != 0;
  }
}

std::optional<std::string> TakeLine(std::string& pending, bool drop_cr) {
  const size_t end = pending.find('\n');
  if (end == std::string::npos) return std::nullopt;
  // From "7030000\nCW\n" this takes "7030000" and leaves "CW\n" for the next call.
  std::string line = pending.substr(0, end);
  pending.erase(0, end + 1);
  if (drop_cr && !line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> ReadLineBy(int fd, std::string& pending, int64_t deadline_ns, RigctldLineRule rule,
                                      int stop_fd) {
  // A reader of short lines takes little more than a line at a time, so a
  // daemon that streams costs it little more than a line a question.
  char buffer[256];
  const size_t bite = std::min(sizeof buffer, 2 * rule.longest);
  for (;;) {
    // Pending comes before the socket, since one recv can bring several answers; waiting first
    // could time out with the answer already in hand.
    if (std::optional<std::string> line = TakeLine(pending, rule.drop_cr)) return line;
    // The limit is for text without a line end. As it is tested before each recv, pending grows to
    // no more than rule.longest plus one bite.
    if (pending.size() > rule.longest) return std::nullopt;
    if (!WaitReadyBy(fd, POLLIN, deadline_ns, stop_fd)) return std::nullopt;
    // Readiness is only a hint: should nothing be there after all, MSG_DONTWAIT returns at once
    // and the loop waits again under the same deadline.
    const ssize_t n = recv(fd, buffer, bite, MSG_DONTWAIT);
    if (n == 0) return std::nullopt;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return std::nullopt;
    }
    pending.append(buffer, static_cast<size_t>(n));
  }
}

// The caller owns the returned fd and must close it. When the lookup fails, error stays 0, and
// found being false is what tells the caller.
RigctldConnection ConnectRigctld(const RigctldAddress& address, RigctldConnectTimes times, int stop_fd) {
  RigctldConnection connection;
  std::vector<Found> found;
  if (!Resolve(address, times.lookup_ms, found)) return connection;
  connection.found = true;
  connection.error = ECONNREFUSED;
  for (const Found& to : found) {
    const int fd = socket(to.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      connection.error = errno;
      continue;
    }
    bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&to.address), to.length) == 0;
    if (!ok && errno == EINPROGRESS) {
      // Each address gets a fresh deadline: three silent addresses at 2000 ms each take up to 6
      // seconds.
      if (WaitReadyBy(fd, POLLOUT, RigctldNowNs() + times.connect_ms * kMsNs, stop_fd)) {
        // A socket turns writable when its connect fails too; SO_ERROR tells the two apart.
        int failure = 0;
        socklen_t length = sizeof failure;
        ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0;
        if (!ok) connection.error = failure;
      } else {
        // A stop also lands here, as WaitReadyBy returns false for both. While stop_fd stays
        // readable, the waits for the remaining addresses end at once.
        connection.error = ETIMEDOUT;
      }
    } else if (!ok) {
      connection.error = errno;
    }
    if (ok) {
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      connection.fd = fd;
      connection.error = 0;
      return connection;
    }
    // Closed before the next address is tried, so no failed attempt leaks its descriptor.
    close(fd);
  }
  return connection;
}

}  // namespace varno
