// SPDX-License-Identifier: GPL-3.0-or-later
// The rig daemon's client against a fake daemon on a loopback socket: one
// that answers as rigctld does, and ones that answer garbage or an error,
// stall, close, or are not there at all.

#include "platform/linux/rigctld_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/linux/rigctld_socket.h"
#include "support/scripted.h"

namespace varno {
namespace {

TEST(RigctldAddress, HostAndPortAsTheOperatorWritesThem) {
  struct Case {
    const char* text;
    const char* host;  // null: refused
    uint16_t port;
    const char* shown;
  };
  const Case cases[] = {
      {"localhost", "localhost", 4532, "localhost:4532"},
      {"127.0.0.1:4533", "127.0.0.1", 4533, "127.0.0.1:4533"},
      {"shack.local:65535", "shack.local", 65535, "shack.local:65535"},
      {"[::1]:4600", "::1", 4600, "[::1]:4600"},
      {"[::1]", "::1", 4532, "[::1]:4532"},
      {"::1", "::1", 4532, "[::1]:4532"},  // a bare IPv6 address has no port
      {"", nullptr, 0, ""},
      {":4532", nullptr, 0, ""},
      {"host:", nullptr, 0, ""},
      {"host:0", nullptr, 0, ""},
      {"host:65536", nullptr, 0, ""},
      {"host:45x", nullptr, 0, ""},
      {"host:-1", nullptr, 0, ""},
      {"[::1", nullptr, 0, ""},
      {"[::1]4532", nullptr, 0, ""},
      {"[]:4532", nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<RigctldAddress> address = ParseRigctldAddress(c.text);
    if (!c.host) {
      EXPECT_FALSE(address.has_value());
      continue;
    }
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->Text(), c.shown);
  }
}

TEST(RigctldReply, AFrequencyLineOrNothing) {
  struct Case {
    const char* line;
    std::optional<uint64_t> hz;
  };
  const Case cases[] = {
      {"7010000", 7'010'000},
      {"145000000", 145'000'000},
      {"3560000\r", 3'560'000},
      {"3560000.000000", 3'560'000},  // hertz with decimals
      {"3559999.9", 3'559'999},
      {"0", 0},
      {"RPRT -1", std::nullopt},  // the daemon's error reply
      {"RPRT 0", std::nullopt},
      {"", std::nullopt},
      {"-7010000", std::nullopt},
      {"7010000 Hz", std::nullopt},
      {" 7010000", std::nullopt},
      {"7.01e6", std::nullopt},
      {".5", std::nullopt},
      {"99999999999999999999", std::nullopt},  // would overflow
      {"Frequency: 7010000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFrequencyReply(c.line), c.hz) << '"' << c.line << '"';
}

TEST(RigctldReply, AModeLineOrNothing) {
  struct Case {
    std::string_view line;
    std::optional<std::string> mode;
  };
  const Case cases[] = {
      {"CW", "CW"},
      {"CWR\r", "CWR"},
      {"USB", "USB"},
      {"PKTLSB", "PKTLSB"},
      {"RPRT -11", std::nullopt},
      {"", std::nullopt},
      {"500", std::nullopt},
      {"cw", std::nullopt},
      {"C W", std::nullopt},
      {"7010000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseModeReply(c.line), c.mode) << '"' << c.line << '"';
  for (std::string_view cw : {"CW", "CWR"}) EXPECT_TRUE(IsCwMode(cw)) << cw;
  for (std::string_view other : {"USB", "LSB", "FM", "RTTY", "CWX"}) EXPECT_FALSE(IsCwMode(other)) << other;
}

// The line reader both the poller and the radio's keyer read the daemon
// with: a line at the limit is still a line and one past it is cut at
// once, though its end has come; a CR stays or goes as the reader asks;
// the stop ends the wait though a line is there.
TEST(RigctldLines, TheLimitTheCrAndTheStop) {
  const std::string at_limit(64, '7');
  const RigctldLineRule poller{64, false};
  const RigctldLineRule keyer{4096, true};
  struct Case {
    const char* name;
    std::string pending;  // read before
    std::string sent;     // waiting on the socket
    RigctldLineRule rule;
    bool stopped;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {"a CR stays", "", "7010000\r\n", poller, false, "7010000\r"},
      {"a CR goes", "", "USB\r\n500\r\n", keyer, false, "USB"},
      {"a line of a CR", "", "\r\n", keyer, false, ""},
      {"a line in two pieces", "70100", "00\n", poller, false, "7010000"},
      {"at the limit", at_limit, "\n", poller, false, at_limit},
      {"past the limit", at_limit + "7", "\n", poller, false, std::nullopt},
      {"stopped", "", "7010000\n", poller, true, std::nullopt},
      {"stopped, the line read before", "7010000\n", "", poller, true, "7010000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const int stop = eventfd(c.stopped ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(stop, 0);
    ASSERT_EQ(send(pair[1], c.sent.data(), c.sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.sent.size()));
    std::string pending = c.pending;
    // Far beyond any case: none waits for it.
    const int64_t deadline = RigctldNowNs() + int64_t{60} * 1'000'000'000;
    EXPECT_EQ(ReadLineBy(pair[0], pending, deadline, c.rule, stop), c.line);
    close(stop);
    close(pair[0]);
    close(pair[1]);
  }
}

// A rig daemon on a loopback port, one connection at a time, behaving as
// its mode says from the next question on.
class FakeRigctld {
 public:
  enum class Mode {
    kAnswers,  // as rigctld does: "f" gives the frequency, "F n" sets it,
               // "m" the mode and passband
    kGarbage,  // a line that is no frequency
    kError,    // "RPRT -5", the radio not answering the daemon
    kRunsOn,   // bytes and more bytes, never a line end
    kStalls,   // reads the question and says nothing
    kCloses,   // hangs up on the question, and on every new connection
    kFloods,   // a wrong port: frequency lines as fast as the socket takes them
  };

  FakeRigctld() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // a free port
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listen_fd_, 4);
    socklen_t length = sizeof address;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (pipe(stop_pipe_) != 0) throw std::runtime_error("pipe");
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeRigctld() {
    [[maybe_unused]] ssize_t n = write(stop_pipe_[1], "x", 1);
    thread_.join();
    close(listen_fd_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
  }

  uint16_t port() const { return port_; }
  void SetMode(Mode mode) { mode_ = mode; }
  void SetFrequency(uint64_t hz) { hz_ = hz; }
  // The mode "m" names; empty for a daemon whose radio cannot tell.
  void SetRadioMode(std::string mode) {
    std::lock_guard lock(mode_mutex_);
    radio_mode_ = std::move(mode);
  }
  int Connections() const { return connections_.load(); }
  int Questions() const { return questions_.load(); }
  uint64_t Flooded() const { return flooded_.load(); }  // bytes streamed so far

 private:
  // Waits for fd to be readable; false when the fake is being stopped.
  bool Readable(int fd) {
    pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {fd, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
    }
    return fds[0].revents == 0;
  }
  void Send(int fd, const std::string& text) { send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

  void Serve() {
    while (Readable(listen_fd_)) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      if (mode_ == Mode::kFloods)
        Flood(fd);
      else if (mode_ != Mode::kCloses)
        Converse(fd);
      close(fd);
    }
  }

  void Converse(int fd) {
    std::string pending;
    while (Readable(fd)) {
      char buffer[256];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        ++questions_;
        switch (mode_.load()) {
          case Mode::kAnswers:
            if (line == "f") {
              Send(fd, std::to_string(hz_.load()) + "\n");
            } else if (line == "m") {
              std::lock_guard lock(mode_mutex_);
              Send(fd, radio_mode_.empty() ? "RPRT -11\n" : radio_mode_ + "\n500\n");
            } else if (line.starts_with("F ")) {
              hz_ = std::stoull(line.substr(2));
              Send(fd, "RPRT 0\n");
            } else {
              Send(fd, "RPRT -1\n");
            }
            break;
          case Mode::kGarbage:
            Send(fd, "Frequency: lovely\n");
            break;
          case Mode::kError:
            Send(fd, "RPRT -5\n");
            break;
          case Mode::kRunsOn:
            Send(fd, std::string(100, '7'));
            break;
          case Mode::kStalls:
            break;
          case Mode::kCloses:
          case Mode::kFloods:  // Flood's own
            return;
        }
      }
    }
  }

  // Streams without waiting for a question, counting the questions that
  // come all the same, until stopped or hung up on.
  void Flood(int fd) {
    std::string lines;
    while (lines.size() < 65536) lines += std::to_string(hz_.load()) + "\n";
    for (;;) {
      pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {fd, POLLIN | POLLOUT, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[0].revents != 0 || (fds[1].revents & (POLLERR | POLLHUP)) != 0) return;
      if (fds[1].revents & POLLIN) {
        char buffer[256];
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return;
        for (ssize_t i = 0; i < n; ++i) questions_ += buffer[i] == '\n';
      }
      if (fds[1].revents & POLLOUT) {
        const ssize_t n = send(fd, lines.data(), lines.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN) return;
        if (n > 0) flooded_ += static_cast<uint64_t>(n);
      }
    }
  }

  int listen_fd_ = -1;
  uint16_t port_ = 0;
  int stop_pipe_[2] = {-1, -1};
  std::atomic<Mode> mode_{Mode::kAnswers};
  std::atomic<uint64_t> hz_{145'000'000};
  std::atomic<int> connections_{0};
  std::atomic<int> questions_{0};
  std::atomic<uint64_t> flooded_{0};
  std::mutex mode_mutex_;
  std::string radio_mode_ = "CW";  // guarded by mode_mutex_
  std::thread thread_;
};

// Waits for what the client's thread is to bring about; gives up after
// ten seconds, far beyond any of the short times below.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Short times, so that a test's failures and retries come quickly.
constexpr RigctldTiming kQuick{5, 200, 20};

class RigctldClientTest : public ::testing::Test {
 protected:
  RigctldClientTest() : machine_("/nonexistent") {}
  Pc& pc() { return machine_.pc(); }
  RigctldAddress Loopback(uint16_t port) { return RigctldAddress{"127.0.0.1", port}; }
  std::string Fault(uint16_t port) { return RadioFaultText(Loopback(port)); }

  ScriptedMachine machine_;
};

TEST_F(RigctldClientTest, TheFrequencyFollowsTheDaemon) {
  FakeRigctld daemon;
  RigctldClient client(Loopback(daemon.port()), kQuick);
  client.Start(pc());
  // 145 MHz, as Hamlib's dummy rig starts.
  ASSERT_TRUE(Eventually([&] { return daemon.Questions() >= 3; }));
  EXPECT_EQ(pc().RadioFrequency(), 145'000'000u);
  for (const uint64_t hz : {7'010'000, 3'560'000, 3'512'345, 14'025'000}) {
    daemon.SetFrequency(hz);
    EXPECT_TRUE(Eventually([&] { return pc().RadioFrequency() == hz; })) << hz;
  }
  EXPECT_EQ(pc().TakeRadioFault(), "");
  EXPECT_EQ(daemon.Connections(), 1);  // one connection for all the questions
}

TEST_F(RigctldClientTest, TheFrequencyIsForgottenWithTheDaemon) {
  FakeRigctld daemon;
  daemon.SetFrequency(3'512'345);
  RigctldClient client(Loopback(daemon.port()), kQuick);
  client.Start(pc());
  EXPECT_TRUE(Eventually([&] { return pc().RadioFrequency() == 3'512'345; }));
  daemon.SetMode(FakeRigctld::Mode::kCloses);
  EXPECT_TRUE(Eventually([&] { return pc().RadioFrequency() == 0; }));
}

// A mode that is not CW is said once each time it changes; CW and CWR are
// not said, and a radio that cannot tell its mode is heard all the same.
TEST_F(RigctldClientTest, AModeThatIsNotCwIsNamedOncePerChange) {
  FakeRigctld daemon;
  daemon.SetFrequency(7'010'000);
  RigctldClient client(Loopback(daemon.port()), kQuick);
  client.Start(pc());
  const auto asked_more = [&] {
    const int now = daemon.Questions();
    return Eventually([&] { return daemon.Questions() >= now + 6; });
  };
  ASSERT_TRUE(asked_more());
  EXPECT_EQ(pc().TakeRadioFault(), "");
  struct Step {
    const char* mode;
    const char* said;  // once, and then nothing
  };
  const Step steps[] = {
      {"USB", "Radio: in USB, not in CW"},
      {"USB", ""},
      {"CWR", ""},
      {"", ""},  // "RPRT -11"
      {"PKTLSB", "Radio: in PKTLSB, not in CW"},
      {"CW", ""},
      {"USB", "Radio: in USB, not in CW"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.mode);
    daemon.SetRadioMode(step.mode);
    if (*step.said) {
      std::string said;
      EXPECT_TRUE(Eventually([&] { return !(said = pc().TakeRadioFault()).empty(); }));
      EXPECT_EQ(said, step.said);
    }
    ASSERT_TRUE(asked_more());
    EXPECT_EQ(pc().TakeRadioFault(), "");
    EXPECT_EQ(pc().RadioFrequency(), 7'010'000u);
  }
  EXPECT_EQ(daemon.Connections(), 1);
}

// Whatever way the daemon fails, the frequency is no longer known and one
// line names the daemon.
TEST_F(RigctldClientTest, ADaemonThatFailsIsNamedAndTheFrequencyForgotten) {
  using Mode = FakeRigctld::Mode;
  for (Mode mode : {Mode::kGarbage, Mode::kError, Mode::kRunsOn, Mode::kStalls, Mode::kCloses}) {
    SCOPED_TRACE(static_cast<int>(mode));
    FakeRigctld daemon;
    daemon.SetFrequency(7'010'000);
    RigctldClient client(Loopback(daemon.port()), kQuick);
    client.Start(pc());
    ASSERT_TRUE(Eventually([&] { return pc().RadioFrequency() == 7'010'000; }));
    daemon.SetMode(mode);
    EXPECT_TRUE(Eventually([&] { return pc().RadioFrequency() == 0; }));
    std::string fault;
    EXPECT_TRUE(Eventually([&] { return !(fault = pc().TakeRadioFault()).empty(); }));
    EXPECT_EQ(fault, Fault(daemon.port()));
  }
}

TEST_F(RigctldClientTest, NoDaemonAtThePort) {
  uint16_t port = 0;
  {
    FakeRigctld gone;  // a port that was free a moment ago, and is again
    port = gone.port();
  }
  RigctldClient client(Loopback(port), kQuick);
  client.Start(pc());
  std::string fault;
  EXPECT_TRUE(Eventually([&] { return !(fault = pc().TakeRadioFault()).empty(); }));
  EXPECT_EQ(fault, Fault(port));
  EXPECT_EQ(pc().RadioFrequency(), 0u);
}

// The daemon is asked again every few seconds; the line is shown once for
// each time it stops answering, not for every try.
TEST_F(RigctldClientTest, RetriesUntilTheDaemonAnswersAgain) {
  FakeRigctld daemon;
  daemon.SetMode(FakeRigctld::Mode::kCloses);
  daemon.SetFrequency(7'010'000);
  RigctldClient client(Loopback(daemon.port()), kQuick);
  client.Start(pc());
  ASSERT_TRUE(Eventually([&] { return daemon.Connections() >= 2; }));
  EXPECT_EQ(pc().TakeRadioFault(), Fault(daemon.port()));
  const int tries = daemon.Connections();
  ASSERT_TRUE(Eventually([&] { return daemon.Connections() >= tries + 3; }));
  EXPECT_EQ(pc().TakeRadioFault(), "");

  daemon.SetMode(FakeRigctld::Mode::kAnswers);
  EXPECT_TRUE(Eventually([&] { return pc().RadioFrequency() == 7'010'000; }));
  daemon.SetMode(FakeRigctld::Mode::kCloses);
  std::string fault;
  EXPECT_TRUE(Eventually([&] { return !(fault = pc().TakeRadioFault()).empty(); }));
  EXPECT_EQ(fault, Fault(daemon.port()));
}

// Stop cuts the client's own waits short: a stalled answer, the pause
// before a retry.
TEST_F(RigctldClientTest, StopsWhileTheDaemonStalls) {
  FakeRigctld daemon;
  daemon.SetMode(FakeRigctld::Mode::kStalls);
  RigctldClient client(Loopback(daemon.port()), RigctldTiming{5, 60'000, 60'000});
  client.Start(pc());
  ASSERT_TRUE(Eventually([&] { return daemon.Questions() >= 1; }));
  client.Stop();
  EXPECT_EQ(pc().TakeRadioFault(), "");  // it was stopped, not failed
}

// A socket of this process's that is connecting to the loopback port
// (SYN sent, no answer yet).
bool ConnectingTo(uint16_t port) {
  char remote[32];
  std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
  std::ifstream table("/proc/self/net/tcp");
  std::string row;
  std::getline(table, row);  // the heading
  while (std::getline(table, row)) {
    std::istringstream fields(row);
    std::string slot, local, peer, state;
    fields >> slot >> local >> peer >> state;
    if (peer == remote && state == "02") return true;
  }
  return false;
}

// A daemon whose queue of connections is full leaves the connect
// unanswered; Stop cuts that wait short as it does the others.
TEST_F(RigctldClientTest, StopsWhileTheConnectionHangs) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);  // room for one connection, never accepted
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const uint16_t port = ntohs(address.sin_port);
  const int first = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(first, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  RigctldClient client(Loopback(port), RigctldTiming{5, 60'000, 60'000});
  client.Start(pc());
  EXPECT_TRUE(Eventually([&] { return ConnectingTo(port); }));
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    client.Stop();
    stopped = true;
  });
  EXPECT_TRUE(Eventually([&] { return stopped.load(); }));
  stopper.join();
  EXPECT_EQ(pc().TakeRadioFault(), "");  // it was stopped, not failed
  close(first);
  close(listener);
}

// A daemon that streams unasked (a wrong port) cannot keep the client
// reading: it still asks twice a second, the frequency follows the lines
// it takes as answers, and a stop ends it at once.
TEST_F(RigctldClientTest, ADaemonThatFloodsIsReadInBoundedBites) {
  FakeRigctld daemon;
  daemon.SetMode(FakeRigctld::Mode::kFloods);
  daemon.SetFrequency(7'010'000);
  RigctldClient client(Loopback(daemon.port()), kQuick);
  client.Start(pc());
  EXPECT_TRUE(Eventually([&] { return daemon.Questions() >= 5; }));
  EXPECT_EQ(pc().RadioFrequency(), 7'010'000u);
  client.Stop();
  // A few kilobytes a question, and what the socket buffers of loopback
  // hold, however fast the daemon streams.
  EXPECT_LT(daemon.Flooded(), static_cast<uint64_t>(daemon.Questions()) * 8192 + (16u << 20));
  EXPECT_EQ(daemon.Connections(), 1);
}

TEST_F(RigctldClientTest, TheVariableNamesTheDaemon) {
  EXPECT_EQ(StartRigctldClient(nullptr, pc()), nullptr);
  EXPECT_EQ(StartRigctldClient("", pc()), nullptr);
  EXPECT_EQ(pc().TakeRadioFault(), "");
  EXPECT_EQ(StartRigctldClient("shack:radio", pc()), nullptr);
  EXPECT_EQ(pc().TakeRadioFault(), "Radio: VARNO_RIGCTLD is not host[:port]");

  FakeRigctld daemon;
  daemon.SetFrequency(3'510'000);
  const std::string variable = "127.0.0.1:" + std::to_string(daemon.port());
  const std::unique_ptr<RigctldClient> client = StartRigctldClient(variable.c_str(), pc());
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(Eventually([&] { return pc().RadioFrequency() == 3'510'000; }));
}

}  // namespace
}  // namespace varno
