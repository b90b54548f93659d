// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer in front of a device that times its own elements (a WinKeyer,
// the radio's keyer): the engine runs its grid dry, and the device hears
// on the character tap exactly what the DTR line would have keyed, with
// the key that queued each character; stops, speeds, the CQ loop's wait
// for the device and the paddle taken. And PTT on RTS of a DTR-keyed port.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keyer/tick/tap_feed.h"
#include "support/contest.h"
#include "support/harness.h"
#include "support/keying.h"
#include "support/text_device.h"

namespace varno {
namespace {

using testing::Contest;
using testing::Harness;
using testing::Keyed;
using testing::Parameters;
using testing::ScriptedTextDevice;
using Kind = TapEntry::Kind;

// COM4 at 2E8h, the parameter file's port 748.
constexpr uint16_t kKeyingRegister = 0x2EC;
constexpr uint8_t kDtr = 0x01, kRts = 0x02;

Parameters TestParameters() {
  Parameters p;
  p.Message(1, "CQ TEST LA9XX/B").Message(2, "5NN");
  return p;
}

std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

void SendAll(Harness& h, int irq0s = 6000) {
  h.Tick(irq0s);
  h.Settle();
}

// One script on the whole logger, the port's device keyed by DTR or taking
// text; what the line keyed, what the sidetone sounded, and what the tap
// carried.
struct ScriptRun {
  std::string keyed;
  std::vector<ScriptedMachine::ToneEvent> tones;
  size_t key_register_writes = 0;
  std::string text, sources;  // from the last stop on, if any
  uint64_t from_irq0 = 0;     // that stop's
};

ScriptRun RunScript(bool takes_text, const std::function<void(Harness&)>& script) {
  Contest c;
  Harness& h = c.h;
  c.Ports(testing::OneComAsCom4());
  c.parameters = TestParameters();
  ScriptedTextDevice device(h.machine(), takes_text ? kKeyingRegister : 0);
  c.Start();
  script(h);
  ScriptRun run;
  const std::vector<TapEntry>& entries = device.Entries();
  size_t from = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].kind != Kind::kStop) continue;
    from = i + 1;
    run.from_irq0 = entries[i].tick;
  }
  run.keyed = Keyed(h.machine(), {}, run.from_irq0);
  run.tones = h.machine().Tones();
  for (const auto& w : h.machine().PortWrites())
    if (w.port == kKeyingRegister) ++run.key_register_writes;
  run.text = device.Text(from);
  run.sources = device.Sources(from);
  return run;
}

TEST(TextDeviceProgramTest, TheDeviceHearsWhatTheLineKeysInTheSameOrderFromTheSameKeys) {
  struct Case {
    const char* what;
    std::function<void(Harness&)> script;
    std::string sent;     // as the device hears it, blanks at the ends cut
    std::string sources;  // per character begun, blanks included
    std::string keyed{};  // as the line keys it, when its pauses differ
  } cases[] = {
      {"F1", [](Harness& h) { h.Press("<f1>"), SendAll(h); }, "CQ TEST LA9XX/B", std::string(15, '1')},
      {"F2, its blank behind", [](Harness& h) { h.Press("<f2>"), SendAll(h); }, "5NN", "2222"},
      {"Ins: the exchange's marks filled",
       [](Harness& h) {
         h.Type("LA1ABC/A");
         h.Press("<ins>");
         SendAll(h);
       },
       "LA1ABC/A GA 5NN \x9DST", std::string(19, 'I')},
      {"a message queued behind another",
       [](Harness& h) {
         h.Type("LA1ABC/A");
         h.Press("<f4><ins>");
         SendAll(h);
       },
       "LA9XX/B LA1ABC/A GA 5NN \x9DST", std::string(8, '4') + std::string(19, 'I')},
      {"the F3 after \"+\"",
       [](Harness& h) {
         h.Type("LA1ABC/A");
         h.Press("<enter><enter><enter>");
         h.Type("OSL+");
         SendAll(h);
       },
       "TU  LA9XX/B", std::string(11, 'A')},
      {"keyboard sending, its Ins a \"+\" part",
       [](Harness& h) {
         h.Type("LA1ABC/A");
         h.Press("<a-k>");
         h.Press("tu ");
         h.Press("<ins>");
         SendAll(h);
         h.Press("<a-k>");
       },
       "TU LA1ABC/A 5NN", ".KKK" + std::string(14, 'I')},  // the blank Alt-K's stop leaves
      {"the CQ loop, round after round",
       [](Harness& h) {
         h.Type("CQCQ1");
         h.Press("<enter><f1>");
         h.Tick(2500);
         h.Type("CQCQ");
         h.Press("<enter>");
         SendAll(h);
       },
       // Each round a message of its own; the line keys the pause between.
       "CQ TEST LA9XX/BCQ TEST LA9XX/B", std::string(30, '1'),
       "CQ TEST LA9XX/B" + std::string(22, ' ') + "CQ TEST LA9XX/B"},
      {"the dupe interruption",
       [](Harness& h) {
         h.Type("LA2XYZ/A");
         h.Press("<enter><enter><enter>");
         h.Type("OSL");
         h.Press("<enter>");
         h.Type("LA2XYZ/C");
         h.Press("<f1>");
         h.Tick(100);
         h.Press("<enter>");
         SendAll(h);
       },
       "SRI QSO B4", std::string(13, '9')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScriptRun line = RunScript(false, c.script);
    const ScriptRun dry = RunScript(true, c.script);
    EXPECT_EQ(line.keyed, c.keyed.empty() ? c.sent : c.keyed);
    EXPECT_EQ(Trimmed(dry.text), c.sent);
    EXPECT_EQ(dry.text, line.text);  // the tap tells the same on both
    EXPECT_EQ(dry.sources, c.sources);
    // The dry run keeps every tick: the sidetone sounds alike to the tick.
    EXPECT_EQ(dry.tones, line.tones);
    EXPECT_GT(line.key_register_writes, 0u);
    EXPECT_EQ(dry.key_register_writes, 0u);
  }
}

class TextDeviceTest : public ::testing::Test {
 protected:
  void Start(const Parameters& parameters = TestParameters()) {
    c.Ports(testing::OneComAsCom4());
    c.parameters = parameters;
    c.Start();
  }
  // The tap's first entry of a kind from entry `from` on, or null.
  const TapEntry* First(Kind kind, size_t from = 0) {
    const std::vector<TapEntry>& all = device.Entries();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].kind == kind) return &all[i];
    return nullptr;
  }
  size_t Count() { return device.Entries().size(); }

  Contest c;
  Harness& h = c.h;
  ScriptedTextDevice device{h.machine(), kKeyingRegister};
};

TEST_F(TextDeviceTest, EscCutsTheCharacterBegunAndStopsTheDevice) {
  Start();
  h.Press("<f1>");
  h.Tick(100);  // inside the C
  const size_t before = Count();
  h.Press("<esc>");
  SendAll(h);
  // The Q cut, the stop, then the blank the stop leaves as a message of
  // its own, at the panel's speed.
  EXPECT_EQ(device.Kinds(before), "CXVSE");
  const TapEntry& cut = device.Entries()[before];
  EXPECT_EQ(cut.ch, 'C');
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.source, FunctionKeySource(1));
  EXPECT_EQ(device.Text(), "C ");
  h.Press("<a-x>y");
  ASSERT_EQ(h.ExitCode(), 0) << h.Report();
  for (const auto& w : h.machine().PortWrites()) EXPECT_NE(w.port, kKeyingRegister);
}

TEST_F(TextDeviceTest, SpeedsAtEachMessageStartSpeedKeyAndPlusPart) {
  Start(TestParameters().Message(5, "CQ +TEST- K"));
  h.Type("QRQ10");
  h.Press("<enter>");
  const size_t start = Count();
  h.Press("<f5>");
  SendAll(h);
  h.Press("<c-right>");  // 34: the dot a tick shorter, told at once
  const std::vector<TapEntry>& all = device.Entries();
  std::vector<TapEntry> speeds;
  std::string where;  // a V where each speed stands among the characters
  for (size_t i = start; i < all.size(); ++i) {
    if (all[i].kind == Kind::kSpeed) speeds.push_back(all[i]), where += 'V';
    if (all[i].kind == Kind::kCharStart) where += static_cast<char>(all[i].ch);
  }
  EXPECT_EQ(where, "VCQ VTESTV K V");
  ASSERT_EQ(speeds.size(), 4u);
  struct Expected {
    uint16_t dot_ticks, dash_ticks, gap_ticks;
    uint8_t speed;
    bool accelerated;
  } expected[] = {{9, 28, 6, 32, false}, {7, 21, 5, 32, true}, {9, 28, 6, 32, false}, {8, 26, 6, 34, false}};
  for (size_t i = 0; i < speeds.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(speeds[i].dot_us, EngineTicksUs(expected[i].dot_ticks, 5957));
    EXPECT_EQ(speeds[i].dash_us, EngineTicksUs(expected[i].dash_ticks, 5957));
    EXPECT_EQ(speeds[i].gap_us, EngineTicksUs(expected[i].gap_ticks + 2u, 5957));
    EXPECT_EQ(speeds[i].speed, expected[i].speed);
    EXPECT_EQ(speeds[i].accelerated, expected[i].accelerated);
  }
  // Speed 32's dot as the line keys it, about 49 ms: 24 WPM by PARIS.
  EXPECT_EQ(speeds[0].dot_us, 49426u);
}

TEST_F(TextDeviceTest, AMessageEndingInAMarkThatSendsNothingStillEndsTheMessage) {
  // The F3 after "+" is queued as it stands, its mark last; %9 sends nothing.
  Start(TestParameters().Message(3, "TU %9"));
  h.Type("LA1ABC/A");
  h.Press("<enter><enter><enter>");
  h.Type("OSL+");
  SendAll(h);
  ASSERT_EQ(Trimmed(device.Text()), "TU");
  const size_t next = Count();
  h.Press("<f2>");
  SendAll(h);
  EXPECT_EQ(device.Kinds(next).substr(0, 2), "VS") << "the next message starts with its speed";
}

TEST_F(TextDeviceTest, TheCqLoopsDelayStartsWhenTheDeviceHasDone) {
  Start();
  h.Type("CQCQ1");  // 18 user ticks, 198 IRQ0s
  h.Press("<enter>");
  h.pc().SetTextDeviceBusy(true);
  h.Press("<f1>");
  h.Tick(3000);  // the dry run is long past the CQ's end
  ASSERT_EQ(device.Text(), "CQ TEST LA9XX/B");
  const size_t before = Count();
  h.Tick(2000);
  EXPECT_EQ(Count(), before) << "no CQ while the device still keys the last";
  const uint64_t done = h.pc().Irq0Count();
  h.pc().SetTextDeviceBusy(false);
  h.Tick(400);
  const TapEntry* next = First(Kind::kCharStart, before);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->ch, 'C');
  // The delay of a CQ on the line, end mark to the next CQ's first
  // key-down: 19 user ticks at most, 18 at least, as the chained IRQ0s fall.
  EXPECT_GE(next->tick - done, 18u * 11);
  EXPECT_LE(next->tick - done, 19u * 11 + 2);
}

TEST_F(TextDeviceTest, ThePaddleTakenStopsAsEscAndTheLoopHolds) {
  Start();
  h.Type("CQCQ1");
  h.Press("<enter><f1>");
  h.Tick(100);
  const size_t before = Count();
  h.pc().PostPaddleBreakIn();
  h.Settle();  // the main flow wakes to it
  EXPECT_EQ(device.Kinds(before).substr(0, 2), "CX");
  EXPECT_TRUE(h.TextIs(screen_map::PanelPlace{24, 7}, "PADDLE"));
  const size_t stopped = Count();
  h.Tick(3000);
  EXPECT_EQ(Trimmed(device.Text(stopped)), "") << "the loop is held";
  h.Press("<f2>");
  EXPECT_TRUE(h.TextIs(screen_map::PanelPlace{24, 7}, "      "));
  SendAll(h);
  EXPECT_EQ(Trimmed(device.Text(stopped)), "5NN");
}

TEST_F(TextDeviceTest, ThePaddleTakenDuringKeyboardSendingStopsItToo) {
  Start();
  h.Press("<a-k>");
  h.Press("test");
  h.Tick(50);
  const size_t before = Count();
  h.pc().PostPaddleBreakIn();
  h.Settle();
  EXPECT_EQ(device.Kinds(before).substr(0, 2), "CX");
  EXPECT_TRUE(h.TextIs(screen_map::PanelPlace{24, 7}, "PADDLE"));
  EXPECT_TRUE(h.TextIs(26, 21, "CW = KEYBOARD"));
}

// PTT on the DTR-keyed port: RTS up the lead before the first key-down,
// down the tail after the last key-up.
class PttTest : public ::testing::Test {
 protected:
  void Start(uint16_t lead_ms, uint16_t tail_ms) {
    c.Ports(testing::OneComAsCom4());
    c.parameters = TestParameters();
    c.settings.ptt = true;
    c.settings.ptt_lead_ms = lead_ms;
    c.settings.ptt_tail_ms = tail_ms;
    c.Start();
  }
  struct Edge {
    uint8_t bit;
    bool up;
    uint64_t engine_tick;
  };
  // The edges of DTR and RTS on the keying register, in order.
  std::vector<Edge> Edges() {
    std::vector<Edge> edges;
    uint8_t lines = 0;
    for (const auto& w : h.machine().PortWrites()) {
      if (w.port != kKeyingRegister) continue;
      for (uint8_t bit : {kRts, kDtr})
        if ((w.value & bit) != (lines & bit))
          edges.push_back({bit, (w.value & bit) != 0, testing::EngineTicks(w.irq0)});
      lines = w.value;
    }
    return edges;
  }
  Contest c;
  Harness& h = c.h;
};

TEST_F(PttTest, RtsLeadsTheFirstKeyDownAndTrailsTheLastKeyUp) {
  // lead_ms and tail_ms, and the whole IRQ0 periods (4.99 ms) they take.
  struct Case {
    uint16_t lead_ms, tail_ms;
    uint64_t lead_ticks, tail_ticks;
  } cases[] = {{50, 100, 11, 21}, {0, 0, 0, 0}, {5, 300, 2, 61}, {1000, 1000, 201, 201}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.lead_ms) + "," + std::to_string(k.tail_ms));
    Contest run;
    run.Ports(testing::OneComAsCom4());
    run.parameters = TestParameters();
    run.settings.ptt = true;
    run.settings.ptt_lead_ms = k.lead_ms;
    run.settings.ptt_tail_ms = k.tail_ms;
    run.Start();
    run.h.Press("<f2>");
    SendAll(run.h);
    // The elements keep their lengths: only the start waits for the lead.
    EXPECT_EQ(Keyed(run.h.machine()), "5NN");
    std::vector<Edge> rts, dtr;
    uint8_t lines = 0;
    for (const auto& w : run.h.machine().PortWrites()) {
      if (w.port != kKeyingRegister) continue;
      if ((w.value ^ lines) & kRts)
        rts.push_back({kRts, (w.value & kRts) != 0, testing::EngineTicks(w.irq0)});
      if ((w.value ^ lines) & kDtr)
        dtr.push_back({kDtr, (w.value & kDtr) != 0, testing::EngineTicks(w.irq0)});
      lines = w.value;
    }
    ASSERT_EQ(rts.size(), 2u);
    ASSERT_GE(dtr.size(), 2u);
    EXPECT_TRUE(rts[0].up);
    EXPECT_EQ(dtr.front().engine_tick - rts[0].engine_tick, k.lead_ticks);
    EXPECT_EQ(rts[1].engine_tick - dtr.back().engine_tick, k.tail_ticks);
  }
}

TEST_F(PttTest, KeyingAgainWithinTheTailIsOneTransmission) {
  Start(20, 400);
  h.Press("<f2>");
  SendAll(h, 300);  // 5NN ends, the tail runs
  h.Press("<f2>");
  SendAll(h);
  std::string rts;
  for (const Edge& e : Edges())
    if (e.bit == kRts) rts += e.up ? '+' : '-';
  EXPECT_EQ(rts, "+-");
  EXPECT_EQ(Keyed(h.machine()), "5NN 5NN");
}

TEST_F(PttTest, EveryStopAndThePortChangeDropRtsAtOnce) {
  struct Case {
    const char* what;
    const char* keys;  // pressed while the F1 is keyed
  } cases[] = {{"Esc", "<esc>"}, {"another port", "COM1<enter>"}, {"the quit", "<a-x>y"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Contest run;
    HostPorts ports = testing::OneComAsCom4();
    ports.com[0] = "/dev/ttyS9";
    run.Ports(ports);
    run.parameters = TestParameters();
    run.settings.ptt = true;
    run.settings.ptt_lead_ms = 20;
    run.settings.ptt_tail_ms = 500;
    run.Start();
    run.h.Press("<f1>");
    run.h.Tick(60);
    ASSERT_EQ(run.h.pc().In(kKeyingRegister) & kRts, kRts);
    run.h.Press(k.keys);
    EXPECT_EQ(run.h.pc().In(kKeyingRegister) & (kRts | kDtr), 0);
    if (std::string(k.keys) == "<a-x>y") {
      ASSERT_EQ(run.h.ExitCode(), 0) << run.h.Report();
    }
  }
}

TEST_F(PttTest, TheRtsWordSaysRtsIsThePttLine) {
  Start(20, 100);
  h.Type("RTS");
  h.Press("<enter>");
  EXPECT_TRUE(h.TextIs(3, 25, "  RTS is the PTT line..."));
  EXPECT_TRUE(h.TextIs(screen_map::kPanelRts, "PTT  "));
  EXPECT_EQ(h.pc().In(kKeyingRegister) & kRts, 0);
}

TEST_F(PttTest, NoPttOnADeviceThatTakesText) {
  ScriptedTextDevice device(h.machine(), kKeyingRegister);
  Start(20, 100);
  h.Press("<f2>");
  SendAll(h);
  EXPECT_EQ(Trimmed(device.Text()), "5NN");
  for (const auto& w : h.machine().PortWrites()) EXPECT_NE(w.port, kKeyingRegister);
}

}  // namespace
}  // namespace varno
