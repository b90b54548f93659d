// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/sidetone.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/linux/tone_generator.h"

namespace varno {
namespace {

namespace fs = std::filesystem;
using Kind = SidetoneChoice::Kind;

TEST(SidetoneChoiceTest, VariableNamesTheBackend) {
  struct Case {
    std::optional<std::string> value;
    SidetoneChoice choice;
  };
  const Case cases[] = {
      {std::nullopt, {Kind::kAlsa, "default"}},
      {"", {Kind::kAlsa, "default"}},
      {"default", {Kind::kAlsa, "default"}},
      {"hw:1,0", {Kind::kAlsa, "hw:1,0"}},
      {"plughw:0", {Kind::kAlsa, "plughw:0"}},
      {"off", {Kind::kOff, ""}},
      {"OFF", {Kind::kOff, ""}},
      {"pcspkr", {Kind::kPcSpeaker, ""}},
      {"wav:/tmp/Contest.wav", {Kind::kWav, "/tmp/Contest.wav"}},
      {"WAV:side.wav", {Kind::kWav, "side.wav"}},
      {"wav:", {Kind::kWav, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    EXPECT_EQ(ParseSidetone(c.value), c.choice);
  }
}

TEST(SidetoneChoiceTest, WhatCannotSoundLeavesANoteAndNoBackend) {
  struct Case {
    SidetoneChoice choice;
    std::string note_start;
  };
  const Case cases[] = {
      {{Kind::kOff, ""}, ""},
      {{Kind::kWav, ""}, "no sidetone: wav: needs a file name"},
      {{Kind::kWav, "/nonexistent-folder/x.wav"}, "no sidetone: /nonexistent-folder/x.wav: No such file"},
      {{Kind::kAlsa, "varno_no_such_device"},
       "no sidetone: ALSA device \"varno_no_such_device\": cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice.name);
    const auto [sidetone, note] = OpenSidetone(c.choice);
    EXPECT_EQ(sidetone, nullptr);
    EXPECT_EQ(note.substr(0, c.note_start.size()), c.note_start);
  }
}

// --- The generator, sample by sample ---------------------------------------

constexpr uint32_t kRate = 48000;

std::vector<int16_t> Render(ToneGenerator& generator, size_t frames,
                            std::vector<ToneGenerator::Change> changes = {}) {
  std::vector<int16_t> out(frames, 12345);
  generator.Render(out.data(), frames, changes.data(), changes.size());
  return out;
}

TEST(ToneGeneratorTest, RampsAreRaisedCosinesOfFourMilliseconds) {
  // A quarter of the sample rate puts the sine's crests on every fourth
  // sample, so those samples are the envelope itself.
  ToneGenerator generator(kRate);
  const uint32_t ramp = generator.ramp_frames();
  ASSERT_EQ(ramp, 192u);  // 4 ms
  const size_t start = 100, stop = 1000;
  const std::vector<int16_t> out = Render(generator, 1600, {{start, kRate / 4}, {stop, 0}});
  const double a = generator.amplitude();
  for (size_t i = 0; i < start; ++i) ASSERT_EQ(out[i], 0) << i;
  for (uint32_t k = 1; k < ramp + 40; k += 4) {
    const double envelope = 0.5 - 0.5 * std::cos(std::numbers::pi * std::min(k, ramp) / ramp);
    EXPECT_NEAR(out[start + k], a * envelope, 0.5) << k;
  }
  // At the stop the ramp runs back down from full, a mirror of the start.
  for (uint32_t k = 0; k < ramp; ++k) {
    const uint32_t step = ramp - k;
    const size_t phase = (stop + k - start) % 4;
    const double crest = phase == 1 ? a : phase == 3 ? -a : 0;
    EXPECT_NEAR(out[stop + k], crest * generator.Envelope(step), 0.5) << k;
  }
  for (size_t i = stop + ramp; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_TRUE(generator.Silent());
}

TEST(ToneGeneratorTest, NoStepAnywhereThroughStartsStopsAndChanges) {
  // Keyed fast and ragged: stops in the middle of a ramp, a restart while
  // ramping down, a new frequency in the middle of a tone, changes at the
  // edges of Render calls.
  ToneGenerator generator(kRate);
  std::vector<int16_t> out;
  const std::vector<std::vector<ToneGenerator::Change>> calls = {
      {{10, 800}, {60, 0}, {200, 800}},
      {{0, 0}},
      {{50, 800}, {500, 1200}, {700, 0}, {760, 600}},
      {},
      {{0, 0}},
      {},
  };
  for (const auto& changes : calls) {
    const std::vector<int16_t> part = Render(generator, 1000, changes);
    out.insert(out.end(), part.begin(), part.end());
  }
  // A sine of full level at 1200 Hz moves at most a * 2 pi f / rate a
  // sample; the ramp adds a * pi / (2 R) at most.
  const double a = generator.amplitude();
  const double bound = a * (2 * std::numbers::pi * 1200 / kRate + std::numbers::pi / (2 * 192)) + 1;
  for (size_t i = 1; i < out.size(); ++i) ASSERT_LE(std::abs(out[i] - out[i - 1]), bound) << i;
  EXPECT_EQ(out.back(), 0);
  EXPECT_TRUE(generator.Silent());
}

TEST(ToneGeneratorTest, OneSecondHoldsTheFrequencysCycles) {
  for (uint32_t hz : {500u, 700u, 1000u}) {
    SCOPED_TRACE(hz);
    ToneGenerator generator(kRate);
    const std::vector<int16_t> out = Render(generator, kRate, {{0, hz}});
    int rising = 0;
    for (size_t i = 1; i < out.size(); ++i)
      if (out[i - 1] < 0 && out[i] >= 0) ++rising;
    EXPECT_NEAR(rising, static_cast<int>(hz), 1);
    const auto [low, high] = std::minmax_element(out.begin(), out.end());
    EXPECT_NEAR(*high, generator.amplitude(), 1);
    EXPECT_NEAR(*low, -generator.amplitude(), 1);
  }
}

TEST(ToneGeneratorTest, EveryToneStartsAlike) {
  ToneGenerator generator(kRate);
  const std::vector<int16_t> first = Render(generator, 2000, {{0, 650}, {1500, 0}});
  const std::vector<int16_t> second = Render(generator, 2000, {{0, 650}, {1500, 0}});
  EXPECT_EQ(first, second);
}

// --- WAV ----------------------------------------------------------------

class WavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() /
            ("varno-sidetone-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav");
  }
  void TearDown() override { fs::remove(path_); }

  std::string Bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static uint32_t Le(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  }
  static std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> samples;
    for (size_t at = 44; at + 1 < bytes.size(); at += 2)
      samples.push_back(static_cast<int16_t>(Le(bytes, at, 2)));
    return samples;
  }
  void ExpectHeader(const std::string& bytes, uint32_t rate) {
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(Le(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le(bytes, 16, 4), 16u);
    EXPECT_EQ(Le(bytes, 20, 2), 1u);  // PCM
    EXPECT_EQ(Le(bytes, 22, 2), 1u);  // mono
    EXPECT_EQ(Le(bytes, 24, 4), rate);
    EXPECT_EQ(Le(bytes, 28, 4), rate * 2);
    EXPECT_EQ(Le(bytes, 32, 2), 2u);
    EXPECT_EQ(Le(bytes, 34, 2), 16u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(Le(bytes, 40, 4), bytes.size() - 44);
  }

  fs::path path_;
};

TEST_F(WavTest, WriterFixesTheSizesAtClose) {
  WavWriter writer;
  ASSERT_EQ(writer.Open(path_.string(), 8000), 0);
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 258};
  ASSERT_EQ(writer.Append(samples.data(), 4), 0);
  ASSERT_EQ(writer.Append(samples.data() + 4, 2), 0);
  ASSERT_EQ(writer.Close(), 0);
  const std::string bytes = Bytes();
  ExpectHeader(bytes, 8000);
  EXPECT_EQ(Samples(bytes), samples);
}

// Waits for `frames` more rendered frames, as long as it takes.
template <typename Backend>
void WaitRendered(const Backend& backend, uint64_t frames) {
  const uint64_t target = backend.rendered_frames() + frames;
  for (int i = 0; i < 30000 && backend.rendered_frames() < target; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(backend.rendered_frames(), target);
}

TEST_F(WavTest, SidetoneFileHoldsTheToneAndTheSilenceAround) {
  {
    auto [wav, error] = WavSidetone::Open(path_.string());
    ASSERT_NE(wav, nullptr) << error;
    wav->ToneOn(600);
    // Written, not rendered: a thread slow to wake passes the silence
    // before the tone over, rendered but never written.
    for (int i = 0; i < 30000 && wav->written_frames() < 4800; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(wav->written_frames(), 4800u);
    wav->ToneOff();
  }
  const std::string bytes = Bytes();
  ExpectHeader(bytes, WavSidetone::kRate);
  const std::vector<int16_t> samples = Samples(bytes);
  ASSERT_GE(samples.size(), 4800u);
  EXPECT_EQ(samples.size() % WavSidetone::kPeriodFrames, 0u);
  const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
  EXPECT_GT(*high, 9000);
  EXPECT_LT(*low, -9000);
  EXPECT_EQ(samples.back(), 0);
}

// A pause in the sending longer than a second is kept as one second: the
// file grows with the sending, not with the contest.
TEST_F(WavTest, ALongSilenceIsCutToOneSecond) {
  {
    const auto opened = std::chrono::steady_clock::now();
    auto [wav, error] = WavSidetone::Open(path_.string());
    ASSERT_NE(wav, nullptr) << error;
    wav->ToneOn(600);
    WaitRendered(*wav, 4800);
    wav->ToneOff();
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    wav->ToneOn(600);
    // The grid has to catch up with the pause before the tone sounds: 4800
    // frames past the frames the time since the start holds.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    WaitRendered(*wav, static_cast<uint64_t>(seconds * WavSidetone::kRate) + 4800 - wav->rendered_frames());
    wav->ToneOff();
  }
  const std::vector<int16_t> samples = Samples(Bytes());
  size_t longest = 0;  // the longest run of silence
  for (size_t i = 0, run = 0; i < samples.size(); ++i) {
    run = samples[i] == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LE(longest, WavSidetone::kLongestGapFrames + WavSidetone::kPeriodFrames);
  EXPECT_GE(longest, WavSidetone::kLongestGapFrames - WavSidetone::kPeriodFrames);
  // Both tones are there: some 650 samples near the crests in each.
  EXPECT_GT(std::count_if(samples.begin(), samples.end(), [](int16_t v) { return v > 9000; }), 1000);
}

// A practice's band heard through the file: without a tone the stream
// runs on and holds the receiver's samples, and a receiver let go is
// rendered no more.
TEST_F(WavTest, AReceiverIsHeardWithoutAToneAndLetGoAtOnce) {
  class Steady final : public ReceiverAudio {
   public:
    void Render(float* out, size_t frames, bool own_keyed) override {
      for (size_t i = 0; i < frames; ++i) out[i] = own_keyed ? 0.0f : 0.25f;
      calls.fetch_add(1);
    }
    std::atomic<int> calls{0};
  } band;
  {
    auto [wav, error] = WavSidetone::Open(path_.string());
    ASSERT_NE(wav, nullptr) << error;
    EXPECT_TRUE(AttachReceiver(wav.get(), &band));
    for (int i = 0; i < 30000 && wav->written_frames() < 9600; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(wav->written_frames(), 9600u);
    AttachReceiver(wav.get(), nullptr);
    const int calls = band.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(band.calls.load(), calls);  // no period renders it once let go
  }
  const std::vector<int16_t> samples = Samples(Bytes());
  ASSERT_GE(samples.size(), 9600u);
  const int16_t level = static_cast<int16_t>(0.25f * 0.6f * 32767.0f);
  EXPECT_EQ(std::count(samples.begin(), samples.begin() + 9600, level), 9600);
}

// A receiver that holds the sound thread up for eight periods once: the
// periods after it begin late, as a sound card would have run dry, and
// the count says so.
TEST_F(WavTest, PeriodsBegunLateAreCounted) {
  class Stalling final : public ReceiverAudio {
   public:
    void Render(float* out, size_t frames, bool) override {
      std::fill(out, out + frames, 0.0f);
      if (calls.fetch_add(1) == 40) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::atomic<int> calls{0};
  } band;
  auto [wav, error] = WavSidetone::Open(path_.string());
  ASSERT_NE(wav, nullptr) << error;
  AttachReceiver(wav.get(), &band);
  for (int i = 0; i < 30000 && band.calls.load() < 60; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(band.calls.load(), 60);
  EXPECT_GE(wav->late_periods(), 1u);
  AttachReceiver(wav.get(), nullptr);
}

// A named pipe, for a player that reads the sidetone as it comes: one that
// nobody reads is refused at once, and a reader that stops reading costs
// audio, never a wait, nor a teardown that hangs.
TEST_F(WavTest, APipeIsNeverWaitedFor) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  const auto [refused, why] = WavSidetone::Open(path_.string());
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(why, path_.string() + ": a pipe that nobody reads");

  const int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  {
    auto [wav, error] = WavSidetone::Open(path_.string());
    ASSERT_NE(wav, nullptr) << error;
    wav->ToneOn(600);
    // Two seconds of sound are three times what the pipe holds.
    WaitRendered(*wav, 2 * WavSidetone::kRate);
    wav->ToneOff();
    EXPECT_LT(wav->written_frames(), WavSidetone::kRate);
  }
  char header[44];
  ASSERT_EQ(read(reader, header, sizeof header), 44);
  const std::string bytes(header, sizeof header);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(Le(bytes, 40, 4), 0xFFFFFFFFu - 36);  // a stream: "until it ends"
  close(reader);
}

// A file its disk stops taking (here the file size limit) stops there and
// says so, once; the sound thread goes on as if nothing happened.
TEST_F(WavTest, AFullDiskIsToldOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit small = {65536, 65536};
    setrlimit(RLIMIT_FSIZE, &small);
    std::string trouble;
    auto [wav, error] = WavSidetone::Open(path_.string());
    if (!wav) _exit(1);
    int calls = 0;  // the hook runs on the sound thread, under the sidetone's lock
    std::string hooked;
    wav->OnTrouble([&](const std::string& line) {
      ++calls;
      hooked = line;
    });
    wav->ToneOn(600);
    const uint64_t target = WavSidetone::kRate;  // 96 kB
    while (wav->rendered_frames() < target) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    wav->ToneOff();
    trouble = wav->Trouble() + "|" + std::to_string(wav->written_frames());
    wav->OnTrouble(nullptr);
    wav.reset();
    // The hook told the same line, once, as it happened.
    trouble += calls == 1 && hooked == trouble.substr(0, trouble.find('|'))
                   ? "|told once"
                   : "|told " + std::to_string(calls);
    [[maybe_unused]] ssize_t n = write(fds[1], trouble.data(), trouble.size());
    _exit(0);
  }
  close(fds[1]);
  std::string told;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const size_t bar = told.find('|');
  ASSERT_NE(bar, std::string::npos) << told;
  EXPECT_EQ(told.substr(0, bar),
            "the sidetone file " + path_.string() + " stopped at 0 s of sound: File too large");
  EXPECT_LE(std::stoul(told.substr(bar + 1)), (65536u - 44) / 2);
  EXPECT_NE(told.find("|told once"), std::string::npos) << told;
  EXPECT_EQ(Bytes().size(), 44 + std::stoul(told.substr(bar + 1)) * 2);
}

// --- ALSA, never a real device ---------------------------------------------

TEST(AlsaSidetoneTest, PlaysIntoTheNullDevice) {
  auto [alsa, error] = AlsaSidetone::Open("null");
  if (!alsa) GTEST_SKIP() << "no ALSA null device: " << error;
  EXPECT_EQ(alsa->rate(), AlsaSidetone::kRate);
  EXPECT_GE(alsa->buffer_frames(), 2 * alsa->period_frames());
  alsa->ToneOn(700);
  WaitRendered(*alsa, 4 * alsa->period_frames());
  alsa->ToneOff();
  WaitRendered(*alsa, 4 * alsa->period_frames());
  EXPECT_TRUE(alsa->ok());
}

// --- The PC speaker's device ----------------------------------------------

TEST(PcSpeakerTest, FoundByItsPathName) {
  const fs::path root = fs::temp_directory_path() / ("varno-pcspkr-" + std::to_string(getpid()));
  fs::create_directories(root / "input" / "by-path");
  std::ofstream(root / "input" / "event0").put('x');  // no event device: never taken
  EXPECT_EQ(FindPcSpeaker(root.string()), "");
  fs::create_symlink("../event5", root / "input" / "by-path" / "platform-pcspkr-event-spkr");
  EXPECT_EQ(FindPcSpeaker(root.string()),
            (root / "input" / "by-path" / "platform-pcspkr-event-spkr").string());
  fs::remove_all(root);
}

}  // namespace
}  // namespace varno
