// SPDX-License-Identifier: GPL-3.0-or-later
// The timer's saving changes nothing: one contest script of keys and timer
// ticks, run once with every IRQ0 delivered, once with the idle ones
// skipped as they come and once with them slept across as the Linux timer
// does, keys the same elements at the same IRQ0 numbers and leaves the same
// screens, counters and files.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "contest/startup.h"
#include "support/contest.h"
#include "support/harness.h"

namespace varno {
namespace {

using testing::Harness;

// LA9XX in Akershus, keying on COM1 (3FCh = 1020), speed 32.
testing::Parameters AkershusParameters() {
  testing::Parameters p;
  p.own_call = "LA9XX/C";
  p.own_county_letter = "C";
  p.own_county_abbrev = "AKE";
  p.Port(1020);
  p.cw_messages = {"CQ TEST LA9XX/C", "LA9XX/C", "TU 5NN", "QRZ?",        "E E",
                   "TEST 0",          "=",       "\x9D",   "SRI QSO B4 ", "%1 %4 %2 %3"};
  p.active_ticks = 100;
  return p;
}

struct Outcome {
  std::vector<ScriptedMachine::PortWrite> writes;
  std::vector<ScriptedMachine::ToneEvent> tones;
  std::vector<uint32_t> divisors;
  uint64_t irq0 = 0, eoi = 0, skipped = 0;
  std::vector<std::array<uint8_t, Pc::kScreenBytes>> screens;
  std::string parameters, log;
  std::vector<std::pair<uint64_t, std::string>> clock;  // each new text, with its IRQ0
};

using Skipping = ScriptedMachine::IdleSkipping;

Outcome Contest(Skipping skipping) {
  Outcome out;
  testing::Contest c;
  Harness& h = c.h;
  h.machine().SetIdleSkipping(skipping);
  HostPorts ports;
  ports.com[0] = "/dev/null";  // a name only: the scripted line records
  c.Ports(ports);
  c.parameters = AkershusParameters();
  const auto screen = [&] {
    std::array<uint8_t, Pc::kScreenBytes> cells{};
    for (int i = 0; i < Pc::kScreenBytes; ++i) cells[static_cast<size_t>(i)] = h.pc().PeekScreen(i);
    out.screens.push_back(cells);
  };

  c.Start();
  // Until the host's clock runs below it stands still while the timer's
  // grid runs on, so a hold that accounts IRQ0s which came unaccounted
  // reckons the clock they read as behind the one shown; standing well
  // inside a second, that never turns the clock back a second.
  h.machine().SetUtc(2026, 12, 22, 17, 5, 30, 800);
  h.Tick(123);  // idle, the clock runs
  screen();
  h.Press("<f1>");  // CQ
  h.Tick(1500);
  screen();
  h.Press("<f5>");  // "E E", cut short by Esc in the middle
  h.Tick(20);
  h.Press("<esc>");
  h.Tick(301);
  h.Type("LA2XYZ/D");
  h.Press("<ins>");  // the exchange, its macros filled in as it goes
  h.Tick(7);
  h.Press("<f7>");  // queued behind it
  h.Tick(2000);
  screen();
  h.Press("<enter><enter><enter>");
  h.Type("HED");
  h.Press("<enter>");  // committed
  h.Tick(55);
  h.Press("<f8><f6>");
  h.Tick(1200);
  screen();

  // From here the host's clock runs with the IRQ0s, and the clock on the
  // top line is read after each: a write of it moved by a single user tick
  // shows as another second at another IRQ0.
  uint64_t ticked = 0;  // the IRQ0 count lags while the timer sleeps
  const auto run = [&](int stretches, int irq0s) {
    for (int i = 0; i < stretches * irq0s; ++i) {
      h.machine().AdvanceClock(4'992'532);  // one period at divisor 5957
      h.Tick();
      ++ticked;
      const std::string clock = h.Text(screen_map::kClockColumn, screen_map::kClockRow, 8);
      if (out.clock.empty() || out.clock.back().second != clock) out.clock.emplace_back(ticked, clock);
    }
  };
  h.Type("CQCQ5");
  h.Press("<enter>");
  run(40, 97);
  screen();
  h.Press("<esc>");  // the loop held
  run(10, 131);
  h.Press("<f1>");  // and running again
  run(30, 89);
  screen();
  h.Type("CQCQ");
  h.Press("<enter>");  // off
  run(8, 150);
  screen();
  // The screen saver stops the active time and moves its text along.
  h.Press("<a-m>");
  for (int step = 0; step < 6; ++step) {
    run(3, 77);
    // The next step drawn and its wait begun before the ticks go on.
    const uint64_t sleeps = h.machine().SleepCount();
    h.machine().ReleaseSleep();
    for (int i = 0; i < 20000 && h.machine().SleepCount() == sleeps; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (h.machine().SleepCount() == sleeps) {
      ADD_FAILURE() << "the screen saver did not go on";
      return out;
    }
    h.Settle();
  }
  screen();
  h.Press("<home>");  // back, the active time running again
  run(5, 113);
  screen();
  h.Press("<a-x>y");
  EXPECT_EQ(h.ExitCode(), 0) << h.Report();

  out.writes = h.machine().PortWrites();
  out.tones = h.machine().Tones();
  out.divisors = h.machine().DivisorChanges();
  out.irq0 = h.pc().Irq0Count();
  out.eoi = h.pc().EoiCount();
  out.skipped = h.machine().SkippedIrq0s();
  out.parameters = h.File("TEST.PAR");
  out.log = h.File("TEST.LOG");
  return out;
}

TEST(IdleSkippingTest, AContestKeysTheSameWithAndWithoutSkippingIdleTicks) {
  const Outcome delivered = Contest(Skipping::kOff);
  ASSERT_FALSE(delivered.writes.empty()) << "nothing was keyed";
  ASSERT_GT(delivered.clock.size(), 50u) << "the clock did not run";
  EXPECT_EQ(delivered.skipped, 0u);
  for (Skipping skipping : {Skipping::kAtOnce, Skipping::kAsleep}) {
    SCOPED_TRACE(skipping == Skipping::kAtOnce ? "skipped at once" : "slept across");
    const Outcome skipped = Contest(skipping);
    EXPECT_GT(skipped.skipped, 0u) << "the idle ticks were not skipped";

    EXPECT_EQ(skipped.writes, delivered.writes);
    EXPECT_EQ(skipped.tones, delivered.tones);
    EXPECT_EQ(skipped.divisors, delivered.divisors);
    EXPECT_EQ(skipped.irq0, delivered.irq0);
    EXPECT_EQ(skipped.eoi, delivered.eoi);
    EXPECT_EQ(skipped.eoi, skipped.irq0);
    ASSERT_EQ(skipped.screens.size(), delivered.screens.size());
    for (size_t i = 0; i < skipped.screens.size(); ++i)
      EXPECT_EQ(skipped.screens[i], delivered.screens[i]) << "screen " << i;
    EXPECT_EQ(skipped.parameters, delivered.parameters);  // the active time among them
    EXPECT_EQ(skipped.log, delivered.log);
    EXPECT_EQ(skipped.clock, delivered.clock);
  }
}

}  // namespace
}  // namespace varno
