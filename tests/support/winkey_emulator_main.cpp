// SPDX-License-Identifier: GPL-3.0-or-later
// The WinKeyer emulator as a program of its own, for the end-to-end runs
// and the keying benchmark: it makes the pseudo-terminal, links its name
// to PATH, and at SIGTERM or SIGINT writes what it heard and keyed.
//
//   varno_winkey_emulator --link PATH --log FILE [--latency MS] [--dot-ms MS]
//                         [--silent]
//
// The log, one line each, CLOCK_MONOTONIC nanoseconds first:
//   NS rx HH     a byte from the host
//   NS down      a key-down edge
//   NS up        a key-up edge
//   keyed TEXT   the characters keyed, at the end

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/winkey_emulator.h"

namespace {

std::atomic<bool> g_stop{false};

void OnStop(int) { g_stop.store(true); }

}  // namespace

int main(int argc, char** argv) {
  using varno::testing::WinkeyEmulator;
  WinkeyEmulator::Script script;
  std::string link;
  std::string log;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool more = i + 1 < argc;
    if (word == "--link" && more) {
      link = argv[++i];
    } else if (word == "--log" && more) {
      log = argv[++i];
    } else if (word == "--latency" && more) {
      script.latency_ms = std::atoi(argv[++i]);
    } else if (word == "--dot-ms" && more) {
      script.dot_ms = std::atoi(argv[++i]);
    } else if (word == "--silent") {
      script.answers = false;
    } else {
      std::fprintf(stderr, "usage: %s --link PATH --log FILE [--latency MS] [--dot-ms MS] [--silent]\n",
                   argv[0]);
      return 2;
    }
  }
  if (link.empty() || log.empty()) {
    std::fprintf(stderr, "varno_winkey_emulator: --link and --log are needed\n");
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  WinkeyEmulator emulator(script);
  unlink(link.c_str());
  if (symlink(emulator.Path().c_str(), link.c_str()) != 0) {
    std::perror("varno_winkey_emulator: symlink");
    return 1;
  }
  while (!g_stop.load()) usleep(20000);

  FILE* out = std::fopen(log.c_str(), "w");
  if (!out) return 1;
  const auto bytes = emulator.Received();
  const auto times = emulator.ReceivedTimes();
  for (size_t i = 0; i < bytes.size(); ++i)
    std::fprintf(out, "%lld rx %02X\n", static_cast<long long>(times[i]), bytes[i]);
  for (const WinkeyEmulator::Edge& edge : emulator.KeyLog())
    std::fprintf(out, "%lld %s\n", static_cast<long long>(edge.ns), edge.down ? "down" : "up");
  std::fprintf(out, "keyed %s\n", emulator.Keyed().c_str());
  std::fclose(out);
  unlink(link.c_str());
  return 0;
}
