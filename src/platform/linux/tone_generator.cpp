// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/tone_generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varno {

ToneGenerator::ToneGenerator(uint32_t sample_rate, double ramp_seconds, double level)
    : rate_(sample_rate),
      ramp_(std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(ramp_seconds * sample_rate)))),
      amplitude_(level * 32767.0),
      envelope_(ramp_ + 1) {
  for (uint32_t k = 0; k <= ramp_; ++k)
    envelope_[k] = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(k) / ramp_);
}

void ToneGenerator::Apply(uint32_t hz) {
  hz_ = hz;
  // A new frequency takes over at once, with the phase running on; an off
  // keeps the frequency for the ramp down.
  if (hz) sounding_ = hz;
}

void ToneGenerator::Render(int16_t* out, size_t frames, const Change* changes, size_t count) {
  size_t next = 0;
  for (size_t i = 0; i < frames; ++i) {
    while (next < count && changes[next].at <= i) Apply(changes[next++].hz);
    if (step_ == 0 && hz_ == 0) {
      phase_ = 0;  // the next tone starts from a zero crossing
      out[i] = 0;
      continue;
    }
    const double sample = amplitude_ * envelope_[step_] * std::sin(2 * std::numbers::pi * phase_);
    out[i] = static_cast<int16_t>(std::lround(sample));
    phase_ += static_cast<double>(sounding_) / rate_;
    phase_ -= std::floor(phase_);
    if (hz_ && step_ < ramp_) ++step_;
    if (!hz_ && step_ > 0) --step_;
  }
  while (next < count) Apply(changes[next++].hz);
}

}  // namespace varno
