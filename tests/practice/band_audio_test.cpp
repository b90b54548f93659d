// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/band_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "keyer/tick/morse.h"

namespace varno {
namespace {

// The synthesized band audio is checked from its parts up to its samples: first the fading and the
// spread of the stations by their statistics, then whole renders for repeatability, for Morse that
// can be read back and for muting while the key is down. Each test builds its own generator from a
// fixed seed, so a failure repeats exactly. A BandAudio is given its transmissions first and then
// rendered block by block, each call carrying on where the last one ended.
TEST(QsbFading, IsRayleighWhateverItsBandwidth) {
  // A Rayleigh envelope has mean / RMS = sqrt(pi) / 2 = 0.886; two hours
  // of 10 ms steps.
  for (double bandwidth : {0.1, 0.3, 0.6}) {
    QsbFading fading(RandomStream(77, 1), bandwidth, 0.01);
    double sum = 0, squares = 0;
    const int steps = 720000;
    for (int n = 0; n < steps; ++n) {
      const double g = fading.Next();
      sum += g;
      squares += g * g;
    }
    const double mean = sum / steps, rms = std::sqrt(squares / steps);
    // The ratio does not depend on the level, so the RMS needs its own check below. The tolerance
    // comes to 0.0177, which lets 0.868 to 0.904 pass.
    EXPECT_NEAR(mean / rms, std::sqrt(3.14159265358979) / 2, 0.02 * 0.886) << bandwidth;
    EXPECT_NEAR(rms, 1.0, 0.05) << bandwidth;
  }
}

TEST(BandAudio, StationsLieAroundThePitchAsSpread) {
  double sum = 0, squares = 0;
  const int stations = 4000;
  for (int n = 0; n < stations; ++n) {
    const BandAudio::Station s = BandAudio::SoundOf(5, n);
    EXPECT_LE(std::abs(s.offset_hz), 300.0);
    EXPECT_GE(s.qsb_hz, 0.1);
    EXPECT_LE(s.qsb_hz, 0.6);
    sum += s.offset_hz;
    squares += s.offset_hz * s.offset_hz;
  }
  const double mean = sum / stations;
  // With a spread of 120 Hz over 4000 stations the mean itself strays by about 120 / sqrt(4000) =
  // 1.9 Hz, so 8 leaves some four times that.
  EXPECT_NEAR(mean, 0, 8);
  EXPECT_NEAR(std::sqrt(squares / stations - mean * mean), 120,
              12);  // a little less: the limit cuts the tails
}

std::vector<float> Render(uint64_t seed, const PracticeSettings& settings, size_t frames) {
  BandAudio band(seed, settings, 600);
  band.Add(3, {0, "LA3QQ/F", "LA3QQ/F LA3QQ/F", 25}, 4800);
  band.Add(8, {0, "LB7X/A", "LB7X/A", 28}, 9600);
  std::vector<float> samples(frames);
  // Each call writes 120 samples, so frames must be a multiple of 120 or the last block would run
  // past the vector.
  for (size_t at = 0; at < frames; at += 120) band.Render(samples.data() + at, 120, false);
  return samples;
}

TEST(BandAudio, TheSameSeedAndTransmissionsGiveTheSameSamples) {
  const PracticeSettings settings;
  const std::vector<float> one = Render(42, settings, 48000 * 6);
  EXPECT_EQ(one, Render(42, settings, 48000 * 6));
  // Without this check a render that ignored its seed would pass too.
  EXPECT_NE(one, Render(43, settings, 48000 * 6));
}

// A solo caller without noise or fading, decoded by its envelope with the
// dot length the truth gives.
TEST(BandAudio, ASoloCallerDecodesToWhatItSent) {
  PracticeSettings quiet;
  quiet.noise = 0;
  quiet.qsb = 0;
  quiet.qrn = 0;
  const std::string text = "LA3QQ/F 5NN BUS";
  const double wpm = 22;
  BandAudio band(1, quiet, 600);
  band.Add(0, {0, "LA3QQ/F", text, wpm}, 4800);
  std::vector<float> samples(48000 * 12);
  for (size_t at = 0; at < samples.size(); at += 120) band.Render(samples.data() + at, 120, false);

  // The envelope over a millisecond against its peak.
  std::vector<double> envelope(samples.size());
  double level = 0, peak = 0;
  for (size_t n = 0; n < samples.size(); ++n) {
    // A one-pole low-pass: each sample closes 2% of the gap, which smooths the tone's half cycles
    // into a level.
    level += (std::abs(samples[n]) - level) * 0.02;
    envelope[n] = level;
    peak = std::max(peak, level);
  }
  // The table turned round, from pattern to character; where two bytes share a pattern, the higher
  // one stays.
  std::map<std::string, char> letters;
  for (int c = 0; c < 256; ++c)
    if (!MorsePattern(static_cast<uint8_t>(c)).empty())
      letters[std::string(MorsePattern(static_cast<uint8_t>(c)))] = static_cast<char>(c);
  // At 22 WPM a dot lasts 1.2 / 22 = 0.0545 s, here in samples.
  const double dot = 1.2 / wpm * BandAudio::kRate;
  std::string decoded, pattern;
  bool on = false;
  size_t since = 0;
  for (size_t n = 0; n < envelope.size(); ++n) {
    const bool now = envelope[n] > peak * (on ? 0.12 : 0.25);  // with hysteresis, for the ripple
    if (now == on) continue;
    const double length = (n - since) / dot;
    if (on) {
      // A dot is one unit and a dash three, so two units divides them.
      pattern += length < 2 ? "." : "-";
    } else if (since > 0 && length >= 2) {
      // Gaps are one unit inside a letter, three between letters and seven between words, hence
      // the limits of 2 and 5. The silence before the first tone has since == 0 and ends no
      // letter.
      decoded += letters.count(pattern) ? letters[pattern] : '*';
      pattern.clear();
      if (length >= 5) decoded += ' ';
    }
    on = now;
    since = n;
  }
  // No tone follows the last letter to close it, so it is added here.
  if (!pattern.empty()) decoded += letters.count(pattern) ? letters[pattern] : '*';
  EXPECT_EQ(decoded, text);
}

TEST(BandAudio, WithoutQskTheReceiverIsMutedWhileTheKeyIsDown) {
  PracticeSettings settings;
  settings.qsk = false;
  BandAudio band(1, settings, 600);
  std::vector<float> samples(4800);
  band.Render(samples.data(), samples.size(), false);  // the AGC settles on the noise
  band.Render(samples.data(), samples.size(), true);
  double tail = 0;
  // The first half of the block is left out, so the change to key down has time to settle.
  for (size_t n = 2400; n < samples.size(); ++n)
    tail = std::max(tail, static_cast<double>(std::abs(samples[n])));
  EXPECT_LT(tail, 1e-3);
  settings.qsk = true;
  BandAudio open(1, settings, 600);
  open.Render(samples.data(), samples.size(), false);
  open.Render(samples.data(), samples.size(), true);
  tail = 0;
  for (size_t n = 2400; n < samples.size(); ++n)
    tail = std::max(tail, static_cast<double>(std::abs(samples[n])));
  EXPECT_GT(tail, 1e-2);
}

}  // namespace
}  // namespace varno
