// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidetone's samples: a sine at the speaker's frequency that fades in
// and out over a raised-cosine ramp at every start and stop, so a keyed
// element sounds without a click. A pure piece: the sound backends feed it
// the speaker's state once per period, tests feed it changes at chosen
// samples.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varno {

class ToneGenerator {
 public:
  // A change of the speaker at sample `at` of a Render call: on at `hz`,
  // or off when hz is 0.
  struct Change {
    size_t at;
    uint32_t hz;
  };

  static constexpr double kRampSeconds = 0.004;
  static constexpr double kLevel = 0.3;  // of full scale

  explicit ToneGenerator(uint32_t sample_rate, double ramp_seconds = kRampSeconds, double level = kLevel);

  // Renders `frames` mono samples. `changes` are in order of `at`, each
  // below `frames`; the speaker keeps its state from one call to the next.
  void Render(int16_t* out, size_t frames, const Change* changes = nullptr, size_t count = 0);

  // Off, and the last ramp down finished: every further sample is 0 until
  // the next change.
  bool Silent() const { return hz_ == 0 && step_ == 0; }

  uint32_t sample_rate() const { return rate_; }
  uint32_t ramp_frames() const { return ramp_; }
  double amplitude() const { return amplitude_; }
  // The ramp's gain at step 0 ... ramp_frames(): 0.5 - 0.5 cos(pi k / R).
  double Envelope(uint32_t step) const { return envelope_[step]; }

 private:
  void Apply(uint32_t hz);

  const uint32_t rate_;
  const uint32_t ramp_;
  const double amplitude_;
  std::vector<double> envelope_;
  uint32_t hz_ = 0;        // what the speaker is told: 0 for off
  uint32_t sounding_ = 0;  // the frequency heard, kept through a ramp down
  uint32_t step_ = 0;      // place on the ramp, 0 (silent) ... ramp_ (full)
  double phase_ = 0;       // in cycles, 0 <= phase_ < 1
};

}  // namespace varno
