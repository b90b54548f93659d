// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's keyer against a recording rigctld on a loopback port: the
// tests push into the character tap what the keyer's dry run would, and
// read what reached the daemon.

#include "platform/linux/rig_keyer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_rigctld.h"
#include "support/scripted.h"

namespace varno {
namespace {

// A loopback port that was free a moment ago (bound, read, let go); empty
// when none could be bound.
std::string FreeLoopbackPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(probe);
  return bound ? std::to_string(ntohs(address.sin_port)) : std::string();
}

using testing::RecordingRigctld;
using Lines = std::vector<RecordingRigctld::Line>;

// Fast speeds, so the end of a message (a quiet of two dashes) comes soon.
constexpr uint32_t kDotUs = 10'000;    // 120 WPM on the radio
constexpr uint32_t kQrqDotUs = 8'000;  // 150 WPM
constexpr uint32_t kSlowDotUs = 100'000;
constexpr RigKeyerTiming kQuick{1000, 500, 300, 20};

bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Pushes into the tap what the dry run pushes as it reaches each
// character: "+" and "-" stand for the speed changes of a "+" part, "|" for
// a stop.
class DryRun {
 public:
  explicit DryRun(CharTap& tap) : tap_(tap) {}

  void Speed(uint32_t dot_us) {
    TapEntry entry;
    entry.kind = TapEntry::Kind::kSpeed;
    entry.dot_us = dot_us;
    entry.dash_us = 3 * dot_us;
    entry.tick = ++tick_;
    tap_.Push(entry);
  }
  void Stop() {
    TapEntry entry;
    entry.kind = TapEntry::Kind::kStop;
    entry.tick = ++tick_;
    tap_.Push(entry);
  }
  // A message from its start: its speed, then its text.
  void Message(std::string_view text, TapSource source = FunctionKeySource(1), uint32_t dot_us = kDotUs) {
    Speed(dot_us);
    Text(text, source);
  }
  void Text(std::string_view text, TapSource source = FunctionKeySource(1)) {
    for (const char c : text) {
      if (c == '+') {
        Speed(kQrqDotUs);
      } else if (c == '-') {
        Speed(kDotUs);
      } else if (c == '|') {
        Stop();
      } else {
        for (const auto kind : {TapEntry::Kind::kCharStart, TapEntry::Kind::kCharEnd}) {
          TapEntry entry;
          entry.kind = kind;
          entry.ch = static_cast<uint8_t>(c);
          entry.source = source;
          entry.tick = ++tick_;
          tap_.Push(entry);
        }
      }
    }
  }

 private:
  CharTap& tap_;
  uint64_t tick_ = 0;
};

// What the device's thread tells, to the Pc, as the program's news does.
class NewsToPc final : public KeyingDeviceNews {
 public:
  explicit NewsToPc(Pc& pc) : pc_(pc) {}
  void Busy(bool busy) override { pc_.SetTextDeviceBusy(busy); }
  void PaddleBreakIn() override { pc_.PostPaddleBreakIn(); }
  void Note(std::string text) override { pc_.PostDeviceFault(std::move(text)); }
  void Failed(int) override { pc_.TellLineFault(); }

 private:
  Pc& pc_;
};

class RigKeyerTest : public ::testing::Test {
 protected:
  RigKeyerTest() : machine_("/nonexistent"), tap_(std::make_unique<CharTap>()), dry_(*tap_) {}
  ~RigKeyerTest() override {
    if (device_) device_->Close();
  }

  Pc& pc() { return machine_.pc(); }

  std::unique_ptr<KeyingDevice> Make(std::string rigctld, CharTap* tap) {
    KeyingDeviceContext context;
    context.tap = tap;
    context.news = &news_;
    context.rigctld = std::move(rigctld);
    return MakeRigKeyer(context, kQuick);
  }
  // Opens the device on the daemon, as the port's table would.
  void Open() {
    device_ = Make(daemon_.Address(), tap_.get());
    ASSERT_EQ(device_->Open("rigctld", 0), "");
    ASSERT_TRUE(device_->TakesText());
  }
  // The keying lines once the dry run's message is over and the radio's
  // reckoned time has passed.
  std::vector<std::string> KeyingWhenDone() {
    EXPECT_TRUE(Eventually([&] { return !pc().TextDeviceBusy(); }));
    return daemon_.Keying();
  }
  size_t Count(const std::string& text) {
    const Lines lines = daemon_.Lines();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.text == text; }));
  }
  // Waits for a keying line to reach the daemon.
  bool Reached(const std::string& text, size_t count = 1) {
    return daemon_.WaitFor([&](const Lines& lines) {
      return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                               [&](const auto& line) { return line.text == text; })) >= count;
    });
  }

  ScriptedMachine machine_;
  NewsToPc news_{machine_.pc()};
  RecordingRigctld daemon_;
  std::unique_ptr<CharTap> tap_;
  DryRun dry_;
  std::unique_ptr<KeyingDevice> device_;
};

TEST(RigKeyerWpm, RoundedFromTheDot) {
  struct Case {
    uint32_t dot_us;
    int wpm;
  };
  const Case cases[] = {
      {48'000, 25},                                  // 1200 / 48
      {46'875, 26},                                  // 25.6
      {60'000, 20}, {50'420, 24},                    // 23.8
      {24'000, 50}, {1'200'000, 1}, {5'000'000, 1},  // never 0 for a real dot
      {0, 0},                                        // no speed known
  };
  for (const Case& c : cases) EXPECT_EQ(RigKeyerWpm(c.dot_us), c.wpm) << c.dot_us;
}

// Words go as the dry run finishes them, each with its blank; the speed
// goes before the first word and before the first word after each speed
// change, and every message asks the radio's mode first.
TEST_F(RigKeyerTest, WordsAndSpeedsInTheOrderOfTheMessage) {
  Open();
  dry_.Message("LA1ABC TU +5NN 12-  K");
  ASSERT_TRUE(Reached("b K"));
  EXPECT_EQ(KeyingWhenDone(), (std::vector<std::string>{"L KEYSPD 120", "b LA1ABC ", "b TU ", "L KEYSPD 150",
                                                        "b 5NN ", "b 12 ", "L KEYSPD 120", "b K"}));
  const Lines lines = daemon_.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "m");  // Open's: is a daemon there
  EXPECT_EQ(lines[1].text, "m");  // the message's: is the radio in CW
  EXPECT_EQ(lines[2].text, "L KEYSPD 120");

  // The next message, from another key, asks again and sets the speed
  // again, though it is the same.
  dry_.Message("TEST", FunctionKeySource(2));
  ASSERT_TRUE(Reached("b TEST"));
  const std::vector<std::string> keying = KeyingWhenDone();
  ASSERT_EQ(keying.size(), 10u);
  EXPECT_EQ(keying[8], "L KEYSPD 120");
  EXPECT_EQ(daemon_.Lines().size(), lines.size() + 3);  // m, L, b
  EXPECT_EQ(device_->TakeError(), 0);
  EXPECT_EQ(pc().TakeDeviceFault(), "");
}

TEST_F(RigKeyerTest, ATextOnlyOfPrintableLetters) {
  Open();
  // A line end inside a text would end the "b" line and start a command of
  // its own; letters beyond ASCII no radio keys.
  dry_.Message(
      "A\nL 1\rB \x9d"
      "C");
  ASSERT_TRUE(Reached("b C"));
  EXPECT_EQ(KeyingWhenDone(), (std::vector<std::string>{"L KEYSPD 120", "b AL ", "b 1B ", "b C"}));
}

// Whatever the dry run had reached before a stop never follows the stop;
// the next message is sent as any.
TEST_F(RigKeyerTest, AStopGoesAtOnceAndNothingQueuedBeforeItFollows) {
  struct Case {
    const char* before;  // what the dry run reaches before the stop
    const char* seen;    // what reaches the daemon before the stop is pushed
  };
  const Case cases[] = {
      {"CQ TEST DE LA1ABC", nullptr},  // the stop pushed at once: cut anywhere
      {"CQ ", "b CQ "},                // a word sent
      {"CQ TE", "b CQ "},              // a word sent, the next begun
      {"TE", "m"},                     // the message's first word begun
  };
  Open();
  int stops = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    const size_t seen = c.seen ? Count(c.seen) : 0;
    dry_.Message(c.before);
    if (c.seen) {
      ASSERT_TRUE(Reached(c.seen, seen + 1));
    }
    dry_.Stop();
    ASSERT_TRUE(Reached("\\stop_morse", ++stops));
    dry_.Message("K");
    ASSERT_TRUE(Reached("b K", stops));
    const std::vector<std::string> keying = KeyingWhenDone();
    // From the last stop on: the speed and the next message only.
    const auto stop = std::find(keying.rbegin(), keying.rend(), "\\stop_morse");
    ASSERT_NE(stop, keying.rend());
    EXPECT_EQ(std::vector<std::string>(keying.rbegin(), stop),
              (std::vector<std::string>{"b K", "L KEYSPD 120"}));
  }
}

TEST_F(RigKeyerTest, ARadioNotInCwIsSentNothingAndToldOnce) {
  daemon_.SetMode("USB");
  Open();
  dry_.Message("CQ TEST");
  EXPECT_TRUE(Eventually([&] { return pc().TakeDeviceFault() == RigNotInCwText("USB"); }));
  dry_.Message("CQ TEST", FunctionKeySource(2));
  // Its "m" answered while the radio is still in USB.
  ASSERT_TRUE(daemon_.WaitForLines(3));

  // Back in CW the radio keys. Its answer comes after the one before, so
  // a second notice would stand in the check area by now.
  daemon_.SetMode("CWR");
  dry_.Message("TU");
  ASSERT_TRUE(Reached("b TU"));
  EXPECT_EQ(pc().TakeDeviceFault(), "");  // said once
  // Out of CW again, it is said again.
  daemon_.SetMode("FM");
  dry_.Message("CQ", FunctionKeySource(2));
  EXPECT_TRUE(Eventually([&] { return pc().TakeDeviceFault() == RigNotInCwText("FM"); }));
  EXPECT_EQ(KeyingWhenDone(), (std::vector<std::string>{"L KEYSPD 120", "b TU"}));
}

// A radio that cannot tell its mode is keyed all the same, and the daemon
// judges each text: a refused one is said once.
TEST_F(RigKeyerTest, ARadioThatCannotTellItsModeIsKeyedAndARefusalIsSaidOnce) {
  daemon_.SetMode("");
  daemon_.SetMorseReply(-9);
  Open();
  dry_.Message("CQ DE LA1ABC");
  ASSERT_TRUE(Reached("b LA1ABC"));
  EXPECT_TRUE(Eventually([&] { return pc().TakeDeviceFault() == RigMorseRefusedText(-9); }));
  EXPECT_EQ(KeyingWhenDone(), (std::vector<std::string>{"L KEYSPD 120", "b CQ ", "b DE ", "b LA1ABC"}));
  EXPECT_EQ(pc().TakeDeviceFault(), "");
}

TEST_F(RigKeyerTest, AStopTheRadioRefusesIsSaidOnce) {
  daemon_.SetStopReply(-11);
  Open();
  dry_.Message("CQ TEST|");
  ASSERT_TRUE(Reached("\\stop_morse"));
  EXPECT_TRUE(Eventually([&] { return pc().TakeDeviceFault() == RigStopRefusedText(); }));
  // The second refusal would come before the refused text after it: only
  // the text's is said.
  dry_.Message("CQ|");
  ASSERT_TRUE(Reached("\\stop_morse", 2));
  daemon_.SetMorseReply(-9);
  dry_.Message("K");
  ASSERT_TRUE(Reached("b K"));
  std::string said;
  EXPECT_TRUE(Eventually([&] { return !(said = pc().TakeDeviceFault()).empty(); }));
  EXPECT_EQ(said, RigMorseRefusedText(-9));
}

// A daemon that hangs up, or stops answering, is the fault of a device
// pulled out; the dry run goes on timing the messages (the CQ loop's pause
// still comes) and nothing more is sent.
TEST_F(RigKeyerTest, ADaemonGoneIsTheDevicesFault) {
  struct Case {
    const char* name;
    std::function<void(RecordingRigctld&)> fail;
    int error;
  };
  const Case cases[] = {
      {"hangs up", [](RecordingRigctld& d) { d.HangUp(); }, ECONNRESET},
      {"stalls", [](RecordingRigctld& d) { d.SetSilent(true); }, ETIMEDOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRigctld daemon;
    device_ = Make(daemon.Address(), tap_.get());
    ASSERT_EQ(device_->Open("rigctld", 0), "");
    c.fail(daemon);
    // Slow, so the busy time (to the end of the dry run) is long enough to
    // be seen.
    dry_.Message("CQ TEST", FunctionKeySource(1), kSlowDotUs);
    EXPECT_TRUE(Eventually([&] { return pc().TextDeviceBusy(); }));
    int error = 0;
    EXPECT_TRUE(Eventually([&] { return (error = device_->TakeError()) != 0; }));
    EXPECT_EQ(error, c.error);
    EXPECT_NE(device_->Remedy(error), "");
    EXPECT_TRUE(Eventually([&] { return !pc().TextDeviceBusy(); }));
    const size_t lines = daemon.Lines().size();
    dry_.Message("TU", FunctionKeySource(2), kSlowDotUs);
    EXPECT_TRUE(Eventually([&] { return pc().TextDeviceBusy(); }));
    EXPECT_TRUE(Eventually([&] { return !pc().TextDeviceBusy(); }));
    EXPECT_EQ(daemon.Lines().size(), lines);
    EXPECT_EQ(device_->TakeError(), 0);  // latched once
    device_->Close();
    device_.reset();
  }
}

TEST_F(RigKeyerTest, OpenFailsWithAReason) {
  // A port nobody listens on.
  const std::string closed = "127.0.0.1:" + FreeLoopbackPort();
  ASSERT_NE(closed, "127.0.0.1:");
  RecordingRigctld silent;
  silent.SetSilent(true);

  struct Case {
    std::string rigctld;
    bool tap;
    std::string reason;  // what the fault line says after "COM1: "
  };
  const Case cases[] = {
      {"", true, "VARNO_RIGCTLD is not set"},
      {"localhost:0", true, "VARNO_RIGCTLD is not host[:port]"},
      {"[::1", true, "VARNO_RIGCTLD is not host[:port]"},
      {closed, true, "no rigctld at " + closed + " (Connection refused)"},
      {silent.Address(), true, "rigctld at " + silent.Address() + " does not answer"},
      {daemon_.Address(), false, "the radio's keyer has no character tap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rigctld);
    std::unique_ptr<KeyingDevice> device = Make(c.rigctld, c.tap ? tap_.get() : nullptr);
    EXPECT_EQ(device->Open("rigctld", 0), c.reason);
    EXPECT_EQ(device->Emergency().fd, -1);
    device->Close();
  }
}

// A name, not an address, is looked up within the time of the connection.
TEST_F(RigKeyerTest, TheDaemonByName) {
  device_ = Make("localhost:" + std::to_string(daemon_.port()), tap_.get());
  ASSERT_EQ(device_->Open("rigctld", 0), "");
  dry_.Message("TU");
  EXPECT_TRUE(Reached("b TU"));
}

// The quit stops the radio; so does the crash handler's one write.
TEST_F(RigKeyerTest, TheQuitAndTheCrashHandlerStopTheRadio) {
  Open();
  const EmergencyKeyUp emergency = device_->Emergency();
  ASSERT_NE(emergency.drop, nullptr);
  ASSERT_GE(emergency.fd, 0);
  emergency.drop(emergency.fd, emergency.control, LineIoctl::Kernel());
  ASSERT_TRUE(Reached("\\stop_morse"));
  dry_.Message("CQ TEST");
  ASSERT_TRUE(Reached("b CQ "));
  device_->Close();
  EXPECT_EQ(device_->Emergency().fd, -1);
  const std::vector<std::string> keying = daemon_.Keying();
  ASSERT_FALSE(keying.empty());
  EXPECT_EQ(keying.back(), "\\stop_morse");
  EXPECT_FALSE(pc().TextDeviceBusy());
}

// Hamlib's own daemon with its dummy radio, where it is installed. Versions
// differ (a dummy that cannot stop, a mode check or none), so only what
// every version does is required: it answers, and the device keeps it.
TEST_F(RigKeyerTest, HamlibsDummyRadio) {
  if (access("/usr/bin/rigctld", X_OK) != 0) GTEST_SKIP() << "no rigctld (libhamlib-utils)";
  const std::string port = FreeLoopbackPort();
  ASSERT_FALSE(port.empty());
  pid_t pid = 0;
  const char* argv[] = {"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", port.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/usr/bin/rigctld", nullptr, nullptr, const_cast<char* const*>(argv), environ),
            0);
  std::unique_ptr<KeyingDevice> device = Make("127.0.0.1:" + port, tap_.get());
  std::string reason = "not tried";
  EXPECT_TRUE(Eventually([&] { return (reason = device->Open("rigctld", 0)).empty(); })) << reason;
  if (reason.empty()) {
    // The dummy starts in FM: turned to CW on a connection of the test's.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    const int control = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(control, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(send(control, "M CW 500\n", 9, MSG_NOSIGNAL), 9);
    char answer[64];
    EXPECT_GT(recv(control, answer, sizeof answer, 0), 0);
    close(control);
    dry_.Message("CQ TEST");
    EXPECT_TRUE(Eventually([&] { return !pc().TextDeviceBusy(); }));
    dry_.Message("TU|");
    EXPECT_TRUE(Eventually([&] { return !pc().TextDeviceBusy(); }));
    EXPECT_EQ(device->TakeError(), 0);
    // In CW now: nothing but a stop it cannot make is said.
    const std::string said = pc().TakeDeviceFault();
    EXPECT_TRUE(said.empty() || said == RigStopRefusedText()) << said;
    device->Close();
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace varno
