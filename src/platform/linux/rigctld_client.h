// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radio's frequency from Hamlib's rig daemon (rigctld) over TCP: a
// thread of its own asks for it with "f" about twice a second and posts it
// to the Pc; it asks the mode with "m" in the same write, and names a mode
// that is not CW once each time it changes. The answers are read when the
// poll's sleep ends, so a poll costs the thread one wake-up. A daemon that is absent, refuses, answers
// anything but a frequency, stalls or goes away is named once in a fault
// line, the frequency is posted as not known (0), and the daemon is asked
// again every few seconds. The keyer and the screen never wait for
// it: every connect, send and receive has a time limit, and none is made
// by the main flow.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/pc.h"

namespace varno {

inline constexpr uint16_t kRigctldPort = 4532;

struct RigctldAddress {
  std::string host;  // a name, an IPv4 address or an IPv6 one (no brackets)
  uint16_t port = kRigctldPort;
  // "host:port", or "[host]:port" for an IPv6 address, as the operator
  // would write it.
  std::string Text() const;
};

// "host", "host:port", "[ipv6]" or "[ipv6]:port"; a bare IPv6 address
// (more than one colon) is a host without a port. nullopt when the host is
// empty or the port is not a number from 1 to 65535.
std::optional<RigctldAddress> ParseRigctldAddress(std::string_view text);

// The reply line of "f" (without its line end): the frequency in whole
// hertz, or nullopt for an error reply ("RPRT -n") or anything else that
// is not a frequency.
std::optional<uint64_t> ParseFrequencyReply(std::string_view line);

// The first reply line of "m": the mode's name ("CW", "USB", "PKTLSB"),
// or nullopt for an error reply or anything else that is no mode.
std::optional<std::string> ParseModeReply(std::string_view line);
// CW or CWR: the modes the keyer is heard in.
bool IsCwMode(std::string_view mode);
// The line shown once when the radio goes to a mode that is not CW.
std::string RadioModeText(std::string_view mode);

// The line shown when the daemon does not answer.
std::string RadioFaultText(const RigctldAddress& address);

struct RigctldTiming {
  int poll_ms = 500;     // from one question to the reading of its answers
  int answer_ms = 2000;  // for a connect, and for each answer
  int retry_ms = 3000;   // from a failure to the next connect
};

class RigctldClient {
 public:
  explicit RigctldClient(RigctldAddress address, RigctldTiming timing = {});
  RigctldClient(const RigctldClient&) = delete;
  RigctldClient& operator=(const RigctldClient&) = delete;
  ~RigctldClient();  // stops the thread

  // Starts asking; the Pc must outlive Stop. Does nothing while running.
  void Start(Pc& pc);
  // Ends the thread and joins it, cutting short any wait of its own; a
  // name lookup under way is waited for.
  void Stop();
  // Tells the thread to end and returns at once; Stop() waits for it.
  void AskStop();

 private:
  void Run(Pc& pc);
  // One connection: returns when it fails or Stop is asked. True when the
  // daemon answered at least once.
  // mode_said is the mode last heard, kept from one connection to the next.
  bool Converse(Pc& pc, int fd, std::string& mode_said);
  bool Ask(int fd, std::string_view question);  // false when not sent whole
  // The next line of the daemon's answer, from pending and then the
  // socket, within the answer time; nullopt when none comes, or a line is
  // too long to be an answer.
  std::optional<std::string> ReadLine(int fd, std::string& pending);
  int Connect();          // a connected socket, or -1
  bool Pause(int ms);     // false when Stop is asked
  bool Stopping() const;  // Stop is asked

  RigctldAddress address_;
  RigctldTiming timing_;
  int wake_fd_ = -1;  // an eventfd: Stop writes to it
  std::thread thread_;
};

// From the VARNO_RIGCTLD variable's value: null when it is not set or
// empty; a value that is no address is named in the fault line, and null
// is returned. Otherwise a started client.
std::unique_ptr<RigctldClient> StartRigctldClient(const char* variable, Pc& pc);

}  // namespace varno
