// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/sidetone.h"

#include <alsa/asoundlib.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/linux/tone_generator.h"
#include "platform/threads.h"

namespace varno {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

int64_t MonotonicNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * kNsPerSecond + now.tv_nsec;
}

void SleepUntil(int64_t ns) {
  struct timespec at;
  at.tv_sec = ns / kNsPerSecond;
  at.tv_nsec = ns % kNsPerSecond;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// The sound threads run just below the timer thread when the system lets
// them, so a busy machine does not starve the sidetone; else as they are.
void TryRealTime() {
  struct sched_param param {};
  param.sched_priority = 5;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// ALSA writes its complaints to standard error, which is the operator's
// screen here; a failure is reported once through OpenSidetone instead.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The PC speaker's descriptor for a crash handler, which can reach nothing
// else: the process's one speaker device, -1 while none is open.
std::atomic<int> g_pc_speaker_fd{-1};

void SendTone(int fd, uint32_t hz) {
  struct input_event event {};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = static_cast<int>(std::min<uint32_t>(hz, 32767));
  [[maybe_unused]] ssize_t n = write(fd, &event, sizeof event);
}

void PutLe(unsigned char* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

int WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

// --- Choosing -------------------------------------------------------------

SidetoneChoice ParseSidetone(const std::optional<std::string>& value) {
  if (!value || value->empty()) return {};
  const std::string lower = Lower(*value);
  if (lower == "default") return {};
  if (lower == "off") return {SidetoneChoice::Kind::kOff, ""};
  if (lower == "pcspkr") return {SidetoneChoice::Kind::kPcSpeaker, ""};
  if (lower.rfind("wav:", 0) == 0) return {SidetoneChoice::Kind::kWav, value->substr(4)};
  return {SidetoneChoice::Kind::kAlsa, *value};
}

namespace {

template <class T>
OpenResult<SpeakerBackend> AsSpeaker(OpenResult<T> result) {
  return {std::move(result.opened), std::move(result.error)};
}

}  // namespace

OpenResult<SpeakerBackend> OpenSidetone(const SidetoneChoice& choice) {
  OpenResult<SpeakerBackend> result;
  switch (choice.kind) {
    case SidetoneChoice::Kind::kOff:
      return {};
    case SidetoneChoice::Kind::kAlsa:
      result = AsSpeaker(AlsaSidetone::Open(choice.name));
      break;
    case SidetoneChoice::Kind::kPcSpeaker:
      result = AsSpeaker(PcSpeakerSidetone::Open("/dev"));
      break;
    case SidetoneChoice::Kind::kWav:
      result = AsSpeaker(WavSidetone::Open(choice.name));
      break;
  }
  result.error = result.opened ? "" : "no sidetone: " + result.error;
  return result;
}

// --- The speaker's state between the timer thread and a sound thread ----

SpeakerState::SpeakerState() : wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SpeakerState::~SpeakerState() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

void SpeakerState::Set(uint32_t hz) {
  hz_.store(hz);
  // The sound thread announced its sleep before it looked at hz_ for the
  // last time: it either saw this tone or is woken for it.
  if (hz && waiting_.load() && wake_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
  }
}

void SpeakerState::SetListening(bool listening) {
  listening_.store(listening);
  if (listening && waiting_.load() && wake_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
  }
}

void ReceiverMix::Set(ReceiverAudio* receiver) {
  std::lock_guard lock(mutex_);
  receiver_ = receiver;
}

bool ReceiverMix::MixInto(int16_t* mono, size_t frames, unsigned rate, bool own_keyed) {
  std::lock_guard lock(mutex_);
  if (!receiver_ || rate != kRate) return false;
  if (buffer_.size() < frames) buffer_.resize(frames);
  receiver_->Render(buffer_.data(), frames, own_keyed);
  // The band a little under the own tone's level.
  for (size_t i = 0; i < frames; ++i) {
    const int mixed = mono[i] + static_cast<int>(buffer_[i] * 0.6f * 32767.0f);
    mono[i] = static_cast<int16_t>(std::clamp(mixed, -32767, 32767));
  }
  return true;
}

bool AttachReceiver(SpeakerBackend* speaker, ReceiverAudio* receiver) {
  if (auto* alsa = dynamic_cast<AlsaSidetone*>(speaker)) {
    alsa->Listen(receiver);
    return true;
  }
  if (auto* wav = dynamic_cast<WavSidetone*>(speaker)) {
    wav->Listen(receiver);
    return true;
  }
  return false;
}

void SpeakerState::WaitForTone() {
  waiting_.store(true);
  while (hz_.load() == 0 && !stopped_.load() && !listening_.load()) {
    struct pollfd wake {
      wake_fd_, POLLIN, 0
    };
    poll(&wake, 1, wake_fd_ >= 0 ? -1 : 10);
    uint64_t count;
    [[maybe_unused]] ssize_t n = read(wake_fd_, &count, sizeof count);
  }
  waiting_.store(false);
}

void SpeakerState::Stop() {
  stopped_.store(true);
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
  }
}

// --- ALSA -----------------------------------------------------------------

OpenResult<AlsaSidetone> AlsaSidetone::Open(const std::string& device) {
  snd_lib_error_set_handler(&QuietAlsa);
  std::unique_ptr<AlsaSidetone> self(new AlsaSidetone());
  snd_pcm_t* pcm = nullptr;
  auto fail = [&](const char* step, int code) {
    if (pcm) snd_pcm_close(pcm);
    return OpenResult<AlsaSidetone>{nullptr,
                                    "ALSA device \"" + device + "\": " + step + ": " + snd_strerror(code)};
  };
  // Not blocking on open: a device in use by another program fails at
  // once instead of holding up the start.
  int code = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (code < 0) return fail("cannot open", code);
  if ((code = snd_pcm_nonblock(pcm, 0)) < 0) return fail("cannot open", code);

  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  unsigned rate = kRate, period_us = kPeriodUs, buffer_us = kBufferUs, channels = 1;
  if ((code = snd_pcm_hw_params_any(pcm, hw)) < 0 ||
      (code = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
      (code = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16)) < 0)
    return fail("no 16-bit samples", code);
  if (snd_pcm_hw_params_set_channels(pcm, hw, 1) < 0 &&
      (code = snd_pcm_hw_params_set_channels_near(pcm, hw, &channels)) < 0)
    return fail("no channels", code);
  snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
  if ((code = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr)) < 0 ||
      (code = snd_pcm_hw_params_set_period_time_near(pcm, hw, &period_us, nullptr)) < 0 ||
      (code = snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_us, nullptr)) < 0 ||
      (code = snd_pcm_hw_params(pcm, hw)) < 0)
    return fail("cannot set 48 kHz, 2.5 ms periods", code);
  snd_pcm_uframes_t period = 0, buffer = 0;
  snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
  snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  snd_pcm_hw_params_get_channels(hw, &channels);
  if (period == 0 || buffer < 2 * period) return fail("buffer too small", -EINVAL);

  // Playing starts with the first period; the thread wakes when one period
  // is left queued.
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  if ((code = snd_pcm_sw_params_current(pcm, sw)) < 0 ||
      (code = snd_pcm_sw_params_set_start_threshold(pcm, sw, period)) < 0 ||
      (code = snd_pcm_sw_params_set_avail_min(pcm, sw, buffer - period)) < 0 ||
      (code = snd_pcm_sw_params(pcm, sw)) < 0)
    return fail("cannot set the start", code);

  self->pcm_ = pcm;
  self->rate_ = rate;
  self->channels_ = channels;
  self->period_frames_ = period;
  self->buffer_frames_ = buffer;
  self->thread_ = StartThread([raw = self.get()] { raw->Run(); });
  return {std::move(self), {}};
}

AlsaSidetone::~AlsaSidetone() {
  state_.Stop();
  if (thread_.joinable()) thread_.join();
  if (pcm_) snd_pcm_close(static_cast<snd_pcm_t*>(pcm_));
}

void AlsaSidetone::Run() {
  TryRealTime();
  snd_pcm_t* const pcm = static_cast<snd_pcm_t*>(pcm_);
  const snd_pcm_uframes_t period = period_frames_;
  const snd_pcm_sframes_t queue_target = static_cast<snd_pcm_sframes_t>(2 * period);
  const uint64_t hangover = static_cast<uint64_t>(kHangoverSeconds * rate_);
  ToneGenerator generator(rate_);
  std::vector<int16_t> mono(period), frames(period * channels_);
  uint32_t told_hz = 0;
  uint64_t silent_frames = hangover;  // idle from the start
  // A device that takes samples as fast as they come (ALSA's "null")
  // must not be fed faster than it would play: never more than the buffer
  // ahead of the clock, with 1 % to spare for a sound card whose clock runs
  // fast, so a real device always paces the thread by its queue.
  int64_t stream_start_ns = MonotonicNs();
  uint64_t stream_frames = 0;
  auto pace = [&] {
    if (stream_frames <= buffer_frames_) return;
    const double ahead_s = static_cast<double>(stream_frames - buffer_frames_) / (rate_ * 1.01);
    const int64_t due_ns = stream_start_ns + static_cast<int64_t>(ahead_s * kNsPerSecond);
    if (due_ns > MonotonicNs()) SleepUntil(due_ns);
  };

  while (!state_.stopped()) {
    if (generator.Silent() && state_.hz() == 0 && silent_frames >= hangover && !state_.listening()) {
      snd_pcm_drop(pcm);
      state_.WaitForTone();
      if (state_.stopped()) break;
      if (snd_pcm_prepare(pcm) < 0) break;
      silent_frames = 0;
      stream_start_ns = MonotonicNs();
      stream_frames = 0;
    }

    const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
    if (avail < 0) {
      if (avail == -EPIPE) late_.fetch_add(1);
      if (snd_pcm_recover(pcm, static_cast<int>(avail), 1) < 0) break;
      continue;
    }
    if (static_cast<snd_pcm_sframes_t>(buffer_frames_) - avail >= queue_target) {
      const int ready = snd_pcm_wait(pcm, 100);
      if (ready == -EPIPE) late_.fetch_add(1);
      if (ready < 0 && snd_pcm_recover(pcm, ready, 1) < 0) break;
      continue;
    }
    pace();

    const uint32_t hz = state_.hz();
    const ToneGenerator::Change change{0, hz};
    generator.Render(mono.data(), period, &change, hz != told_hz ? 1 : 0);
    told_hz = hz;
    receiver_.MixInto(mono.data(), period, rate_, hz != 0);
    silent_frames = generator.Silent() ? silent_frames + period : 0;
    for (size_t i = 0; i < period; ++i)
      for (unsigned c = 0; c < channels_; ++c) frames[i * channels_ + c] = mono[i];

    snd_pcm_uframes_t done = 0;
    while (done < period) {
      const snd_pcm_sframes_t n = snd_pcm_writei(pcm, frames.data() + done * channels_, period - done);
      if (n >= 0) {
        done += static_cast<snd_pcm_uframes_t>(n);
        continue;
      }
      if (n == -EPIPE) late_.fetch_add(1);  // the device ran dry: an underrun
      if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) {
        ok_.store(false);  // the device is gone: silent from now on
        return;
      }
    }
    stream_frames += period;
    rendered_.fetch_add(period);
  }
  if (!state_.stopped()) ok_.store(false);
  snd_pcm_drop(pcm);
}

// --- The PC speaker ---------------------------------------------------------

std::string FindPcSpeaker(const std::string& dev_root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> by_path;
  for (fs::directory_iterator it(fs::path(dev_root) / "input" / "by-path", ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().filename().string().find("pcspkr") != std::string::npos) by_path.push_back(it->path());
  std::sort(by_path.begin(), by_path.end());
  if (!by_path.empty()) return by_path.front().string();

  std::vector<std::pair<unsigned long, fs::path>> events;
  for (fs::directory_iterator it(fs::path(dev_root) / "input", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("event", 0) == 0 && name.size() > 5 &&
        name.find_first_not_of("0123456789", 5) == std::string::npos)
      events.emplace_back(std::stoul(name.substr(5, 6)), it->path());
  }
  std::sort(events.begin(), events.end());
  for (const auto& [number, path] : events) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    unsigned long sounds = 0;
    const bool tone = ioctl(fd, EVIOCGBIT(EV_SND, sizeof sounds), &sounds) >= 0 && (sounds >> SND_TONE) & 1;
    close(fd);
    if (tone) return path.string();
  }
  return "";
}

OpenResult<PcSpeakerSidetone> PcSpeakerSidetone::Open(const std::string& dev_root) {
  const std::string path = FindPcSpeaker(dev_root);
  if (path.empty()) return {nullptr, "no PC speaker input device (modprobe pcspkr)"};
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {nullptr, "PC speaker " + path + ": " + std::strerror(errno)};
  g_pc_speaker_fd.store(fd);
  return {std::unique_ptr<PcSpeakerSidetone>(new PcSpeakerSidetone(fd)), {}};
}

PcSpeakerSidetone::~PcSpeakerSidetone() {
  int mine = fd_;
  g_pc_speaker_fd.compare_exchange_strong(mine, -1);
  SendTone(fd_, 0);
  close(fd_);
}

void PcSpeakerSidetone::ToneOn(uint32_t hz) {
  if (shown_.exchange(hz) != hz) SendTone(fd_, hz);
}

void PcSpeakerSidetone::ToneOff() {
  if (shown_.exchange(0) != 0) SendTone(fd_, 0);
}

void PcSpeakerSidetone::EmergencySilence() {
  const int fd = g_pc_speaker_fd.load();
  if (fd >= 0) SendTone(fd, 0);
}

// --- WAV --------------------------------------------------------------------

int WavWriter::Open(const std::string& path, uint32_t sample_rate) {
  Close();
  // O_NONBLOCK: a pipe without a reader fails at once (ENXIO) instead of
  // holding up the start, and a full one never holds up the sound thread.
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd_ < 0) return errno;
  struct stat info {};
  stream_ = fstat(fd_, &info) == 0 && !S_ISREG(info.st_mode);
  data_bytes_ = 0;
  dropped_ = 0;
  rest_.clear();
  // A stream's sizes are never known: the largest the header holds, as
  // players take for "until it ends".
  const uint32_t data = stream_ ? 0xFFFFFFFFu - 36 : 0;
  unsigned char header[44] = {};
  std::memcpy(header, "RIFF", 4);
  PutLe(header + 4, 36 + data, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe(header + 16, 16, 4);               // fmt chunk size
  PutLe(header + 20, 1, 2);                // PCM
  PutLe(header + 22, 1, 2);                // mono
  PutLe(header + 24, sample_rate, 4);      // samples a second
  PutLe(header + 28, sample_rate * 2, 4);  // bytes a second
  PutLe(header + 32, 2, 2);                // bytes a frame
  PutLe(header + 34, 16, 2);               // bits a sample
  std::memcpy(header + 36, "data", 4);
  PutLe(header + 40, data, 4);
  // A reader that has just opened the pipe has room for a header.
  if (const int error = WriteAll(fd_, header, sizeof header)) {
    close(fd_);
    fd_ = -1;
    return error;
  }
  return 0;
}

int WavWriter::Append(const int16_t* samples, size_t count) {
  if (fd_ < 0) return EBADF;
  // First what a full pipe took only part of, so the samples stay whole;
  // while that cannot go, the new samples are dropped.
  while (!rest_.empty()) {
    const ssize_t n = write(fd_, rest_.data(), rest_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      dropped_ += count;
      return 0;
    }
    if (n < 0) return errno;
    rest_.erase(rest_.begin(), rest_.begin() + n);
    data_bytes_ += static_cast<size_t>(n);
  }
  bytes_.resize(count * 2);
  for (size_t i = 0; i < count; ++i) PutLe(&bytes_[2 * i], static_cast<uint16_t>(samples[i]), 2);
  size_t done = 0;
  while (done < bytes_.size()) {
    const ssize_t n = write(fd_, bytes_.data() + done, bytes_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (done == 0) {
        dropped_ += count;
        return 0;
      }
      rest_.assign(bytes_.begin() + static_cast<ptrdiff_t>(done), bytes_.end());
      break;
    }
    if (n < 0) return errno;
    done += static_cast<size_t>(n);
    data_bytes_ += static_cast<size_t>(n);
  }
  return 0;
}

int WavWriter::Close() {
  if (fd_ < 0) return 0;
  int error = 0;
  if (!stream_) {
    // A file past 4 GiB keeps the largest sizes the header holds.
    const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(data_bytes_, 0xFFFFFFFFu - 36));
    unsigned char size[4];
    PutLe(size, 36 + data, 4);
    if (pwrite(fd_, size, 4, 4) != 4) error = errno;
    PutLe(size, data, 4);
    if (pwrite(fd_, size, 4, 40) != 4 && !error) error = errno;
  }
  if (close(fd_) != 0 && !error) error = errno;
  fd_ = -1;
  return error;
}

OpenResult<WavSidetone> WavSidetone::Open(const std::string& path) {
  if (path.empty()) return {nullptr, "wav: needs a file name (wav:FILE)"};
  std::unique_ptr<WavSidetone> self(new WavSidetone());
  self->core_->path = path;
  if (const int code = self->core_->file.Open(path, kRate))
    return {nullptr, path + ": " + (code == ENXIO ? "a pipe that nobody reads" : std::strerror(code))};
  // A reader that goes away is an error of the write (EPIPE), not the end
  // of the program: the thread takes no SIGPIPE.
  self->thread_ = StartThread([core = self->core_] { Run(*core); });
  return {std::move(self), {}};
}

WavSidetone::~WavSidetone() {
  core_->state.Stop();
  if (!thread_.joinable()) return;
  bool done;
  {
    std::unique_lock lock(core_->mutex);
    done = core_->done_cv.wait_for(lock, std::chrono::milliseconds(kTeardownMs), [&] { return core_->done; });
  }
  if (done) {
    thread_.join();
    core_->file.Close();
  } else {
    // A write that hangs (a stalled disk): the thread keeps its core, and
    // the file keeps the sizes of its start.
    thread_.detach();
  }
}

std::string WavSidetone::Trouble() const {
  std::lock_guard lock(core_->mutex);
  return core_->trouble;
}

void WavSidetone::OnTrouble(std::function<void(const std::string&)> tell) {
  std::lock_guard lock(core_->mutex);
  core_->tell = std::move(tell);
}

void WavSidetone::Run(Core& core) {
  TryRealTime();
  constexpr int64_t kPeriodNs = int64_t{kPeriodFrames} * kNsPerSecond / kRate;
  constexpr size_t kFlushFrames = kRate / 10;
  ToneGenerator generator(kRate);
  std::vector<int16_t> pending;
  pending.reserve(kFlushFrames + kPeriodFrames);
  const int64_t start_ns = MonotonicNs();
  uint64_t period = 0;  // the next period to write: it starts at start_ns + period * kPeriodNs
  uint32_t told_hz = 0;
  uint64_t silent_frames = kLongestGapFrames;  // before the first tone there is nothing to keep
  bool writing = true;

  auto flush = [&] {
    if (writing && !pending.empty()) {
      if (const int error = core.file.Append(pending.data(), pending.size())) {
        // A full disk: the sidetone file stops, the keyer goes on, and the
        // operator is told once.
        writing = false;
        std::lock_guard lock(core.mutex);
        core.trouble = "the sidetone file " + core.path + " stopped at " +
                       std::to_string(core.written.load() / kRate) + " s of sound: " + std::strerror(error);
        // Told under the lock, so whoever clears the hook knows it is not
        // being called.
        if (core.tell) core.tell(core.trouble);
      }
      core.written.store(core.file.data_bytes() / 2);
    }
    pending.clear();
  };
  auto render = [&](uint32_t hz) {
    const bool silent = generator.Silent() && hz == 0 && !core.state.listening();
    ++period;
    core.rendered.fetch_add(kPeriodFrames);
    // A long silence is cut: only its first kLongestGapFrames are written.
    silent_frames = silent ? silent_frames + kPeriodFrames : 0;
    if (silent && silent_frames > kLongestGapFrames) return;
    const size_t at = pending.size();
    pending.resize(at + kPeriodFrames);
    const ToneGenerator::Change change{0, hz};
    generator.Render(pending.data() + at, kPeriodFrames, &change, hz != told_hz ? 1 : 0);
    told_hz = hz;
    core.receiver.MixInto(pending.data() + at, kPeriodFrames, kRate, hz != 0);
    if (pending.size() >= kFlushFrames) flush();
  };
  // The periods that started before now; while silent they are silence,
  // and past the longest gap nothing is rendered at all.
  auto catch_up = [&](uint32_t hz) {
    const uint64_t started = static_cast<uint64_t>((MonotonicNs() - start_ns) / kPeriodNs) + 1;
    while (period < started) {
      if (hz == 0 && generator.Silent() && silent_frames >= kLongestGapFrames && !core.state.listening()) {
        core.rendered.fetch_add((started - period) * kPeriodFrames);
        silent_frames += (started - period) * kPeriodFrames;
        period = started;
        break;
      }
      render(hz);
    }
  };

  while (!core.state.stopped()) {
    if (generator.Silent() && core.state.hz() == 0 && !core.state.listening()) {
      catch_up(0);
      flush();
      core.state.WaitForTone();
      if (core.state.stopped()) break;
      // The tone came during the period now running: it sounds from the
      // next one, as it would had the thread been awake.
      catch_up(0);
    }
    const int64_t due_ns = start_ns + static_cast<int64_t>(period) * kPeriodNs;
    SleepUntil(due_ns);
    // Begun more than a period after its time: a sound card would have run
    // dry here.
    if (MonotonicNs() - due_ns > kPeriodNs) core.late.fetch_add(1);
    render(core.state.hz());
  }
  // The end: what was sounding plays out its ramp, so the file does not
  // end in a click.
  catch_up(core.state.hz());
  while (!generator.Silent()) render(0);
  flush();
  std::lock_guard lock(core.mutex);
  core.done = true;
  core.done_cv.notify_all();
}

}  // namespace varno
