// SPDX-License-Identifier: GPL-3.0-or-later
// Esc on the radio's keyer: from a stop pushed into the character tap (as
// the tick pushes it when Esc reaches the keyer) to "\stop_morse" read by
// the recording rigctld on a loopback port, over many trials, each in the
// middle of a message. Prints one line: trials, p50, p90, p99, max in
// microseconds. bench/rig_keying.py runs it and sets it against the target.
//
//   varno_rig_keying_bench [TRIALS]

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/rig_keyer.h"
#include "support/recording_rigctld.h"
#include "support/scripted.h"

namespace {

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void Push(varno::CharTap& tap, varno::TapEntry::Kind kind, char ch = 0) {
  varno::TapEntry entry;
  entry.kind = kind;
  entry.ch = static_cast<uint8_t>(ch);
  entry.source = varno::FunctionKeySource(1);
  if (kind == varno::TapEntry::Kind::kSpeed) {
    entry.dot_us = 48'000;  // 25 WPM
    entry.dash_us = 144'000;
  }
  tap.Push(entry);
}

size_t Count(const std::vector<varno::testing::RecordingRigctld::Line>& lines, const std::string& text) {
  size_t n = 0;
  for (const auto& line : lines) n += line.text == text;
  return n;
}

// What the device tells goes nowhere but a failure, said on standard
// error: the bench only times the stops.
class QuietNews final : public varno::KeyingDeviceNews {
 public:
  void Busy(bool) override {}
  void PaddleBreakIn() override {}
  void Note(std::string text) override { std::fprintf(stderr, "rig_keying: %s\n", text.c_str()); }
  void Failed(int error) override {
    std::fprintf(stderr, "rig_keying: the keyer failed: %s\n", std::strerror(error));
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 500;
  varno::ScriptedMachine machine("/nonexistent");
  varno::testing::RecordingRigctld daemon;
  auto tap = std::make_unique<varno::CharTap>();
  varno::KeyingDeviceContext context;
  context.tap = tap.get();
  context.pc = &machine.pc();
  QuietNews news;
  context.news = &news;
  context.rigctld = daemon.Address();
  std::unique_ptr<varno::KeyingDevice> device = varno::MakeRigKeyer(context);
  const std::string reason = device->Open("rigctld", 0);
  if (!reason.empty()) {
    std::fprintf(stderr, "rig_keying: %s\n", reason.c_str());
    return 1;
  }
  std::mt19937 random(23);
  std::uniform_int_distribution<int> pause_us(0, 20'000);
  std::vector<int64_t> latency_us;
  for (int trial = 0; trial < trials; ++trial) {
    // A word sent and the next begun: the radio is keying.
    const size_t sent = Count(daemon.Lines(), "b CQ ");
    Push(*tap, varno::TapEntry::Kind::kSpeed);
    for (const char c : std::string("CQ TE")) {
      Push(*tap, varno::TapEntry::Kind::kCharStart, c);
      Push(*tap, varno::TapEntry::Kind::kCharEnd, c);
    }
    if (!daemon.WaitFor([&](const auto& all) { return Count(all, "b CQ ") > sent; })) {
      std::fprintf(stderr, "rig_keying: no word reached the daemon\n");
      return 1;
    }
    // The device thread asleep again, as between two characters.
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    const size_t lines = daemon.Lines().size();
    const int64_t esc = NowNs();
    Push(*tap, varno::TapEntry::Kind::kStop);
    int64_t at = -1;
    daemon.WaitFor([&](const auto& all) {
      for (size_t i = lines; i < all.size(); ++i)
        if (all[i].text == "\\stop_morse") at = all[i].ns;
      return at >= 0;
    });
    if (at < 0) {
      std::fprintf(stderr, "rig_keying: no stop reached the daemon\n");
      return 1;
    }
    latency_us.push_back((at - esc) / 1000);
  }
  device->Close();
  std::sort(latency_us.begin(), latency_us.end());
  const auto at = [&](double q) { return latency_us[static_cast<size_t>(q * (latency_us.size() - 1))]; };
  std::printf("trials %zu p50_us %lld p90_us %lld p99_us %lld max_us %lld\n", latency_us.size(),
              static_cast<long long>(at(0.5)), static_cast<long long>(at(0.9)),
              static_cast<long long>(at(0.99)), static_cast<long long>(latency_us.back()));
  return 0;
}
