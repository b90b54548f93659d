// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/keys.h"
#include "platform/posix_file_system.h"
#include "support/fake_keyer.h"
#include "support/scripted.h"

namespace varno {
namespace {

TEST(PcClock, TicksSinceMidnightFromUtc) {
  ScriptedMachine m("/tmp");
  struct {
    int h, mi, s, ms;
    uint32_t ticks;
  } cases[] = {
      {0, 0, 0, 0, 0},
      {0, 0, 10, 0, 182},            // 10 s x 18.2065 = 182.06
      {13, 5, 30, 0, 858'072},       // 47130 s
      {23, 59, 59, 990, 1'573'042},  // the last tick of the day
  };
  for (const auto& c : cases) {
    m.SetUtc(2026, 2, 3, c.h, c.mi, c.s, c.ms);
    EXPECT_EQ(m.pc().BiosTicks(), c.ticks) << c.h << ":" << c.mi << ":" << c.s;
  }
  const RtcDate date = m.pc().ReadRtcDate();
  EXPECT_EQ(date.century, 0x20);
  EXPECT_EQ(date.year, 0x26);
  EXPECT_EQ(date.month, 0x02);
  EXPECT_EQ(date.day, 0x03);
}

TEST(PcClock, SettingMovesTheProgramClockOnlyAndRefusesWhatDoesNotExist) {
  ScriptedMachine m("/tmp");
  m.SetUtc(2026, 12, 22, 13, 28, 0);
  const int64_t host = m.UtcNanoseconds();
  EXPECT_TRUE(m.pc().SetTime(14, 30, 0, 0));
  EXPECT_EQ(m.pc().GetTime().hour, 14);
  EXPECT_EQ(m.pc().GetTime().minute, 30);
  EXPECT_TRUE(m.pc().SetDate(2049, 12, 31));
  EXPECT_EQ(m.pc().GetDate().year, 2049);
  EXPECT_EQ(m.pc().GetTime().hour, 14);  // the time of day stays
  EXPECT_FALSE(m.pc().SetDate(2026, 2, 29));
  EXPECT_FALSE(m.pc().SetDate(2026, 13, 1));
  EXPECT_FALSE(m.pc().SetTime(24, 0, 0, 0));
  EXPECT_FALSE(m.pc().SetTime(12, 60, 0, 0));
  EXPECT_EQ(m.pc().GetDate().day, 31);
  EXPECT_TRUE(m.pc().SetDate(2028, 2, 29));
  EXPECT_EQ(m.UtcNanoseconds(), host);  // the host clock never moves
  m.AdvanceClock(60'000'000'000);       // and the program clock runs on with it
  EXPECT_EQ(m.pc().GetTime().minute, 31);
}

TEST(PcTimer, ChannelZeroDivisorAndBiosHandlers) {
  ScriptedMachine m("/tmp");
  m.pc().Out(0x40, 0x45);
  m.pc().Out(0x40, 0x17);
  m.pc().Out(0x40, 0xFF);
  m.pc().Out(0x40, 0xFF);
  m.pc().Out(0x40, 0x00);
  m.pc().Out(0x40, 0x00);
  EXPECT_EQ(m.DivisorChanges(), (std::vector<uint32_t>{5957, 65535, 65536}));
  // At power-on vector 8 runs the user tick and acknowledges each IRQ0.
  int user_ticks = 0;
  m.pc().SetVector(0x1C, {[](void* count) { ++*static_cast<int*>(count); }, &user_ticks});
  m.Tick(3);
  EXPECT_EQ(user_ticks, 3);
  EXPECT_EQ(m.pc().EoiCount(), 3u);
  EXPECT_EQ(m.pc().Irq0Count(), 3u);
  EXPECT_TRUE(m.pc().GetVector(0xF0).empty());  // free vectors are all zero
}

TEST(PcPorts, KeyingRegistersAreRecordedWithTheirTick) {
  ScriptedMachine m("/tmp");
  m.Tick(2);
  m.pc().Out(0x2EC, m.pc().In(0x2EC) | 0x01);
  m.Tick(1);
  m.pc().Out(0x37A, 0x08);
  m.pc().Out(0x300, 0x55);  // nothing there
  EXPECT_EQ(m.pc().In(0x2EC), 0x01);
  EXPECT_EQ(m.pc().In(0x300), 0xFF);
  EXPECT_EQ(m.PortWrites(), (std::vector<ScriptedMachine::PortWrite>{{0x2EC, 0x01, 2}, {0x37A, 0x08, 3}}));
  m.pc().ToneOn(18);  // below 19 Hz: no change
  m.pc().ToneOn(500);
  m.pc().ToneOff();
  EXPECT_EQ(m.Tones(), (std::vector<ScriptedMachine::ToneEvent>{{true, 500, 3}, {false, 0, 3}}));
}

TEST(PcPorts, ALineDeviceIsTakenWithTheLinesTheRegisterHolds) {
  ScriptedMachine m("/tmp");
  m.pc().Out(0x2FC, 0x0A);  // RTS and OUT2
  EXPECT_EQ(m.pc().SelectLineDevice(0x2FC), "");
  EXPECT_EQ(m.pc().SelectLineDevice(0x300), "");  // no keying register: nothing to take
  m.FailNextLineSelect("/dev/ttyS1: Permission denied");
  EXPECT_EQ(m.pc().SelectLineDevice(0x3FC), "/dev/ttyS1: Permission denied");
  m.pc().ReleaseLineDevice();
  EXPECT_EQ(m.LineEvents(),
            (std::vector<ScriptedMachine::LineEvent>{{true, 0x2FC, 0x0A, 0}, {false, 0, 0, 0}}));
  m.FailLine("/dev/ttyS1: Input/output error");
  EXPECT_EQ(m.pc().TakeLineFault(), "");  // latched by the next write only
  m.pc().Out(0x2FC, 0x0B);
  EXPECT_EQ(m.pc().TakeLineFault(), "/dev/ttyS1: Input/output error");
  EXPECT_EQ(m.pc().TakeLineFault(), "");
}

// --- Idle IRQ0s, the interrupt guard and the display -----------------------

TEST(PcIdleIrq0s, SkippedIrq0sCountAsDeliveredOnes) {
  ScriptedMachine m("/tmp");
  Pc& pc = m.pc();
  struct Source : IdleIrq0s {
    uint32_t allowed = 7;
    uint32_t skipped = 0;
    uint32_t Skippable() override { return allowed; }
    void Skip(uint32_t n) override {
      skipped += n;
      allowed -= n;
    }
  } source;
  EXPECT_EQ(pc.SkippableIrq0s(), 0u);  // nobody said anything may be skipped
  pc.SetIdleIrq0s(&source);
  EXPECT_EQ(pc.SkippableIrq0s(), 7u);
  pc.SkipIrq0s(5);
  EXPECT_EQ(pc.Irq0Count(), 5u);
  EXPECT_EQ(pc.EoiCount(), 5u);
  EXPECT_EQ(source.skipped, 5u);
  EXPECT_EQ(pc.SkippableIrq0s(), 2u);
  // IRQ0s planned while the source was there still count once it is gone.
  pc.SetIdleIrq0s(nullptr);
  EXPECT_EQ(pc.SkippableIrq0s(), 0u);
  pc.SkipIrq0s(2);
  EXPECT_EQ(pc.Irq0Count(), 7u);
  EXPECT_EQ(pc.EoiCount(), 7u);
  EXPECT_EQ(source.skipped, 5u);
}

// A source that lets `allowed` IRQ0s be skipped and counts those it is told of.
struct CountingSource : IdleIrq0s {
  uint32_t allowed = 20;
  uint32_t skipped = 0;
  uint32_t Skippable() override { return allowed; }
  void Skip(uint32_t n) override {
    skipped += n;
    allowed -= n;
  }
};

TEST(PcIdleIrq0s, TheMainFlowFindsTheIrq0sASleepingTimerLetPassBeforeItsWork) {
  ScriptedMachine m("/tmp");
  m.SetIdleSkipping(ScriptedMachine::IdleSkipping::kAsleep);
  Pc& pc = m.pc();
  CountingSource source;
  pc.SetIdleIrq0s(&source);
  m.Tick(6);  // into a stretch of 20 the timer sleeps across
  EXPECT_EQ(pc.Irq0Count(), 0u) << "nothing is accounted while the timer sleeps";
  {
    InterruptsOff cli(pc);
    EXPECT_EQ(pc.Irq0Count(), 6u);
    EXPECT_EQ(pc.EoiCount(), 6u);
    EXPECT_EQ(source.skipped, 6u);
    source.allowed = 0;  // work given: the next IRQ0 must be delivered
    InterruptsOff inner(pc);
  }
  m.Tick();  // the timer woken: nothing more to account, the next delivered
  EXPECT_EQ(pc.Irq0Count(), 7u);
  EXPECT_EQ(pc.EoiCount(), 7u);
  EXPECT_EQ(m.SkippedIrq0s(), 6u);
  EXPECT_EQ(source.skipped, 6u);
}

class FixedClock : public ClockBackend {
 public:
  int64_t UtcNanoseconds() override { return 0; }
};

class QuietHost : public HostBackend {
 public:
  uint32_t LargestFreeBlock() override { return 640 * 1024; }
  void Sleep(uint32_t) override {}
};

// A timer asleep across a stretch on a grid from 0, whose clock the test
// moves deadline by deadline.
class SleepingTimer : public TimerBackend {
 public:
  static constexpr uint32_t kDivisor = 5957;
  void SetDivisor(uint32_t) override {}
  int64_t NowNs() override { return now; }
  // The first `due` deadlines of the stretch have passed.
  void Pass(uint32_t due) { now = due == 0 ? -1 : TickGrid(0).DeadlineAfter(due - 1, kDivisor); }
  int64_t now = -1;
};

TEST(PcIdleIrq0s, Irq0sThatCameAfterWorkWasGivenAreLeftToBeDelivered) {
  // Deadlines keep passing between the main flow's guard and the timer's
  // waking; those after the work are no idle ones any more.
  FixedClock clock;
  QuietHost host;
  SleepingTimer timer;
  Pc::Backends backends;
  backends.clock = &clock;
  backends.host = &host;
  backends.timer = &timer;
  Pc pc(backends);
  CountingSource source;
  pc.SetIdleIrq0s(&source);
  ASSERT_EQ(pc.SkippableIrq0s(TickGrid(0), SleepingTimer::kDivisor), 20u);
  timer.Pass(4);
  {
    InterruptsOff cli(pc);
    EXPECT_EQ(pc.Irq0Count(), 4u);
    source.allowed = 0;
  }
  timer.Pass(9);
  {
    InterruptsOff cli(pc);
    EXPECT_EQ(pc.Irq0Count(), 4u) << "an IRQ0 after the work was skipped";
  }
  EXPECT_EQ(pc.SkipIrq0s(9), 4u) << "the fifth must be delivered";
  EXPECT_EQ(pc.Irq0Count(), 4u);
  // The stretch is over: a later hold finds nothing of it.
  timer.Pass(15);
  source.allowed = 20;
  InterruptsOff cli(pc);
  EXPECT_EQ(pc.Irq0Count(), 4u);
}

TEST(PcIdleIrq0s, AScriptGivesTheSameWritesAtTheSameIrq0sWithAndWithoutSkipping) {
  struct Outcome {
    std::vector<ScriptedMachine::PortWrite> writes;
    uint64_t irq0, eoi, user_ticks, engine_ticks, skipped;
  };
  const auto run = [](bool skipping) {
    ScriptedMachine m("/tmp");
    m.SetIdleSkipping(skipping ? ScriptedMachine::IdleSkipping::kAtOnce
                               : ScriptedMachine::IdleSkipping::kOff);
    std::atomic<uint64_t> user_ticks{0};
    m.pc().SetVector(0x1C,
                     {[](void* n) { static_cast<std::atomic<uint64_t>*>(n)->fetch_add(1); }, &user_ticks});
    testing::FakeKeyer keyer(m.pc());
    keyer.Install();
    // Work given at every phase of the eleven: on an idle stretch, just
    // before and just after a chained tick, while sending.
    for (int gap : {37, 3, 9, 10, 11, 1, 0, 55, 120}) {
      m.Tick(gap);
      keyer.Queue(static_cast<uint32_t>(gap % 4 + 1));
      m.Tick(2);
    }
    m.Tick(500);
    return Outcome{m.PortWrites(),    m.pc().Irq0Count(),  m.pc().EoiCount(),
                   user_ticks.load(), keyer.EngineTicks(), m.SkippedIrq0s()};
  };
  const Outcome delivered = run(false);
  const Outcome skipped = run(true);
  EXPECT_EQ(skipped.writes, delivered.writes);
  EXPECT_EQ(skipped.irq0, delivered.irq0);
  EXPECT_EQ(skipped.eoi, delivered.eoi);
  EXPECT_EQ(skipped.eoi, skipped.irq0);
  EXPECT_EQ(skipped.user_ticks, delivered.user_ticks);
  EXPECT_EQ(delivered.skipped, 0u);
  EXPECT_EQ(skipped.engine_ticks + skipped.skipped, delivered.engine_ticks)
      << "only idle engine ticks are skipped";
  EXPECT_GT(skipped.skipped, delivered.engine_ticks / 2);
}

TEST(PcInterruptGuard, NestsAndWakesASleepingTimerOnlyWhenItsStretchNoLongerStands) {
  ScriptedMachine m("/tmp");
  m.SetIdleSkipping(ScriptedMachine::IdleSkipping::kAsleep);
  Pc& pc = m.pc();
  CountingSource source;
  pc.SetIdleIrq0s(&source);
  EXPECT_FALSE(pc.InterruptsDisabledHere());
  {
    InterruptsOff cli(pc);  // no stretch planned yet: nobody to wake
  }
  EXPECT_EQ(m.TimerWakes(), 0u);
  m.Tick(3);  // into a stretch of 20
  {
    InterruptsOff outer(pc);
    {
      InterruptsOff inner(pc);
      EXPECT_TRUE(pc.InterruptsDisabledHere());
      source.allowed = 0;  // work given
    }
    EXPECT_TRUE(pc.InterruptsDisabledHere());
    EXPECT_EQ(m.TimerWakes(), 0u) << "an inner guard let go wakes nobody";
    bool elsewhere = true;
    std::thread other([&] { elsewhere = pc.InterruptsDisabledHere(); });
    other.join();
    EXPECT_FALSE(elsewhere);
  }
  EXPECT_FALSE(pc.InterruptsDisabledHere());
  EXPECT_EQ(m.TimerWakes(), 1u);
  m.Tick();  // the work delivered
  source.allowed = 20;
  m.Tick();  // asleep again
  {
    InterruptsOff cli(pc);  // the stretch still stands
    EXPECT_EQ(source.skipped, 4u) << "the one come into it is accounted too";
  }
  EXPECT_EQ(m.TimerWakes(), 1u) << "a guard that gave no work woke the timer";
  // The timer's own holds of the lock wake nobody.
  pc.SkipIrq0s(1);
  pc.SkippableIrq0s();
  EXPECT_EQ(m.TimerWakes(), 1u);
}

TEST(PcInterruptGuardDeathTest, WaitingInsideTheGuardIsCaughtInDebugBuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScriptedMachine m("/tmp");
  m.PushKeys({'x', 'y'});  // a build without the check returns at once
  EXPECT_DEBUG_DEATH(
      {
        InterruptsOff cli(m.pc());
        m.pc().ReadKey();
      },
      "waiting for a key while holding the interrupt guard");
  EXPECT_DEBUG_DEATH(
      {
        InterruptsOff cli(m.pc());
        m.pc().Sleep(10);
      },
      "sleeping while holding the interrupt guard");
}

TEST(PcDisplay, ChangesWhileTheMainFlowRestsAreToldOncePerPicture) {
  ScriptedMachine m("/tmp");
  Pc& pc = m.pc();
  pc.PutCell(0, 0, 'A', 0x07);
  EXPECT_EQ(m.ScreenChanges(), 0u) << "the main flow runs: its flush will show it";

  std::thread program([&] { pc.ReadKey(); });
  std::atomic<bool> never{false};
  ASSERT_TRUE(pc.WaitUntilIdle(never, 20000));
  EXPECT_EQ(m.Flushes(), 1u);
  pc.PokeScreen(70 * 2, '1');  // the clock, from the interrupt side
  pc.PokeScreen(71 * 2, '7');
  EXPECT_EQ(m.ScreenChanges(), 1u) << "told once until the display takes the picture";
  const ScreenFrame frame = pc.TakeScreenChanges();
  EXPECT_EQ(frame.cells[71 * 2], '7');
  pc.PokeScreen(71 * 2, '7');
  EXPECT_EQ(m.ScreenChanges(), 1u) << "what stands there already is nothing new";
  pc.SetCursorPosition(5, 5);
  EXPECT_EQ(m.ScreenChanges(), 2u);

  m.PushKey('x');
  program.join();
  pc.PutCell(1, 0, 'B', 0x07);
  EXPECT_EQ(m.ScreenChanges(), 2u);
}

// A display that notes how each change made while the main flow rests
// reached it, and what a tick's telling found on the screen.
struct ToldChanges : DisplayBackend, ClockBackend, HostBackend {
  void Flush(const ScreenFrame&) override {}
  void ScreenChanged() override { ++by_any_thread; }
  void ScreenChangedByTick() override {
    ++by_tick;
    lock_held_when_told = lock_held_when_told || pc->InterruptsDisabledHere();
    const ScreenFrame frame = pc->TakeScreenChanges();
    shown.assign(reinterpret_cast<const char*>(&frame.cells[0]), 16);
  }
  int64_t UtcNanoseconds() override { return 0; }
  uint32_t LargestFreeBlock() override { return 640 * 1024; }
  void Sleep(uint32_t) override {}
  Pc* pc = nullptr;
  std::atomic<int> by_any_thread{0};
  int by_tick = 0;  // the tick's own thread, like the fields below
  bool lock_held_when_told = false;
  std::string shown;  // the first eight cells, characters and colours
};

// Vector 8 writing a clock of eight cells, one at a time as the user tick
// does, and acknowledging the interrupt.
struct ClockWriter {
  Pc* pc;
  const char* text;
  static void Entry(void* context) {
    auto& w = *static_cast<ClockWriter*>(context);
    for (int i = 0; i < 8; ++i) w.pc->PokeScreen(i * 2, static_cast<uint8_t>(w.text[i]));
    w.pc->Out(0x20, 0x20);
  }
};

// A tick that changes the screen while the main flow rests is told once,
// after the tick, with the interrupt lock let go and all its cells there;
// any other change at rest wakes the display's thread as before.
TEST(PcDisplay, ATicksChangeAtRestIsToldWholeAfterTheTick) {
  struct Case {
    const char* what;
    bool at_rest;
    const char* first_tick;  // written before the one watched; null: none
    const char* tick;
    int by_tick;
  };
  const Case cases[] = {
      {"a new second at rest", true, nullptr, "12:34:56", 1},
      {"the same second written again", true, "12:34:56", "12:34:56", 0},
      {"the main flow runs: its flush shows it", false, nullptr, "12:34:56", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToldChanges display;
    PosixFileSystem files("/nonexistent");
    Pc::Backends b;
    b.display = &display;
    b.clock = &display;
    b.host = &display;
    b.files = &files;
    Pc pc(b);
    display.pc = &pc;
    ClockWriter first{&pc, c.first_tick};
    if (c.first_tick) {
      pc.SetVector(8, {&ClockWriter::Entry, &first});
      pc.DeliverIrq0();
    }
    std::thread program;
    std::atomic<bool> never{false};
    if (c.at_rest) {
      program = std::thread([&] { pc.ReadKey(); });
      ASSERT_TRUE(pc.WaitUntilIdle(never, 20000));
    }
    display.by_tick = 0;
    ClockWriter writer{&pc, c.tick};
    pc.SetVector(8, {&ClockWriter::Entry, &writer});
    pc.DeliverIrq0();
    EXPECT_EQ(display.by_tick, c.by_tick);
    EXPECT_EQ(display.by_any_thread.load(), 0) << "a tick's change woke another thread";
    EXPECT_FALSE(display.lock_held_when_told);
    if (c.by_tick > 0) {
      EXPECT_EQ(display.shown, "1\a2\a:\a3\a4\a:\a5\a6\a");
    }

    if (c.at_rest) {
      // Not a tick: from any other thread, the display's own thread is woken.
      {
        InterruptsOff cli(pc);
        pc.PokeScreen(20 * 2, 'X');
      }
      EXPECT_EQ(display.by_any_thread.load(), 1);
      pc.PushKey('x');
      program.join();
    }
  }
}

// A display that keeps the cells of each picture the main flow flushes.
struct KeptPictures : DisplayBackend, ClockBackend, HostBackend {
  void Flush(const ScreenFrame& frame) override { cells.push_back(frame.cells[0]); }
  int64_t UtcNanoseconds() override { return 0; }
  uint32_t LargestFreeBlock() override { return 640 * 1024; }
  void Sleep(uint32_t) override {}
  std::vector<uint8_t> cells;  // the first cell's character of each
};

// A flush with nothing new shows the last picture again; one after a
// change, also one the display's own thread took meanwhile, shows the
// screen as it stands.
TEST(PcDisplay, EveryFlushShowsTheScreenAsItStands) {
  KeptPictures display;
  PosixFileSystem files("/nonexistent");
  Pc::Backends b;
  b.display = &display;
  b.clock = &display;
  b.host = &display;
  b.files = &files;
  Pc pc(b);
  pc.PutCell(0, 0, 'A', 0x07);
  pc.FlushDisplay();
  pc.FlushDisplay();
  pc.PutCell(0, 0, 'B', 0x07);
  pc.FlushDisplay();
  pc.PutCell(0, 0, 'C', 0x07);
  EXPECT_EQ(pc.TakeScreenChanges().cells[0], 'C');
  pc.FlushDisplay();
  pc.FlushDisplay();
  EXPECT_EQ(std::string(display.cells.begin(), display.cells.end()), "AABCC");
}

TEST(PcBiosData, PortTablesFromTheHostPorts) {
  ScriptedMachine m("/tmp");
  HostPorts ports;
  ports.com[0] = "/dev/ttyUSB0";
  ports.com[2] = "/dev/ttyS2";
  ports.lpt[0] = "/dev/parport0";
  m.pc().InstallHostPorts(ports);
  // Every port keeps its own number and address, up to the last one there
  // is: COM2, missing, is still the second slot, so COM3 is COM3.
  const uint8_t e = m.pc().BdaByte(0x11);
  EXPECT_EQ((e & 0x0E) >> 1, 3);
  EXPECT_EQ((e & 0xC0) >> 6, 1);
  EXPECT_EQ(m.pc().BdaWord(0), 0x3F8);
  EXPECT_EQ(m.pc().BdaWord(2), 0x2F8);
  EXPECT_EQ(m.pc().BdaWord(4), 0x3E8);
  EXPECT_EQ(m.pc().BdaWord(6), 0);
  EXPECT_EQ(m.pc().BdaWord(8), 0x378);
}

TEST(Keys, NamesRoundTrip) {
  const auto keys = ParseKeys("LA1<f1><a-x><c-left><s-f3><enter><a-5><c-pgup><0x9b>");
  ASSERT_TRUE(keys.has_value());
  EXPECT_EQ(*keys,
            (std::vector<KeyCode>{'L', 'A', '1', 0x3B00, 0x2D00, 0x7300, 0x5600, 13, 0x7C00, 0x8400, 0x9B}));
  EXPECT_EQ(KeyNames(*keys), "LA1<f1><a-x><c-left><s-f3><enter><a-5><c-pgup><0x9b>");
  EXPECT_FALSE(ParseKeys("<nokey>").has_value());
}

}  // namespace
}  // namespace varno
