// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidetone on Linux: the PC speaker model drives one of these sound
// backends, chosen by VARNO_SIDETONE. Every backend takes ToneOn and
// ToneOff from the timer thread without blocking or allocating (an atomic
// store, at most one non-blocking write) and makes the sound on a thread of
// its own. Without a sound device there is no sidetone and the keyer goes
// on.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends.h"
#include "platform/linux/open_result.h"
#include "platform/receiver_audio.h"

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

// Opens the chosen backend. None when there is to be no sidetone; then the
// error says why ("no sidetone: ..."), unless it was switched off.
OpenResult<SpeakerBackend> OpenSidetone(const SidetoneChoice& choice);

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
  // A receiver is to be heard: the stream runs without a tone too.
  void SetListening(bool listening);
  bool listening() const { return listening_.load(); }

 private:
  std::atomic<bool> listening_{false};
  std::atomic<uint32_t> hz_{0};
  std::atomic<bool> waiting_{false};
  std::atomic<bool> stopped_{false};
  int wake_fd_ = -1;  // eventfd
};

// The receiver a practice contest's band plays through the sidetone's
// stream, mixed under the own tone.
class ReceiverMix {
 public:
  // Any thread but the sound thread: from the next period on; a period
  // under way is waited for, so a receiver taken away is no longer used.
  void Set(ReceiverAudio* receiver);
  // The sound thread: adds `frames` of the receiver at `rate` into mono.
  // False when none is there, or it was made for another rate.
  bool MixInto(int16_t* mono, size_t frames, unsigned rate, bool own_keyed);

  static constexpr unsigned kRate = 48000;  // what a receiver is made for

 private:
  std::mutex mutex_;
  ReceiverAudio* receiver_ = nullptr;  // guarded by mutex_
  std::vector<float> buffer_;          // guarded by mutex_
};

// Hears receiver through the sidetone's stream (the sound card or
// wav:FILE); null takes it away. False when the backend has no stream to
// mix it into (the PC speaker).
bool AttachReceiver(SpeakerBackend* speaker, ReceiverAudio* receiver);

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

  // None and the reason when the device cannot be opened as asked.
  static OpenResult<AlsaSidetone> Open(const std::string& device);
  ~AlsaSidetone() override;

  void ToneOn(uint32_t hz) override { state_.Set(hz); }
  void ToneOff() override { state_.Set(0); }

  void Listen(ReceiverAudio* receiver) {
    receiver_.Set(receiver);
    state_.SetListening(receiver != nullptr);
  }

  // What the device granted.
  unsigned rate() const { return rate_; }
  unsigned channels() const { return channels_; }
  unsigned long period_frames() const { return period_frames_; }
  unsigned long buffer_frames() const { return buffer_frames_; }
  // Frames handed to the device so far; false from ok() once it failed.
  uint64_t rendered_frames() const { return rendered_.load(); }
  bool ok() const { return ok_.load(); }
  // The underruns so far: the device ran dry before the next period came.
  uint64_t late_periods() const { return late_.load(); }

 private:
  AlsaSidetone() = default;
  void Run();

  void* pcm_ = nullptr;  // snd_pcm_t
  unsigned rate_ = 0;
  unsigned channels_ = 1;
  unsigned long period_frames_ = 0;
  unsigned long buffer_frames_ = 0;
  SpeakerState state_;
  ReceiverMix receiver_;
  std::atomic<uint64_t> rendered_{0};
  std::atomic<uint64_t> late_{0};
  std::atomic<bool> ok_{true};
  std::thread thread_;
};

// The PC speaker itself through its input-event device (EV_SND,
// SND_TONE): the kernel programs the speaker's timer, so the tone is as
// immediate as on the PC. Needs write access to the device (the "input"
// group on most systems).
class PcSpeakerSidetone final : public SpeakerBackend {
 public:
  static OpenResult<PcSpeakerSidetone> Open(const std::string& dev_root);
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

// A 16-bit mono PCM WAV file whose header is fixed up at Close. The target
// may be a named pipe (a player reading it as it comes): it is opened and
// written without blocking, a pipe without a reader is refused, and audio
// the reader has no room for is dropped rather than waited for. A stream
// has no sizes to fix up; its header says "as long as it goes".
class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() { Close(); }

  // 0 or an errno value (ENXIO: a pipe that nobody reads).
  int Open(const std::string& path, uint32_t sample_rate);
  // 0 (also when a full pipe made it drop the samples) or an errno value.
  int Append(const int16_t* samples, size_t count);
  // Writes the sizes into the header of a file and closes; 0 or an errno
  // value.
  int Close();

  // Samples a full pipe had no room for.
  uint64_t dropped() const { return dropped_; }
  // Bytes of samples the file or pipe took.
  uint64_t data_bytes() const { return data_bytes_; }

 private:
  int fd_ = -1;
  bool stream_ = false;  // a pipe or a device: no sizes to fix up
  uint64_t data_bytes_ = 0;
  uint64_t dropped_ = 0;
  std::vector<unsigned char> bytes_;  // the samples being written
  std::vector<unsigned char> rest_;   // what a pipe took only part of
};

// wav:FILE: what the sidetone would sound like, written in real time (on
// CLOCK_MONOTONIC, period by period as ALSA would play it) into a WAV file
// while the keyer sends: every tone with the silences between, a silence
// longer than kLongestGapFrames cut to that length. So the file grows by
// 96 kB a second of sending, not of the contest.
class WavSidetone final : public SpeakerBackend {
 public:
  static constexpr unsigned kRate = 48000;
  static constexpr unsigned kPeriodFrames = 120;  // 2.5 ms
  static constexpr unsigned kLongestGapFrames = kRate;
  // The teardown waits no longer than this for the sound thread (a disk
  // that stalls a write); then it goes, leaving the thread to the exit.
  static constexpr int kTeardownMs = 250;

  static OpenResult<WavSidetone> Open(const std::string& path);
  ~WavSidetone() override;  // renders up to now, fixes the header

  void ToneOn(uint32_t hz) override { core_->state.Set(hz); }
  void ToneOff() override { core_->state.Set(0); }
  // With a receiver the file holds the whole band as it sounds, silences
  // and all.
  void Listen(ReceiverAudio* receiver) {
    core_->receiver.Set(receiver);
    core_->state.SetListening(receiver != nullptr);
  }

  // Frames of the grid rendered or passed over as silence, so far.
  uint64_t rendered_frames() const { return core_->rendered.load(); }
  // Frames the file took so far.
  uint64_t written_frames() const { return core_->written.load(); }
  // Periods begun more than a period after their time (where a sound card
  // would have run dry), so far.
  uint64_t late_periods() const { return core_->late.load(); }
  // "" while the file takes every write; after the first that fails
  // (a full disk), one line saying so. The file stops there, the keyer goes
  // on.
  std::string Trouble() const;
  // Called once, on the sound thread, with that line when it comes; null
  // to stop, before whatever it reaches goes away.
  void OnTrouble(std::function<void(const std::string&)> tell);

 private:
  // What the sound thread uses: it may outlive the object when a write
  // hangs at the teardown.
  struct Core {
    std::string path;
    WavWriter file;
    SpeakerState state;
    ReceiverMix receiver;
    std::atomic<uint64_t> rendered{0};
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> late{0};
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;                             // guarded by mutex
    std::string trouble;                           // guarded by mutex
    std::function<void(const std::string&)> tell;  // guarded by mutex
  };

  WavSidetone() = default;
  static void Run(Core& core);

  std::shared_ptr<Core> core_ = std::make_shared<Core>();
  std::thread thread_;
};

}  // namespace varno
