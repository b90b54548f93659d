// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The TCP socket to the rig daemon as the frequency poller and the radio's
// keyer both use it: a connect and a line reader, each within a deadline,
// and each cut short when an extra descriptor (a stop's eventfd) becomes
// readable. Free of the Pc, as the rest of the daemon's protocol.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/rigctld_client.h"

namespace varno {

// For stop_fd below: nothing cuts the wait short but its deadline.
inline constexpr int kNoStopFd = -1;

// The monotonic clock the deadlines below are reckoned on, in nanoseconds.
int64_t RigctldNowNs();

// Waits until deadline_ns for fd to be ready for events, or broken; with
// fd < 0, for the deadline alone. False at the deadline, on a failed poll,
// and whenever stop_fd is readable.
bool WaitReadyBy(int fd, short events, int64_t deadline_ns, int stop_fd);

// What a reader takes for a line.
struct RigctldLineRule {
  size_t longest;  // more than this without a line end is no answer
  bool drop_cr;    // a CR before the line end is taken off with it
};

// The first whole line of pending, taken out of it without its line end;
// nullopt when pending holds none.
std::optional<std::string> TakeLine(std::string& pending, bool drop_cr);

// The next line from pending and then fd, by deadline_ns; nullopt when
// none comes, the daemon hangs up, the line runs on past rule.longest, or
// stop_fd is readable.
std::optional<std::string> ReadLineBy(int fd, std::string& pending, int64_t deadline_ns, RigctldLineRule rule,
                                      int stop_fd);

struct RigctldConnectTimes {
  int lookup_ms;   // for a name; below 0, waited for on the calling thread however long it takes
  int connect_ms;  // for the connection, to each address the name gives
};

struct RigctldConnection {
  int fd = -1;         // connected (non-blocking, close-on-exec, no Nagle), or -1
  bool found = false;  // the host gave an address in time
  int error = 0;       // without a connection: why, as an errno value
};

// A connection to the daemon at address. An IP address is taken as it
// stands; a name is looked up within times.lookup_ms on a thread of its
// own, left to finish alone when it takes longer, so a resolver that hangs
// holds no caller. Each address is tried in turn, each for
// times.connect_ms; stop_fd cuts every wait short.
RigctldConnection ConnectRigctld(const RigctldAddress& address, RigctldConnectTimes times, int stop_fd);

}  // namespace varno
