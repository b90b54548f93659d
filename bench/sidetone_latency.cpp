// SPDX-License-Identifier: GPL-3.0-or-later
// Key to tone through the wav:FILE sidetone as its sound thread runs it in
// real time, with a practice band of N stations keying without a pause
// mixed in (N = 0: a receiver that renders silence, so the stream runs
// alike). ToneOn and ToneOff are called at known CLOCK_MONOTONIC times, as
// the timer thread calls them; the tone's onsets are found in the file (an
// own pitch of 1500 Hz, outside the band's filter, each onset the first
// sample of the tone's ramp) and timed from the key.
// The file holds no queued ALSA buffer: a sound card adds its queue (about
// 5 ms) on top. Also prints the periods begun late.
//
//     varno_sidetone_bench [EDGES] [N ...]      (default: 500 edges, 0 32)

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/sidetone.h"
#include "platform/linux/tone_generator.h"
#include "practice/band_audio.h"

namespace {

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

void SleepUntil(int64_t ns) {
  timespec at{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
  }
}

class Silence final : public varno::ReceiverAudio {
 public:
  void Render(float* out, size_t frames, bool) override { std::fill(out, out + frames, 0.0f); }
};

constexpr unsigned kRate = varno::WavSidetone::kRate;
constexpr uint32_t kOwnHz = 1500;
constexpr size_t kWindow = 24;  // 0.5 ms

// The own pitch's amplitude in samples [at, at + kWindow).
double Level(const std::vector<int16_t>& s, size_t at) {
  double i = 0, q = 0;
  for (size_t k = 0; k < kWindow; ++k) {
    const double phase = 2 * std::numbers::pi * kOwnHz * static_cast<double>(at + k) / kRate;
    i += s[at + k] * std::cos(phase);
    q += s[at + k] * std::sin(phase);
  }
  return 2 * std::hypot(i, q) / kWindow;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varno;
  const int edges = argc > 1 ? std::atoi(argv[1]) : 500;
  std::vector<int> counts;
  for (int n = 2; n < argc; ++n) counts.push_back(std::atoi(argv[n]));
  if (counts.empty()) counts = {0, 32};
  std::printf(
      "| callers | edges | key to tone p50 | p99 | max | periods begun late |\n|---|---|---|---|---|---|\n");
  for (int callers : counts) {
    const std::string path = "/tmp/varno_sidetone_bench_" + std::to_string(getpid()) + ".wav";
    BandAudio band(1, PracticeSettings{}, 600);
    Silence silence;
    std::vector<int64_t> keyed;  // when each ToneOn was called
    uint64_t late = 0;
    int64_t t0 = 0;
    {
      const int64_t opened = NowNs();
      t0 = opened;
      auto [wav, error] = WavSidetone::Open(path);
      if (!wav) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      AttachReceiver(wav.get(), callers > 0 ? static_cast<ReceiverAudio*>(&band) : &silence);
      // Where the sound thread's grid starts: a busy machine may start the
      // thread late. Period p is begun no sooner than start + p periods, so
      // each count seen bounds the start from above; the least bound over
      // 150 ms of watching is taken.
      uint64_t seen = wav->rendered_frames();
      int64_t start = INT64_MAX;
      while (NowNs() - opened < 150'000'000) {
        const uint64_t frames = wav->rendered_frames();
        if (frames == seen) continue;
        seen = frames;
        start = std::min<int64_t>(
            start,
            NowNs() - static_cast<int64_t>((frames - WavSidetone::kPeriodFrames) * 1'000'000'000 / kRate));
      }
      if (start != INT64_MAX) t0 = start;
      // Periods passed over before the band was heard are on the grid but
      // not in the file: right after a flush nothing is pending, so the
      // grid's frames less the file's are what was passed over.
      uint64_t written = wav->written_frames();
      uint64_t passed_over = UINT64_MAX;
      while (NowNs() - opened < 400'000'000) {
        const uint64_t w = wav->written_frames();
        if (w == written) continue;
        written = w;
        passed_over = std::min(passed_over, wav->rendered_frames() - w);
      }
      if (passed_over != UINT64_MAX) t0 += static_cast<int64_t>(passed_over * 1'000'000'000 / kRate);
      std::mt19937 random(7);
      std::uniform_int_distribution<int64_t> phase(0, 2'500'000);
      std::vector<uint64_t> busy_until(static_cast<size_t>(callers), 0);
      int64_t next = opened + 500'000'000;
      for (int e = 0; e < edges; ++e) {
        // The callers start again as each ends, a pile-up without a pause.
        const uint64_t sample = static_cast<uint64_t>((NowNs() - t0) * kRate / 1'000'000'000);
        for (int c = 0; c < callers; ++c) {
          uint64_t& until = busy_until[static_cast<size_t>(c)];
          if (until > sample) continue;
          const Transmission t{0, "LA3QQ/F", "LA3QQ/F 5NN TR\x9D", 26, c};
          band.Add(c, t, sample + 2400);
          until = sample + 2400 +
                  static_cast<uint64_t>(Simulator::SendingTicks(t.text, t.wpm) / kTicksPerSecond * kRate);
        }
        const int64_t on_at = next + phase(random);
        SleepUntil(on_at);
        keyed.push_back(NowNs());
        wav->ToneOn(kOwnHz);
        SleepUntil(on_at + 40'000'000);
        wav->ToneOff();
        next += 100'000'000;
      }
      SleepUntil(next);
      late = wav->late_periods();
      AttachReceiver(wav.get(), nullptr);
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    std::vector<int16_t> s;
    for (size_t at = 44; at + 1 < bytes.size(); at += 2)
      s.push_back(static_cast<int16_t>(static_cast<unsigned char>(bytes[at]) |
                                       (static_cast<unsigned char>(bytes[at + 1]) << 8)));
    // The full tone's level, from the middle of the first key-down, and how
    // far into its ramp the tone first reaches most of it (a band muted
    // for the own tone leaves a click at the onset; the crest of the ramp
    // stands clear of it).
    const double full = Level(s, static_cast<size_t>((keyed[0] - t0 + 20'000'000) * kRate / 1'000'000'000));
    size_t rise = 0;
    {
      ToneGenerator generator(kRate);
      std::vector<int16_t> ramp(kRate / 50);
      const ToneGenerator::Change on{0, kOwnHz};
      generator.Render(ramp.data(), ramp.size(), &on, 1);
      const double steady = Level(ramp, ramp.size() - kWindow);
      while (rise + kWindow < ramp.size() && Level(ramp, rise) < 0.9 * steady) ++rise;
    }
    std::vector<double> ms;
    for (const int64_t k : keyed) {
      // The file's frame f sounds at t0 + f / rate.
      size_t at = static_cast<size_t>((k - t0) * kRate / 1'000'000'000);
      const size_t end = std::min(s.size() - kWindow, at + kRate / 50);
      while (at < end && Level(s, at) < 0.9 * full) ++at;
      if (at >= end) continue;
      const int64_t onset = static_cast<int64_t>(at) - static_cast<int64_t>(rise);
      ms.push_back(static_cast<double>(onset * 1'000'000'000 / kRate + t0 - k) / 1e6);
    }
    if (ms.empty()) {
      std::printf("| %d | 0 | no onset found | | | %llu |\n", callers, static_cast<unsigned long long>(late));
      continue;
    }
    std::printf("| %d | %zu of %d | %.2f ms | %.2f ms | %.2f ms | %llu |\n", callers, ms.size(), edges,
                Percentile(ms, 0.5), Percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()),
                static_cast<unsigned long long>(late));
  }
  return 0;
}
