// SPDX-License-Identifier: GPL-3.0-or-later
// The WinKeyer emulator as a program of its own, for the end-to-end runs
// and the keying benchmark: it makes the pseudo-terminal, links its name
// to PATH, and at SIGTERM or SIGINT writes what it heard and keyed.
//
//   varno_winkey_emulator --link PATH --log FILE [--latency MS] [--dot-ms MS]
//                         [--silent]
//
// The log, written as things happen (each kind in its order, the kinds
// interleaved as they were seen), one line each, CLOCK_MONOTONIC
// nanoseconds first:
//   NS rx HH     a byte from the host
//   NS tx HH     a byte to the host (echoes, status), as it was written
//   NS down      a key-down edge
//   NS up        a key-up edge
//   NS char C    a character keyed to its end ("_" a word space)
//   keyed TEXT   the characters keyed, at the end

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/winkey_emulator.h"

namespace {

std::atomic<bool> g_stop{false};

void OnStop(int) { g_stop.store(true); }

// How much of each record the log holds so far.
struct Written {
  size_t rx = 0, tx = 0, edges = 0, keyed = 0;
};

void WriteNew(const varno::testing::WinkeyEmulator& emulator, FILE* out, Written& written) {
  using varno::testing::WinkeyEmulator;
  const auto bytes = emulator.Received();
  const auto times = emulator.ReceivedTimes();
  for (; written.rx < std::min(bytes.size(), times.size()); ++written.rx)
    std::fprintf(out, "%lld rx %02X\n", static_cast<long long>(times[written.rx]), bytes[written.rx]);
  const auto sent = emulator.Sent();
  const auto sent_times = emulator.SentTimes();
  for (; written.tx < std::min(sent.size(), sent_times.size()); ++written.tx)
    std::fprintf(out, "%lld tx %02X\n", static_cast<long long>(sent_times[written.tx]), sent[written.tx]);
  const auto edges = emulator.KeyLog();
  for (; written.edges < edges.size(); ++written.edges) {
    const WinkeyEmulator::Edge& edge = edges[written.edges];
    std::fprintf(out, "%lld %s\n", static_cast<long long>(edge.ns), edge.down ? "down" : "up");
  }
  const std::string keyed = emulator.Keyed();
  const auto keyed_times = emulator.KeyedTimes();
  for (; written.keyed < std::min(keyed.size(), keyed_times.size()); ++written.keyed) {
    const char ch = keyed[written.keyed];
    // A word space as "_", so every line has its fields.
    std::fprintf(out, "%lld char %c\n", static_cast<long long>(keyed_times[written.keyed]),
                 ch == ' ' ? '_' : ch);
  }
  std::fflush(out);
}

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
  FILE* out = std::fopen(log.c_str(), "w");
  if (!out) {
    std::perror("varno_winkey_emulator: the log");
    return 1;
  }
  // Written as it happens, so a run can wait on it while it goes on.
  Written written;
  do {
    usleep(5000);
    WriteNew(emulator, out, written);
  } while (!g_stop.load());
  WriteNew(emulator, out, written);
  std::fprintf(out, "keyed %s\n", emulator.Keyed().c_str());
  std::fclose(out);
  unlink(link.c_str());
  return 0;
}
