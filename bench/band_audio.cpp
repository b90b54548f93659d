// SPDX-License-Identifier: GPL-3.0-or-later
// The practice band's rendering cost: N stations keying without a pause
// (a pile-up that never lets up), noise, crashes, filter and AGC, rendered
// in the sound thread's 2.5 ms periods for a minute of audio. Prints, per
// N, the CPU of one core the render takes in real time and the cost of a
// sample.
//
//     varno_band_bench [SECONDS] [N ...]      (default: 60 s, 0 1 8 16 32)

#include "practice/band_audio.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varno;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  std::vector<int> counts;
  for (int n = 2; n < argc; ++n) counts.push_back(std::atoi(argv[n]));
  if (counts.empty()) counts = {0, 1, 8, 16, 32};
  std::printf("| callers | CPU of one core in real time | ns per sample |\n|---|---|---|\n");
  for (int callers : counts) {
    BandAudio band(1, PracticeSettings{}, 600);
    const uint64_t frames = static_cast<uint64_t>(seconds * BandAudio::kRate);
    std::vector<uint64_t> busy_until(static_cast<size_t>(callers), 0);
    std::vector<float> out(120);
    const double start = ThreadCpuSeconds();
    for (uint64_t at = 0; at < frames; at += out.size()) {
      for (int c = 0; c < callers; ++c) {
        uint64_t& until = busy_until[static_cast<size_t>(c)];
        if (until > at) continue;
        const Transmission t{0, "LA3QQ/F", "LA3QQ/F 5NN TR\x9D", 26, c};
        band.Add(c, t, at);
        until = at + static_cast<uint64_t>(Simulator::SendingTicks(t.text, t.wpm) / kTicksPerSecond *
                                           BandAudio::kRate);
      }
      band.Render(out.data(), out.size(), false);
    }
    const double cpu = ThreadCpuSeconds() - start;
    std::printf("| %d | %.2f %% | %.0f |\n", callers, 100 * cpu / seconds,
                cpu * 1e9 / static_cast<double>(frames));
  }
  return 0;
}
