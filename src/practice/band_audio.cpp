// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/band_audio.h"

#include <algorithm>
#include <cmath>

#include "keyer/tick/morse.h"

namespace varno {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRiseSeconds = 0.005;
constexpr uint64_t kAudioStream = 0xA0D10000;

// The raised-cosine edge of a keyed element, 0 .. 1 over the rise time.
double Edge(double t) {
  if (t <= 0) return 0;
  if (t >= kRiseSeconds) return 1;
  return 0.5 - 0.5 * std::cos(kPi * t / kRiseSeconds);
}

}  // namespace

QsbFading::QsbFading(RandomStream stream, double bandwidth_hz, double block_seconds)
    : r_(stream), a_(1 - std::exp(-2 * kPi * bandwidth_hz * block_seconds)) {
  // A one-pole low-pass of unit white noise has the variance a / (2 - a):
  // scaled so that I and Q give a mean square of 1 together.
  scale_ = std::sqrt((2 - a_) / a_ / 2);
  // Start in the filter's steady state, not at zero.
  i_ = r_.Gaussian() * std::sqrt(a_ / (2 - a_));
  q_ = r_.Gaussian() * std::sqrt(a_ / (2 - a_));
}

double QsbFading::Next() {
  i_ += a_ * (r_.Gaussian() - i_);
  q_ += a_ * (r_.Gaussian() - q_);
  return scale_ * std::sqrt(i_ * i_ + q_ * q_);
}

std::vector<KeyDown> KeyDowns(const std::string& text, double wpm, uint64_t start, uint32_t sample_rate) {
  const double dot = 1.2 / wpm * sample_rate;
  std::vector<KeyDown> keyed;
  double at = static_cast<double>(start);
  bool after_char = false;
  for (char c : text) {
    if (c == ' ') {
      at += 7 * dot;
      after_char = false;
      continue;
    }
    if (after_char) at += 3 * dot;
    const std::string_view pattern = MorsePattern(static_cast<uint8_t>(c));
    for (size_t n = 0; n < pattern.size(); ++n) {
      const double length = (pattern[n] == '-' ? 3 : 1) * dot;
      keyed.push_back({static_cast<uint64_t>(at), static_cast<uint64_t>(at + length)});
      at += length + (n + 1 < pattern.size() ? dot : 0);
    }
    after_char = !pattern.empty();
  }
  return keyed;
}

BandAudio::BandAudio(uint64_t seed, const PracticeSettings& settings, uint32_t pitch_hz)
    : seed_(seed), settings_(settings), pitch_hz_(pitch_hz), noise_(seed, kAudioStream) {
  // A two-pole resonator: centre at the pitch, the poles' radius setting
  // the width (about 500 Hz at -3 dB), peak gain 1.
  const double r = std::exp(-kPi * 500.0 / kRate);
  const double w = 2 * kPi * pitch_hz_ / kRate;
  a1_ = -2 * r * std::cos(w);
  a2_ = r * r;
  b0_ = (1 - r * r) * std::sin(w);
}

BandAudio::Station BandAudio::SoundOf(uint64_t seed, int station) {
  RandomStream r(seed, kAudioStream + 1 + static_cast<uint64_t>(station));
  Station s;
  // Gaussian, limited to +-300 Hz around the pitch.
  s.offset_hz = std::clamp(r.Gaussian() * 120.0, -300.0, 300.0);
  s.amplitude = 0.15 + 0.6 * r.Uniform() * r.Uniform();
  s.qsb_hz = r.Between(0.1, 0.6);
  return s;
}

void BandAudio::Add(int station, const Transmission& t, uint64_t at) {
  std::lock_guard lock(added_mutex_);
  added_.push_back({station, {t, at}});
}

void BandAudio::Anchor(uint64_t tick) {
  std::lock_guard lock(added_mutex_);
  anchor_tick_ = tick;
  anchor_sample_ = position_.load();
}

void BandAudio::AddAtTick(const Transmission& t) {
  uint64_t at = 0;
  {
    std::lock_guard lock(added_mutex_);
    const double ticks = t.tick > anchor_tick_ ? static_cast<double>(t.tick - anchor_tick_) : 0.0;
    at = anchor_sample_ + static_cast<uint64_t>(ticks * kRate / kTicksPerSecond);
  }
  Add(t.station, t, at);
}

void BandAudio::TakeAdded() {
  // Never waits: what is being added now comes with the next period.
  std::unique_lock lock(added_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  for (auto& [station, sent] : added_) {
    const Station sound = SoundOf(seed_, station);
    // One fading a station, carried from one transmission to its next.
    auto fading = fadings_.find(station);
    if (fading == fadings_.end()) {
      RandomStream stream(seed_, kAudioStream + 0x100000 + static_cast<uint64_t>(station));
      fading = fadings_.emplace(station, QsbFading(stream, sound.qsb_hz, static_cast<double>(kBlock) / kRate))
                   .first;
    }
    Voice v;
    v.station = station;
    v.pitch_hz = pitch_hz_ + sound.offset_hz;
    v.amplitude = sound.amplitude;
    v.fading = &fading->second;
    const uint64_t start = std::max(sent.second, position_.load());
    v.keyed = KeyDowns(sent.first.text, sent.first.wpm, start, kRate);
    v.end = v.keyed.empty() ? start : v.keyed.back().off + static_cast<uint64_t>(kRiseSeconds * kRate) + 1;
    voices_.push_back(std::move(v));
  }
  added_.clear();
}

void BandAudio::StartQrm(uint64_t sample) {
  // Another station near the frequency: a CQ or a QRL?, fast, once to three
  // times; its own fading, its own place beside the pile-up.
  const int n = ++qrm_count_;
  const int times = 1 + noise_.Below(3);
  std::string call = "LA";
  call += static_cast<char>('1' + noise_.Below(9));
  for (int k = 0; k < 2; ++k) call += static_cast<char>('A' + noise_.Below(26));
  const std::string once = noise_.Chance(0.3) ? "QRL?" : "CQ TEST " + call + " " + call;
  std::string text = once;
  for (int k = 1; k < times; ++k) text += " " + once;
  const double wpm = noise_.Between(30, 45);
  const double side = noise_.Chance(0.5) ? 1 : -1;
  auto fading =
      fadings_
          .emplace(-n, QsbFading(RandomStream(seed_, kAudioStream + 0x200000 + static_cast<uint64_t>(n)),
                                 noise_.Between(0.1, 0.6), static_cast<double>(kBlock) / kRate))
          .first;
  Voice v;
  v.station = -n;
  v.pitch_hz = pitch_hz_ + side * noise_.Between(100, 400);
  v.amplitude = noise_.Between(0.2, 0.6);
  v.fading = &fading->second;
  v.keyed = KeyDowns(text, wpm, sample, kRate);
  v.end = v.keyed.empty() ? sample : v.keyed.back().off + static_cast<uint64_t>(kRiseSeconds * kRate) + 1;
  voices_.push_back(std::move(v));
}

void BandAudio::Render(float* out, size_t frames, bool own_keyed) {
  TakeAdded();
  const double noise_level = settings_.noise * 0.02;
  const double qrn_chance = settings_.qrn * 0.00002;
  const double qsb_depth = settings_.qsb / 9.0;
  for (size_t n = 0; n < frames; ++n) {
    const uint64_t sample = position_.load(std::memory_order_relaxed) + n;
    // About once in four minutes.
    if (sample % kBlock == 0 && settings_.qrm && noise_.Chance(0.00004)) StartQrm(sample);
    if (sample % kBlock == 0)
      for (Voice& v : voices_) {
        v.gain = v.gain_to;
        v.gain_to = (1 - qsb_depth) + qsb_depth * v.fading->Next();
      }
    double x = noise_level * noise_.Gaussian();
    if (noise_.Chance(qrn_chance)) x += (noise_.Chance(0.5) ? 1 : -1) * 20 * std::max(noise_level, 0.02);
    const double blend = static_cast<double>(sample % kBlock) / kBlock;
    for (Voice& v : voices_) {
      double envelope = 0;
      const uint64_t rise = static_cast<uint64_t>(kRiseSeconds * kRate);
      while (v.next < v.keyed.size() && v.keyed[v.next].off + rise <= sample) ++v.next;
      for (size_t e = v.next; e < v.keyed.size(); ++e) {
        const KeyDown& k = v.keyed[e];
        if (sample + rise < k.on) break;
        if (sample >= k.on && sample < k.off + static_cast<uint64_t>(kRiseSeconds * kRate)) {
          const double t_on = static_cast<double>(sample - k.on) / kRate;
          const double t_off = sample >= k.off ? static_cast<double>(sample - k.off) / kRate : 0;
          envelope = Edge(t_on) * (1 - Edge(t_off));
          break;
        }
      }
      v.phase += v.pitch_hz / kRate;
      v.phase -= std::floor(v.phase);
      if (envelope > 0)
        x += v.amplitude * (v.gain + (v.gain_to - v.gain) * blend) * envelope * std::sin(2 * kPi * v.phase);
    }
    // The receive filter.
    const double y = b0_ * x - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    // The AGC: fast attack, slow release, the gain never above 4, so the
    // noise is not blown up to full strength before the first signal.
    const double level = std::abs(y);
    agc_ = level > agc_ ? agc_ + 0.05 * (level - agc_) : agc_ * 0.99995;
    const double gain = std::min(4.0, 0.5 / std::max(agc_, 1e-6));
    // Without QSK the receiver is muted while the own key is down and
    // comes back over about 10 ms.
    const double mute_to = own_keyed && !settings_.qsk ? 0.0 : 1.0;
    mute_ += (mute_to - mute_) * (mute_to < mute_ ? 0.2 : 0.002);
    out[n] = static_cast<float>(std::clamp(y * gain * mute_, -1.0, 1.0));
  }
  position_.store(position_.load() + frames);
  std::erase_if(voices_, [this](const Voice& v) {
    if (v.end >= position_.load()) return false;
    if (v.station < 0) fadings_.erase(v.station);  // QRM comes once
    return true;
  });
}

}  // namespace varno
