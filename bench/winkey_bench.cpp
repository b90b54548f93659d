// SPDX-License-Identifier: GPL-3.0-or-later
// The WinKeyer device against the emulator at real speed, with the bytes
// to the host held back as a USB adapter's latency timer holds them: a
// stand-in for the keyer's dry run pushes each character into the tap when
// the text's schedule reaches it, and the emulator's key log is scored
// against that schedule. Prints one JSON object (bench/keying.py reads it).
//
//   varno_winkey_bench [--latency MS] [--text TEXT] [--stops N] [--kills N]
//
// Figures: for each speed, the error of every gap between characters
// against the schedule (the gaps the host adds); the time from a stop in
// the tap to 0A at the keyer; from the keyer's idle to the busy state
// cleared; characters keyed after a kill -9 of the host's process; DTR
// moves.

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/winkeyer.h"
#include "support/winkey_emulator.h"

namespace {

using varno::CharTap;
using varno::KeyingDeviceContext;
using varno::TapEntry;
using varno::Winkeyer;
using varno::testing::WinkeyEmulator;

int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SleepUntil(int64_t ns) {
  timespec at{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// PARIS units of a character with its letter space (a blank: the four
// units a word space adds).
int Units(char c) {
  static const char* const kLetters[] = {".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
                                         ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
                                         "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
  static const char* const kDigits[] = {"-----", ".----", "..---", "...--", "....-",
                                        ".....", "-....", "--...", "---..", "----."};
  const char* p = nullptr;
  if (c >= 'A' && c <= 'Z') p = kLetters[c - 'A'];
  if (c >= '0' && c <= '9') p = kDigits[c - '0'];
  if (c == '/') p = "-..-.";
  if (c == '?') p = "..--..";
  if (!p) return 4;
  int units = 0;
  for (const char* e = p; *e; ++e) units += (*e == '.' ? 1 : 3) + 1;
  return units + 2;
}

struct News final : varno::KeyingDeviceNews {
  void Busy(bool busy) override {
    std::lock_guard lock(mutex);
    if (!busy) idle_told.push_back(Now());
  }
  void PaddleBreakIn() override {}
  void Note(std::string) override {}
  void Failed(int) override {}
  std::mutex mutex;
  std::vector<int64_t> idle_told;
};

struct DtrCount {
  static int Answer(void* context, int fd, unsigned long request, void* arg) {
    auto* self = static_cast<DtrCount*>(context);
    if ((request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET) &&
        (*static_cast<int*>(arg) & TIOCM_DTR))
      self->moves.fetch_add(1);
    if (request == TIOCEXCL || request == TIOCNXCL) return ioctl(fd, request);
    return 0;
  }
  std::atomic<int> moves{0};
};

TapEntry Char(char c) {
  TapEntry entry;
  entry.kind = TapEntry::Kind::kCharStart;
  entry.ch = static_cast<uint8_t>(c);
  return entry;
}

TapEntry Speed(int wpm) {
  TapEntry entry;
  entry.kind = TapEntry::Kind::kSpeed;
  entry.speed = static_cast<uint8_t>(wpm);
  entry.dot_us = static_cast<uint32_t>(1200000 / wpm);
  entry.dash_us = entry.dot_us * 3;
  return entry;
}

// Pushes the text into the tap as a dry run at wpm would reach it; returns
// when the last character's schedule is over.
void DryRun(CharTap& tap, const std::string& text, int wpm) {
  const int64_t dot = 1200000000LL / wpm;
  int64_t at = Now();
  for (char c : text) {
    SleepUntil(at);
    tap.Push(Char(c));
    at += Units(c) * dot;
  }
  SleepUntil(at);
}

struct Gaps {
  double worst_ms = 0;
  int count = 0;
  std::vector<double> errors_ms;
};

// The key-up spans between characters against their schedule: the letter
// space of 3 units, a word space of 7.
Gaps ScoreGaps(const std::vector<WinkeyEmulator::Edge>& log, const std::string& text, int wpm) {
  Gaps gaps;
  const double dot_ms = 1200.0 / wpm;
  // The spans of each keyed character, from its first down to its last up.
  std::vector<std::pair<int64_t, int64_t>> spans;
  size_t i = 0;
  // Walk the log: a down after an up longer than 2 units starts a character.
  int64_t start = -1, last_up = -1;
  for (const auto& edge : log) {
    if (edge.down) {
      if (start < 0) start = edge.ns;
      if (last_up >= 0 && (edge.ns - last_up) > 2 * dot_ms * 1e6) {
        spans.push_back({start, last_up});
        start = edge.ns;
      }
    } else {
      last_up = edge.ns;
    }
  }
  if (start >= 0 && last_up >= 0) spans.push_back({start, last_up});
  // The expected gap after each character: a word space where a blank follows.
  std::vector<int> expected_units;
  for (size_t k = 0; k + 1 < text.size(); ++k) {
    if (text[k] == ' ') continue;
    size_t next = k + 1;
    bool word = false;
    while (next < text.size() && text[next] == ' ') {
      word = true;
      ++next;
    }
    if (next < text.size()) expected_units.push_back(word ? 7 : 3);
  }
  for (i = 0; i + 1 < spans.size() && i < expected_units.size(); ++i) {
    const double gap_ms = (spans[i + 1].first - spans[i].second) / 1e6;
    const double error = gap_ms - expected_units[i] * dot_ms;
    gaps.errors_ms.push_back(error);
    gaps.worst_ms = std::max(gaps.worst_ms, std::fabs(error));
    ++gaps.count;
  }
  if (spans.size() != expected_units.size() + 1) gaps.count = -static_cast<int>(spans.size());
  return gaps;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  int latency_ms = 16;
  int stops = 20;
  int kills = 5;
  std::string text = "CQ TEST LA9XX LA9XX TEST";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string word = argv[i];
    if (word == "--latency") latency_ms = std::atoi(argv[i + 1]);
    if (word == "--stops") stops = std::atoi(argv[i + 1]);
    if (word == "--kills") kills = std::atoi(argv[i + 1]);
    if (word == "--text") text = argv[i + 1];
  }
  WinkeyEmulator::Script script;
  script.latency_ms = latency_ms;
  DtrCount dtr;
  std::printf("{\"latency_ms\": %d, \"text\": \"%s\", \"speeds\": [", latency_ms, text.c_str());

  // The gaps, and the keyer's idle to the busy state cleared.
  std::vector<double> idle_ms;
  const int speeds[] = {20, 30, 40, 50};
  for (size_t s = 0; s < std::size(speeds); ++s) {
    const int wpm = speeds[s];
    WinkeyEmulator emulator(script);
    CharTap tap;
    News news;
    KeyingDeviceContext context;
    context.io = varno::LineIoctl{&DtrCount::Answer, &dtr};
    context.tap = &tap;
    context.news = &news;
    Winkeyer device(context);
    if (!device.Open(emulator.Path(), 0).empty()) return 1;
    tap.Push(Speed(wpm));
    usleep(100000);
    const size_t log_from = emulator.KeyLog().size();
    DryRun(tap, text, wpm);
    emulator.WaitFor([&] { return emulator.IdleTimes().size() >= 1; }, 10000);
    usleep(200000);
    std::vector<WinkeyEmulator::Edge> log = emulator.KeyLog();
    log.erase(log.begin(), log.begin() + static_cast<long>(log_from));
    const Gaps gaps = ScoreGaps(log, text, wpm);
    {
      std::lock_guard lock(news.mutex);
      const std::vector<int64_t> idle = emulator.IdleTimes();
      if (!idle.empty() && !news.idle_told.empty())
        idle_ms.push_back((news.idle_told.back() - idle.back()) / 1e6 - latency_ms);
    }
    std::printf(
        "%s{\"wpm\": %d, \"gaps\": %d, \"gap_worst_ms\": %.3f, \"gap_p50_ms\": %.3f, \"keyed\": \"%s\"}",
        s ? ", " : "", wpm, gaps.count, gaps.worst_ms, Percentile(gaps.errors_ms, 0.5),
        emulator.Keyed().c_str());
    device.Close();
  }
  std::printf("], \"idle_to_busy_cleared_ms\": [");
  for (size_t i = 0; i < idle_ms.size(); ++i) std::printf("%s%.3f", i ? ", " : "", idle_ms[i]);
  std::printf("]");

  // A stop in the tap to 0A at the keyer.
  std::vector<double> stop_ms;
  {
    WinkeyEmulator emulator(script);
    CharTap tap;
    News news;
    KeyingDeviceContext context;
    context.io = varno::LineIoctl{&DtrCount::Answer, &dtr};
    context.tap = &tap;
    context.news = &news;
    Winkeyer device(context);
    if (!device.Open(emulator.Path(), 0).empty()) return 1;
    tap.Push(Speed(30));
    for (int i = 0; i < stops; ++i) {
      for (char c : std::string("CQ TEST")) tap.Push(Char(c));
      usleep(150000 + (i * 37 % 100) * 1000);
      const size_t from = emulator.ReceivedCount();
      TapEntry stop;
      stop.kind = TapEntry::Kind::kStop;
      const int64_t at = Now();
      tap.Push(stop);
      emulator.WaitForBytes({0x0A}, from, 2000);
      const std::vector<uint8_t> bytes = emulator.Received();
      const std::vector<int64_t> times = emulator.ReceivedTimes();
      for (size_t k = from; k < bytes.size(); ++k)
        if (bytes[k] == 0x0A) {
          stop_ms.push_back((times[k] - at) / 1e6);
          break;
        }
      usleep(150000);
    }
    device.Close();
  }
  std::printf(", \"stop_to_clear_ms\": {\"count\": %zu, \"p50\": %.3f, \"max\": %.3f}", stop_ms.size(),
              Percentile(stop_ms, 0.5),
              stop_ms.empty() ? 0.0 : *std::max_element(stop_ms.begin(), stop_ms.end()));

  // kill -9 of the host in the middle of a message.
  std::vector<int> after_kill;
  for (int k = 0; k < kills; ++k) {
    WinkeyEmulator emulator(script);
    const pid_t child = fork();
    if (child == 0) {
      CharTap tap;
      KeyingDeviceContext context;
      context.io = varno::LineIoctl{&DtrCount::Answer, &dtr};
      context.tap = &tap;
      Winkeyer device(context);
      if (!device.Open(emulator.Path(), 0).empty()) _exit(1);
      tap.Push(Speed(30));
      for (char c : std::string("CQ CQ CQ TEST LA9XX LA9XX TEST")) tap.Push(Char(c));
      pause();
      _exit(0);
    }
    usleep(700000 + k * 90000);
    kill(child, SIGKILL);
    const int64_t killed = Now();
    const size_t keyed_before = emulator.Keyed().size();
    waitpid(child, nullptr, 0);
    usleep(2000000);
    // Characters keyed, whole or in part, after the kill: the spans
    // between letter spaces (more than two dots of 40 ms up) that end
    // after it.
    const std::vector<WinkeyEmulator::Edge> log = emulator.KeyLog();
    int keyed_after = 0;
    int64_t last_up = -1;
    for (size_t e = 0; e < log.size(); ++e) {
      const auto& edge = log[e];
      if (!edge.down) {
        const bool ends_character = e + 1 == log.size() || log[e + 1].ns - edge.ns > 2 * 40 * 1000000LL;
        if (ends_character && edge.ns > killed) ++keyed_after;
        last_up = edge.ns;
      }
    }
    (void)last_up;
    after_kill.push_back(keyed_before > 0 ? keyed_after : -1);
  }
  // -1: the host keyed nothing before it was killed (no measure).
  std::printf(", \"characters_after_kill\": [");
  for (size_t i = 0; i < after_kill.size(); ++i) std::printf("%s%d", i ? ", " : "", after_kill[i]);
  std::printf("], \"dtr_moves\": %d}\n", dtr.moves.load());
  return 0;
}
