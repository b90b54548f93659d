// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The band as the operator hears it in practice: every simulated station's
// keyed CW (a few ms rise and fall, its own pitch offset, strength and
// Rayleigh fading), band noise and static crashes, through a 500 Hz receive
// filter and an AGC with a gain cap. Deterministic: the samples follow from
// the seed, the transmissions and the sample count alone.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/receiver_audio.h"
#include "practice/random_stream.h"
#include "practice/simulator.h"

namespace varno {

// A Rayleigh fading gain, as the ionosphere gives a steady signal: the
// magnitude of complex Gaussian noise low-pass filtered to `bandwidth_hz`
// (0.1 .. 0.6 Hz), its mean square 1. Stepped once per block.
class QsbFading {
 public:
  QsbFading(RandomStream stream, double bandwidth_hz, double block_seconds);
  double Next();

 private:
  RandomStream r_;
  double a_;
  double scale_;
  double i_ = 0, q_ = 0;
};

// The keyed elements of a text at wpm from sample `start`: on and off
// sample pairs.
struct KeyDown {
  uint64_t on, off;
};
std::vector<KeyDown> KeyDowns(const std::string& text, double wpm, uint64_t start, uint32_t sample_rate);

class BandAudio final : public ReceiverAudio {
 public:
  static constexpr uint32_t kRate = 48000;
  static constexpr size_t kBlock = 480;  // 10 ms: the fading's step

  // pitch_hz: the own sidetone's (SOUND); the stations lie around it.
  BandAudio(uint64_t seed, const PracticeSettings& settings, uint32_t pitch_hz);

  // The practice thread: a station's transmission from sample `at` on;
  // one whose start has passed when it is rendered starts at once.
  void Add(int station, const Transmission& t, uint64_t at);
  // The practice thread: the engine tick `tick` is the sample rendered
  // now; AddAtTick places a transmission by its tick from there.
  void Anchor(uint64_t tick);
  void AddAtTick(const Transmission& t);
  // The sample the next Render begins with.
  uint64_t Position() const { return position_.load(); }

  void Render(float* out, size_t frames, bool own_keyed) override;

  // How station n sounds: its offset from the pitch, strength and fading
  // bandwidth, the same for a seed.
  struct Station {
    double offset_hz, amplitude, qsb_hz;
  };
  static Station SoundOf(uint64_t seed, int station);

 private:
  struct Voice {
    int station = 0;
    double pitch_hz = 0;
    double amplitude = 0;
    QsbFading* fading = nullptr;   // in fadings_
    double gain = 1, gain_to = 1;  // the fading across the block
    double phase = 0;
    std::vector<KeyDown> keyed;
    size_t next = 0;  // the first element not yet over
    uint64_t end = 0;
  };
  void TakeAdded();
  void StartQrm(uint64_t sample);

  const uint64_t seed_;
  const PracticeSettings settings_;
  const uint32_t pitch_hz_;
  RandomStream noise_;
  std::mutex added_mutex_;
  std::vector<std::pair<int, std::pair<Transmission, uint64_t>>> added_;  // guarded by added_mutex_
  std::vector<Voice> voices_;                                             // the sound thread's
  std::map<int, QsbFading> fadings_;                                      // by station; QRM below 0
  int qrm_count_ = 0;
  std::atomic<uint64_t> position_{0};  // written by the sound thread alone
  uint64_t anchor_tick_ = 0;           // guarded by added_mutex_
  uint64_t anchor_sample_ = 0;         // guarded by added_mutex_
  // The receive filter: a two-pole band-pass at the pitch, 500 Hz wide.
  double b0_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
  double agc_ = 0;   // the level the AGC follows
  double mute_ = 1;  // the receiver's gain around the own keying
};

}  // namespace varno
