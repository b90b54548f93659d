#pragma once
// The sidetone on Linux: the PC speaker model drives one of these sound
// backends, chosen by VARNO_SIDETONE. Every backend takes ToneOn and
// ToneOff from the timer thread without blocking or allocating (an atomic
// store, at most one non-blocking write) and makes the sound on a thread of
// its own. Without a sound device there is no sidetone and the keyer goes
// on.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/backends.h"

namespace varno {

// What VARNO_SIDETONE asks for: unset, empty or "default" is the ALSA
// default device; "off"; "pcspkr" (the PC speaker's input device);
// "wav:FILE"; anything else names an ALSA device ("hw:0", "plughw:1,0").
struct SidetoneChoice {
  enum class Kind { kAlsa, kPcSpeaker, kOff, kWav };
  Kind kind = Kind::kAlsa;
  std::string name = "default";  // the ALSA device or the WAV file
  bool operator==(const SidetoneChoice&) const = default;
};

SidetoneChoice ParseSidetone(const std::optional<std::string>& value);

// Opens the chosen backend. Null when there is to be no sidetone; then
// `note` says why, unless it was switched off.
std::unique_ptr<SpeakerBackend> OpenSidetone(const SidetoneChoice& choice, std::string* note);

// The speaker as the timer thread leaves it, for a sound thread that reads
// it once per period and sleeps while it stays silent.
class SpeakerState {
 public:
  SpeakerState();
  ~SpeakerState();
  SpeakerState(const SpeakerState&) = delete;
  SpeakerState& operator=(const SpeakerState&) = delete;

  // The timer thread: never blocks, never allocates.
  void Set(uint32_t hz);  // 0: off
  uint32_t hz() const { return hz_.load(); }

  // The sound thread: sleeps until the speaker is on or Stop is called.
  void WaitForTone();
  // Ends WaitForTone and every later one.
  void Stop();
  bool stopped() const { return stopped_.load(); }

 private:
  std::atomic<uint32_t> hz_{0};
  std::atomic<bool> waiting_{false};
  std::atomic<bool> stopped_{false};
  int wake_fd_ = -1;  // eventfd
};

// ALSA: 48 kHz mono, periods of about 2.5 ms with about two of them queued,
// so the tone follows the key within about 5 ms. The stream runs while
// there is something to hear and a second after; then it stops until the
// next tone, so an idle keyer wakes nobody.
class AlsaSidetone final : public SpeakerBackend {
 public:
  static constexpr unsigned kRate = 48000;
  static constexpr unsigned kPeriodUs = 2500;
  static constexpr unsigned kBufferUs = 10000;
  static constexpr double kHangoverSeconds = 1.0;

  // Null and the reason when the device cannot be opened as asked.
  static std::unique_ptr<AlsaSidetone> Open(const std::string& device, std::string* error);
  ~AlsaSidetone() override;

  void ToneOn(uint32_t hz) override { state_.Set(hz); }
  void ToneOff() override { state_.Set(0); }

  // What the device granted.
  unsigned rate() const { return rate_; }
  unsigned channels() const { return channels_; }
  unsigned long period_frames() const { return period_frames_; }
  unsigned long buffer_frames() const { return buffer_frames_; }
  // Frames handed to the device so far; false from ok() once it failed.
  uint64_t rendered_frames() const { return rendered_.load(); }
  bool ok() const { return ok_.load(); }

 private:
  AlsaSidetone() = default;
  void Run();

  void* pcm_ = nullptr;  // snd_pcm_t
  unsigned rate_ = 0;
  unsigned channels_ = 1;
  unsigned long period_frames_ = 0;
  unsigned long buffer_frames_ = 0;
  SpeakerState state_;
  std::atomic<uint64_t> rendered_{0};
  std::atomic<bool> ok_{true};
  std::thread thread_;
};

// The PC speaker itself through its input-event device (EV_SND,
// SND_TONE): the kernel programs the speaker's timer, so the tone is as
// immediate as on the PC. Needs write access to the device (the "input"
// group on most systems).
class PcSpeakerSidetone final : public SpeakerBackend {
 public:
  static std::unique_ptr<PcSpeakerSidetone> Open(const std::string& dev_root, std::string* error);
  ~PcSpeakerSidetone() override;  // silences the speaker

  void ToneOn(uint32_t hz) override;
  void ToneOff() override;

  // For a crash signal handler: silences the speaker, async-signal-safe.
  static void EmergencySilence();

 private:
  explicit PcSpeakerSidetone(int fd) : fd_(fd) {}
  void Send(uint32_t hz);

  const int fd_;
  std::atomic<uint32_t> shown_{0};
};

// The PC speaker's event device under dev_root: input/by-path/*pcspkr*,
// else the first input/event* that can sound a tone. "" when none.
std::string FindPcSpeaker(const std::string& dev_root = "/dev");

// A 16-bit mono PCM WAV file whose header is fixed up at Close.
class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() { Close(); }

  // 0 or an errno value.
  int Open(const std::string& path, uint32_t sample_rate);
  int Append(const int16_t* samples, size_t count);
  // Writes the sizes into the header and closes; 0 or an errno value.
  int Close();

 private:
  int fd_ = -1;
  uint64_t data_bytes_ = 0;
};

// wav:FILE: what the sidetone would sound like, written in real time (on
// CLOCK_MONOTONIC, period by period as ALSA would play it) into a WAV file,
// silences included, from the start of the program to its end.
class WavSidetone final : public SpeakerBackend {
 public:
  static constexpr unsigned kRate = 48000;
  static constexpr unsigned kPeriodFrames = 120;  // 2.5 ms

  static std::unique_ptr<WavSidetone> Open(const std::string& path, std::string* error);
  ~WavSidetone() override;  // renders up to now, fixes the header

  void ToneOn(uint32_t hz) override { state_.Set(hz); }
  void ToneOff() override { state_.Set(0); }

  uint64_t rendered_frames() const { return rendered_.load(); }

 private:
  WavSidetone() = default;
  void Run();

  WavWriter file_;
  SpeakerState state_;
  std::atomic<uint64_t> rendered_{0};
  std::thread thread_;
};

}  // namespace varno
