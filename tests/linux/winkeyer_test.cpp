// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/winkeyer.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/linux_lines.h"
#include "support/winkey_emulator.h"

namespace varno {
namespace {

using testing::WinkeyEmulator;
using Bytes = std::vector<uint8_t>;

// What the device tells the program, as it came.
class NewsRecorder final : public KeyingDeviceNews {
 public:
  void Busy(bool busy) override {
    std::lock_guard lock(mutex_);
    busy_.push_back(busy);
  }
  void PaddleBreakIn() override {
    std::lock_guard lock(mutex_);
    ++break_ins_;
  }
  void Note(std::string text) override {
    std::lock_guard lock(mutex_);
    notes_.push_back(std::move(text));
  }
  void Failed(int error) override {
    std::lock_guard lock(mutex_);
    failures_.push_back(error);
  }
  std::vector<bool> BusyTold() const {
    std::lock_guard lock(mutex_);
    return busy_;
  }
  // Before the first report the list is empty, and back() on an empty vector is undefined, so
  // nothing told yet counts as not busy.
  bool LastBusy() const {
    std::lock_guard lock(mutex_);
    return !busy_.empty() && busy_.back();
  }
  int BreakIns() const {
    std::lock_guard lock(mutex_);
    return break_ins_;
  }
  // The list is returned as a copy made under the lock, so a test can index and compare it while
  // later notes are still being added.
  std::vector<std::string> Notes() const {
    std::lock_guard lock(mutex_);
    return notes_;
  }
  std::vector<int> Failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
  }

 private:
  // The tests poll these lists in WaitFor while the device may still be reporting, so each access
  // takes the lock; it is mutable so that the const readers can take it too.
  mutable std::mutex mutex_;
  std::vector<bool> busy_;
  int break_ins_ = 0;
  std::vector<std::string> notes_;
  std::vector<int> failures_;
};

// The modem-line ioctls as they were asked for; a pty has no modem lines.
class LineRecorder {
 public:
  // The returned ioctl carries a bare pointer to this recorder, which must therefore outlive every
  // device that was given it.
  LineIoctl Seam() { return LineIoctl{&Answer, this}; }
  // Calls that would move DTR.
  int DtrMoves() const {
    std::lock_guard lock(mutex_);
    return dtr_moves_;
  }
  std::vector<std::pair<unsigned long, int>> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // A plain function pointer cannot carry an object, so the recorder comes back through context.
  static int Answer(void* context, int fd, unsigned long request, void* arg) {
    auto& self = *static_cast<LineRecorder*>(context);
    // -1 marks a request whose argument is not a set of modem bits. As -1 has every bit set, it
    // would pass for a DTR move without the bits >= 0 test below.
    int bits = -1;
    // Only for these three requests is arg known to point to an int; for others it is not read.
    if (request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET) bits = *static_cast<int*>(arg);
    std::lock_guard lock(self.mutex_);
    self.calls_.push_back({request, bits});
    if (bits >= 0 && (bits & TIOCM_DTR)) ++self.dtr_moves_;
    // Exclusive use of the terminal works on a pty too, so these two go to the kernel and take no
    // argument. The rest are answered with success and touch nothing.
    if (request == TIOCEXCL || request == TIOCNXCL) return ioctl(fd, request);
    return 0;
  }
  mutable std::mutex mutex_;
  std::vector<std::pair<unsigned long, int>> calls_;
  int dtr_moves_ = 0;
};

// Speed 32 as the engine times it: a dot of 9 ticks, a dash of 28.
constexpr uint32_t kTickUs = 5494;
// The times come from the ticks alone, and speed is only carried along: SpeedEntry(32, 9, 28) has
// a dot of 9 * 5494 = 49446 us and a dash of 153832 us, which is about 24 wpm and not 32.
TapEntry SpeedEntry(uint8_t speed, uint32_t dot_ticks, uint32_t dash_ticks) {
  TapEntry entry;
  entry.kind = TapEntry::Kind::kSpeed;
  entry.speed = speed;
  entry.dot_us = dot_ticks * kTickUs;
  entry.dash_us = dash_ticks * kTickUs;
  return entry;
}

// Speeds, text and stops go in through tap_, and the results are read in two places: the bytes at
// the emulator and the reports in news_. A device holds pointers to tap_, news_ and io_, so it
// belongs in a local of the test body, which is destroyed before the fixture's members.
class WinkeyerTest : public ::testing::Test {
 protected:
  // Fast keying: the tests read what and in which order, not when.
  WinkeyEmulator::Script FastScript() {
    WinkeyEmulator::Script script;
    script.dot_ms = 2;
    return script;
  }

  std::unique_ptr<Winkeyer> Make(PttTimes ptt = {}) {
    KeyingDeviceContext context;
    context.io = io_.Seam();
    context.tap = &tap_;
    context.news = &news_;
    context.ptt = ptt;
    // This name starts the device's notes, as in "COM1: the WinKeyer keys dashes of ...".
    context.port = "COM1";
    return std::make_unique<Winkeyer>(context);
  }

  // A device opened on a fresh emulator; the bytes of the open left out of
  // what the tests read after.
  std::unique_ptr<Winkeyer> Opened(WinkeyEmulator::Script script) {
    // The checks here are EXPECT and not ASSERT because a fatal assertion returns without a value,
    // which a function returning a pointer cannot do.
    emulator_ = std::make_unique<WinkeyEmulator>(script);
    auto device = Make();
    EXPECT_EQ(device->Open(emulator_->Path(), 0), "");
    // Open may return before the emulator has read the last settings. Without this wait opened_
    // could be too small, and After() would show the rest of the open as if the test had caused
    // it.
    EXPECT_TRUE(emulator_->WaitFor([&] { return emulator_->Received().size() >= kOpenBytes; }));
    opened_ = emulator_->ReceivedCount();
    return device;
  }

  // A refused entry fails the test, but ASSERT leaves only this helper; the test body runs on.
  void Push(TapEntry entry) { ASSERT_TRUE(tap_.Push(entry)); }
  // One entry is pushed for each character and nothing marks the end, so the device has to find
  // the end of a message by itself.
  void Send(const std::string& text) {
    for (char c : text) {
      TapEntry entry;
      entry.kind = TapEntry::Kind::kCharStart;
      entry.ch = static_cast<uint8_t>(c);
      Push(entry);
    }
  }
  void Stop() {
    TapEntry entry;
    entry.kind = TapEntry::Kind::kStop;
    Push(entry);
  }
  // The min keeps the start within the vector, so fewer bytes than opened_ give an empty result
  // rather than an iterator past the end.
  Bytes After() const {
    const Bytes all = emulator_->Received();
    return Bytes(all.begin() + static_cast<long>(std::min(opened_, all.size())), all.end());
  }
  // The whole text keyed since the emulator was made must match, so this suits only the first
  // message of a test; later ones look for a size or a last character.
  bool KeyedAll(const std::string& text) {
    return emulator_->WaitFor([&] { return emulator_->Keyed() == text; });
  }
  // Something must have been told, since silence does not prove the keyer idle. A false left from
  // an earlier message satisfies this as well, so it does not prove that a message just sent has
  // ended.
  bool IdleTold() {
    return emulator_->WaitFor([&] {
      const std::vector<bool> told = news_.BusyTold();
      return !told.empty() && !told.back();
    });
  }

  // Eight bytes of opening and ten of settings with PTT off. PTT adds three, the 04 with its lead
  // and tail, so this count fits only a device made with the default times.
  static constexpr size_t kOpenBytes = 18;  // 13 13 13 00 04 55 00 02 0E 04 01 85 09 06 17 32 02 19
  CharTap tap_;
  NewsRecorder news_;
  LineRecorder io_;
  std::unique_ptr<WinkeyEmulator> emulator_;
  size_t opened_ = 0;
};

TEST_F(WinkeyerTest, OpensWithTheEchoTestHostOpenAndTheSettings) {
  struct Case {
    PttTimes ptt;
    Bytes settings;  // after the version byte
  };
  // The ratio 50 and speed 25 are what the open sends while no speed entry has been pushed. A lead
  // of 50 ms becomes 5 and a tail of 1000 ms becomes 100.
  const Case cases[] = {
      {{}, {0x0E, 0x04, 0x01, 0x85, 0x09, 0x06, 0x17, 50, 0x02, 25}},
      // PTT: the keyer's own lead and tail in 10 ms, and its PTT pin on.
      {{true, 50, 200}, {0x0E, 0x04, 0x01, 0x85, 0x04, 5, 20, 0x09, 0x07, 0x17, 50, 0x02, 25}},
      {{true, 0, 1000}, {0x0E, 0x04, 0x01, 0x85, 0x04, 0, 100, 0x09, 0x07, 0x17, 50, 0x02, 25}},
  };
  for (const Case& c : cases) {
    WinkeyEmulator emulator(FastScript());
    auto device = Make(c.ptt);
    ASSERT_EQ(device->Open(emulator.Path(), 0x00), "");
    EXPECT_EQ(device->Version(), 23);
    // Three null commands come first, then the echo test 00 04 with its byte 55, and then the host
    // open 00 02, which the keyer answers with its version.
    Bytes expected = {0x13, 0x13, 0x13, 0x00, 0x04, 0x55, 0x00, 0x02};
    expected.insert(expected.end(), c.settings.begin(), c.settings.end());
    ASSERT_TRUE(emulator.WaitFor([&] { return emulator.ReceivedCount() >= expected.size(); }));
    EXPECT_EQ(emulator.Received(), expected);
    EXPECT_TRUE(emulator.HostOpen());
    // The quit: the buffer cleared and host mode left.
    device->Close();
    // The quit's bytes are read only once the emulator has seen the close, or the tail could still
    // be on its way.
    ASSERT_TRUE(emulator.WaitFor([&] { return emulator.Closed(); }));
    const Bytes all = emulator.Received();
    EXPECT_EQ(Bytes(all.end() - 3, all.end()), (Bytes{0x0A, 0x00, 0x03}));
  }
}

TEST_F(WinkeyerTest, APortThatIsNoWinKeyerIsNamedAndNothingIsSent) {
  struct Case {
    const char* what;
    WinkeyEmulator::Script script;
    std::string failure;  // after the path; "" opens
    size_t sent;          // the bytes it got
  };
  auto script = [this](auto change) {
    WinkeyEmulator::Script s = FastScript();
    change(s);
    return s;
  };
  // The byte counts tell how far the open got: 6 ends after the echo test's 55, 8 after the host
  // open that got no version in time, and 18 is the full open.
  const Case cases[] = {
      {"silent", script([](auto& s) { s.answers = false; }), "no WinKeyer answered on ", 6},
      {"garbage", script([](auto& s) { s.garbage = true; }), "no WinKeyer answered on ", 6},
      {"no version", script([](auto& s) { s.version = -1; }), "the WinKeyer on ", 8},
      {"version late", script([](auto& s) { s.version_delay_ms = 150; }), "", kOpenBytes},
      {"version too late", script([](auto& s) { s.version_delay_ms = 900; }), "the WinKeyer on ", 8},
      {"pot bytes first", script([](auto& s) { s.version = 30; }), "", kOpenBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinkeyEmulator emulator(c.script);
    // The pot byte is sent before the open, so it lies ahead of the echo and the version, and the
    // open has to pass over it.
    if (std::string(c.what) == "pot bytes first") emulator.SendPot(12);
    auto device = Make();
    const std::string failure = device->Open(emulator.Path(), 0);
    if (c.failure.empty()) {
      EXPECT_EQ(failure, "");
    } else {
      // rfind with position 0 can match only at the start, so this asks whether the failure begins
      // with the expected words.
      EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
      EXPECT_NE(failure.find(emulator.Path()), std::string::npos);
    }
    ASSERT_TRUE(emulator.WaitFor([&] { return emulator.ReceivedCount() >= c.sent; }));
    device->Close();
    // An open keyer gets the quit's three bytes; one that failed, nothing.
    const size_t total = c.sent + (c.failure.empty() ? 3 : 0);
    // The result is not checked here because the comparison below reports both counts when they
    // differ.
    emulator.WaitFor([&] { return emulator.ReceivedCount() >= total; }, 1000);
    EXPECT_EQ(emulator.ReceivedCount(), total);
  }
}

TEST_F(WinkeyerTest, AMessageGoesWithItsSpeedAndItsPlusPartBuffered) {
  auto device = Opened(FastScript());
  Push(SpeedEntry(32, 9, 28));  // a speed key: at once
  Send("CQ ");
  // A dot of 7 * 5494 = 38458 us is 31 wpm, the 1C 31 below. The ratio 22/7 still rounds to 52, so
  // no second 17 is expected.
  Push(SpeedEntry(32, 7, 22));  // "+": faster from here
  Send("TEST");
  // Back at the speed the message began with, the keyer gets 1E, which cancels the buffered speed,
  // rather than another 1C.
  Push(SpeedEntry(32, 9, 28));  // "-"
  Send("K");
  ASSERT_TRUE(KeyedAll("CQ TESTK"));
  ASSERT_TRUE(IdleTold());
  // 02 wpm = 1200 / 49.4 ms; the ratio 28/9 is 17 52; at the transmission's
  // start the speed again; then the text with 1C 31 and 1E in its places.
  EXPECT_EQ(After(),
            (Bytes{0x17, 52, 0x02, 24, 0x02, 24, 'C', 'Q', ' ', 0x1C, 31, 'T', 'E', 'S', 'T', 0x1E, 'K'}));
  EXPECT_LE(emulator_->MostAhead(), Winkeyer::kWindow);
}

// No entry marks the end of the faster part here, so the 1E has to come from the text running out;
// otherwise the keyer would stay at the buffered speed.
TEST_F(WinkeyerTest, TheTextEndsAPlusPartWithoutItsMinus) {
  auto device = Opened(FastScript());
  Push(SpeedEntry(32, 9, 28));
  Send("5");
  Push(SpeedEntry(32, 7, 22));
  Send("NN");
  ASSERT_TRUE(KeyedAll("5NN"));
  ASSERT_TRUE(emulator_->WaitForBytes({'N', 'N', 0x1E}, opened_));
}

TEST_F(WinkeyerTest, NeverMoreThanTwoCharactersAheadOfTheirEchoes) {
  WinkeyEmulator::Script script = FastScript();
  script.dot_ms = 4;
  script.latency_ms = 16;
  auto device = Opened(script);
  const std::string text = "CQ CQ TEST LA1ABC LA1ABC TEST";
  Send(text);
  ASSERT_TRUE(KeyedAll(text));
  // Equality checks both sides: the limit is kept, and it is also reached, so the device does not
  // wait for each echo before giving the next character.
  EXPECT_EQ(emulator_->MostAhead(), Winkeyer::kWindow);
}

TEST_F(WinkeyerTest, EveryStopClearsAtOnceAndAnEchoAfterItConfirmsNothing) {
  WinkeyEmulator::Script script = FastScript();
  // A Q is 13 dots long, about 390 ms at this speed, so the stop comes while the keyer still has
  // characters to send.
  script.dot_ms = 30;
  script.echo_after_clear = true;
  // Late enough to meet the next message's first characters in the keyer.
  script.echo_after_clear_ms = Winkeyer::kLeadMs + 10;
  auto device = Opened(script);
  Send("QQQQQQ");
  ASSERT_TRUE(emulator_->WaitFor([&] { return emulator_->TextReceived() >= 2; }));
  Stop();
  ASSERT_TRUE(emulator_->WaitForBytes({0x0A}, opened_));
  const int given = emulator_->TextReceived();
  // Two may be ahead of their echoes, and one more may have followed a first echo before the stop
  // took effect.
  EXPECT_LE(given, 3);
  ASSERT_TRUE(IdleTold());
  // The Q cut by the clear is still echoed; the next message's Qs are not
  // confirmed by it, so the keyer never holds three.
  Send("QQQ");
  ASSERT_TRUE(emulator_->WaitFor([&] { return emulator_->Keyed().size() >= 3; }, 10000));
  EXPECT_LE(emulator_->MostAhead(), Winkeyer::kWindow);
  const Bytes after = After();
  const auto clear = std::find(after.begin(), after.end(), 0x0A);
  // given was counted after the 0A had arrived, so equality means that no Q of the stopped message
  // came behind the clear.
  EXPECT_EQ(std::count(after.begin(), clear, 'Q'), given);
}

TEST_F(WinkeyerTest, TheBlankAStopLeavesIsNotGivenToTheKeyer) {
  // Esc leaves the engine one blank to time before the next message; the
  // keyer is given nothing for it after its 0A (no busy keyer, no PTT for
  // silence), and the next message's text follows alone.
  WinkeyEmulator::Script script = FastScript();
  script.dot_ms = 30;
  auto device = Opened(script);
  Send("QQQQ");
  ASSERT_TRUE(emulator_->WaitFor([&] { return emulator_->TextReceived() >= 2; }));
  Stop();
  Send("  K");
  ASSERT_TRUE(emulator_->WaitFor([&] { return emulator_->Keyed().find('K') != std::string::npos; }));
  const Bytes after = After();
  const auto clear = std::find(after.begin(), after.end(), 0x0A);
  ASSERT_NE(clear, after.end());
  std::string text;
  // Command bytes lie below 0x20 and are left out, while a blank is 0x20 itself and would show in
  // the text. This works because no speed entry is pushed here: a ratio byte of 52 would be taken
  // for the character 4.
  for (auto b = clear + 1; b != after.end(); ++b)
    if (*b >= 0x20) text += static_cast<char>(*b);
  EXPECT_EQ(text, "K");
}

TEST_F(WinkeyerTest, AfterAStopAndResumeTheRestOfTheMessageIsKeyed) {
  // Ctrl-Z: the emergency drop's 0A clears the keyer behind the device's
  // back, and what it had been given is never echoed. After fg the rest
  // goes, and the message ends (the CQ loop waits for that).
  WinkeyEmulator::Script script = FastScript();
  script.dot_ms = 30;
  auto device = Opened(script);
  Send("QQQQQQ");
  ASSERT_TRUE(emulator_->WaitFor([&] { return emulator_->TextReceived() >= 2; }));
  const EmergencyKeyUp drop = device->Emergency();
  // The drop is called directly with the kernel's ioctl, as code outside the device would call it,
  // so the device is not told that its characters were cleared.
  drop.drop(drop.fd, drop.control, LineIoctl::Kernel());
  ASSERT_TRUE(emulator_->WaitForBytes({0x0A}, opened_));
  const int given = emulator_->TextReceived();
  EXPECT_EQ(device->Resume(), 0);
  // Every Q reached the keyer, and those after the clear were keyed.
  ASSERT_TRUE(emulator_->WaitFor([&] { return emulator_->TextReceived() == 6; }));
  ASSERT_TRUE(
      emulator_->WaitFor([&] { return emulator_->Keyed().size() >= static_cast<size_t>(6 - given); }));
  ASSERT_TRUE(IdleTold());
}

TEST_F(WinkeyerTest, XoffHoldsTheFeedingUntilItClears) {
  auto device = Opened(FastScript());
  emulator_->Xoff(true);
  // The status is read before the text comes.
  ASSERT_TRUE(emulator_->WaitFor([&] { return emulator_->ReceivedCount() == opened_; }));
  // The count above already matches after the open, so it is this pause that gives the device time
  // to read the XOFF status.
  usleep(50000);
  Send("TEST");
  // Three lead times are long enough for the first characters to have gone out if nothing held
  // them.
  usleep(Winkeyer::kLeadMs * 1000 * 3);
  EXPECT_EQ(emulator_->TextReceived(), 0);
  emulator_->Xoff(false);
  ASSERT_TRUE(KeyedAll("TEST"));
}

TEST_F(WinkeyerTest, APaddleBreakInIsToldAndDropsWhatWaits) {
  WinkeyEmulator::Script script = FastScript();
  script.dot_ms = 30;
  auto device = Opened(script);
  Send("CQ CQ CQ TEST");
  ASSERT_TRUE(emulator_->WaitFor([&] { return emulator_->TextReceived() >= 1; }));
  emulator_->BreakIn();
  ASSERT_TRUE(emulator_->WaitFor([&] { return news_.BreakIns() == 1; }));
  ASSERT_TRUE(IdleTold());
  usleep(200000);
  // Of the 13 characters at most three may have left: the window of two, and one more after a
  // first echo.
  EXPECT_LE(emulator_->TextReceived(), 3);
  // A paddle held through several statuses is one break-in.
  emulator_->SendRaw({0xC6, 0xC6, 0xC4, 0xC0});
  ASSERT_TRUE(emulator_->WaitFor([&] { return news_.BreakIns() == 2; }));
  // The next message goes as ever.
  Send("K");
  ASSERT_TRUE(
      emulator_->WaitFor([&] { return !emulator_->Keyed().empty() && emulator_->Keyed().back() == 'K'; }));
}

TEST_F(WinkeyerTest, TheEndOfAMessageIsToldFromTheKeyersIdleStatusOrItsLastEcho) {
  struct Case {
    const char* what;
    bool status;
    int busy_delay_ms;
  };
  const Case cases[] = {{"C4 and C0", true, 0}, {"C4 late", true, 20}, {"no status at all", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinkeyEmulator::Script script = FastScript();
    script.status = c.status;
    script.busy_delay_ms = c.busy_delay_ms;
    // Each case has its own recorder, since the exact list of reports is compared and those of the
    // case before would spoil it.
    NewsRecorder news;
    KeyingDeviceContext context;
    context.io = io_.Seam();
    context.tap = &tap_;
    context.news = &news;
    WinkeyEmulator emulator(script);
    // Declared after the emulator, the device is destroyed first, while its port still exists.
    Winkeyer device(context);
    ASSERT_EQ(device.Open(emulator.Path(), 0), "");
    Send("TU");
    ASSERT_TRUE(emulator.WaitFor([&] { return emulator.Keyed() == "TU"; }));
    ASSERT_TRUE(emulator.WaitFor([&] { return news.BusyTold().size() == 2; }));
    // One start and one end: a late or absent busy status must neither add a report nor leave out
    // the end.
    EXPECT_EQ(news.BusyTold(), (std::vector<bool>{true, false}));
    device.Close();
  }
}

TEST_F(WinkeyerTest, ThePotAndThePushbuttonsChangeNothing) {
  auto device = Opened(FastScript());
  Push(SpeedEntry(32, 9, 28));
  emulator_->SendPot(40);
  emulator_->Pushbutton();
  emulator_->SendPot(3);
  Send("TEST");
  ASSERT_TRUE(KeyedAll("TEST"));
  ASSERT_TRUE(IdleTold());
  // The speed bytes are the ones the pushed entry gives; the pot's two settings in between cause
  // no byte of their own.
  EXPECT_EQ(After(), (Bytes{0x17, 52, 0x02, 24, 0x02, 24, 'T', 'E', 'S', 'T'}));
  EXPECT_EQ(emulator_->Speed(), 24);
  EXPECT_EQ(news_.BreakIns(), 0);
}

TEST_F(WinkeyerTest, GarbageFromTheKeyerConfirmsNothing) {
  auto device = Opened(FastScript());
  // The X looks like an echo but comes while no character is waiting for one.
  emulator_->SendRaw({0x01, 0x7F, 'X', 0x00});
  Send("EE");
  ASSERT_TRUE(KeyedAll("EE"));
  EXPECT_LE(emulator_->MostAhead(), Winkeyer::kWindow);
}

TEST_F(WinkeyerTest, DashRatiosBeyondTheKeyersAreSaid) {
  auto device = Opened(FastScript());
  // The ratio byte is 50 for 1:3, so 1:5.0 would be 83 and is held at 66, with a note. 1:2.0 gives
  // 33, the lowest the keyer takes, and needs none.
  Push(SpeedEntry(32, 9, 45));  // 1:5.0
  Push(SpeedEntry(32, 9, 18));  // 1:2.0
  ASSERT_TRUE(emulator_->WaitForBytes({0x17, 66, 0x02, 24, 0x17, 33}, opened_));
  ASSERT_EQ(news_.Notes().size(), 1u);
  EXPECT_EQ(news_.Notes()[0], "COM1: the WinKeyer keys dashes of 1:2.0 to 1:4.0, not 1:5.0");
}

TEST_F(WinkeyerTest, DtrNeverMovesAndRtsIsOff) {
  auto device = Opened(FastScript());
  Send("CQ TEST");
  ASSERT_TRUE(KeyedAll("CQ TEST"));
  device->Close();
  EXPECT_EQ(io_.DtrMoves(), 0);
  const auto calls = io_.Calls();
  ASSERT_FALSE(calls.empty());
  // RTS is cleared by the very first modem-line call, before anything else is asked of the port.
  EXPECT_EQ(calls.front(), (std::pair<unsigned long, int>{TIOCMBIC, TIOCM_RTS}));
}

TEST_F(WinkeyerTest, APulledOutKeyerIsAFaultOnTheKeyingLine) {
  HostPorts ports;
  emulator_ = std::make_unique<WinkeyEmulator>(FastScript());
  // The first entry is COM1, whose modem control register is the port 0x3FC used below; the prefix
  // chooses a WinKeyer for it.
  ports.com[0] = "winkey:" + emulator_->Path();
  KeyingDeviceContext context;
  context.io = io_.Seam();
  context.tap = &tap_;
  context.news = &news_;
  LinuxLines lines(ports, context);
  ASSERT_EQ(lines.Select(0x3FC, 0x00), "");
  EXPECT_TRUE(lines.TakesText(0x3FC));
  lines.WriteRegister(0x3FC, 0x01);  // the register keys nothing here
  EXPECT_EQ(io_.DtrMoves(), 0);
  // This is called without the lines object, so it has to find the open keyer by itself.
  LinuxLines::EmergencyDrop();
  // opened_ is still 0 because Opened() was not used, so the search starts after the open's bytes
  // by the constant.
  ASSERT_TRUE(emulator_->WaitForBytes({0x0A}, kOpenBytes));
  emulator_->Unplug();
  ASSERT_TRUE(emulator_->WaitFor([&] { return lines.FaultPending(); }));
  EXPECT_EQ(news_.Failures(), (std::vector<int>{EIO}));
  EXPECT_EQ(lines.TakeFault(), "COM1: Input/output error - keying stopped on " + emulator_->Path());
  // Once the fault is taken, the line no longer accepts text, so a caller has to ask again after a
  // failure.
  EXPECT_FALSE(lines.TakesText(0x3FC));
}

TEST_F(WinkeyerTest, TheSpeedByteIsTheDotInWpm) {
  struct Case {
    uint32_t dot_us;
    int wpm;
  };
  // 1200000 divided by the dot in us, rounded to the nearest: 46875 gives 25.6 and so 26. The
  // result is held between 5 and 99, so 1000000, which is 1.2 wpm, gives 5, and 1000 gives 99.
  const Case cases[] = {{60000, 20}, {49446, 24}, {46875, 26}, {24000, 50}, {1000000, 5}, {1000, 99}};
  for (const Case& c : cases) EXPECT_EQ(Winkeyer::WpmForDot(c.dot_us), c.wpm) << c.dot_us;
}

}  // namespace
}  // namespace varno
