// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer inside the whole logger on the scripted PC: the keys of the
// editors key COM1, the messages expand as they are sent, and every way out
// leaves the line up and the PC's own handlers in place.

#include <gtest/gtest.h>

#include <cerrno>

#include "contest/startup.h"
#include "keyer/keyer_engine.h"
#include "platform/tick_grid.h"
#include "support/contest.h"
#include "support/harness.h"
#include "support/keying.h"

namespace varno {
namespace {

using testing::Contest;
using testing::Harness;
using testing::Keyed;
using testing::Parameters;

// COM1 is the one serial port of the machine, at 2E8h: its register 2ECh
// (748) is the port the parameter file names.
constexpr uint16_t kKeyingRegister = 0x2EC;

// F1 a CQ with the own call once, F2 the report.
Parameters KeyerParameters() {
  Parameters p;
  p.Message(1, "CQ TEST LA9XX/B").Message(2, "5NN");
  return p;
}

class KeyerProgramTest : public ::testing::Test {
 protected:
  void Start(const Parameters& parameters = KeyerParameters()) {
    c.Ports(testing::OneComAsCom4());
    c.parameters = parameters;
    c.Start();
  }
  // Fires enough IRQ0s for any message and lets the program rest again.
  void SendAll(int irq0s = 6000) {
    h.Tick(irq0s);
    h.Settle();
  }
  uint64_t Now() { return h.pc().Irq0Count(); }

  Contest c;
  Harness& h = c.h;
};

TEST_F(KeyerProgramTest, F1CallsCqAndTheSidetoneFollows) {
  Start();
  EXPECT_EQ(h.machine().DivisorChanges(), (std::vector<uint32_t>{5957}));
  h.Press("<f1>");
  SendAll();
  EXPECT_EQ(Keyed(h.machine()), "CQ TEST LA9XX/B");
  EXPECT_EQ(testing::Heard(h.machine()), "CQ TEST LA9XX/B");
  EXPECT_EQ(h.machine().LineEvents().front(), (ScriptedMachine::LineEvent{true, kKeyingRegister, 0, 0}));
  const auto clock = ClockText(h.pc().BiosTicks());  // the clock runs on the top line
  EXPECT_TRUE(
      h.TextIs(screen_map::kClockColumn, screen_map::kClockRow, std::string(clock.begin(), clock.end())));
  EXPECT_TRUE(h.TextIs(screen_map::kClockColumn, screen_map::kClockRow, "17:05:"));
}

TEST_F(KeyerProgramTest, InsSendsTheExchangeWithTheCallAsCorrectedWhileQueued) {
  Start();
  h.Type("LA1ABC/A");
  h.Press("<f4><ins>");
  h.Tick(200);       // into the own call
  h.Press("<bs>C");  // the county was wrong
  SendAll();
  EXPECT_EQ(Keyed(h.machine()), "LA9XX/B LA1ABC/C GA 5NN \x9DST");
}

TEST_F(KeyerProgramTest, PlusCommitsAndSendsTheF3Text) {
  Start();
  h.Type("LA1ABC/A");
  h.Press("<enter><enter><enter>");
  h.Type("OSL+");
  SendAll();
  EXPECT_EQ(Keyed(h.machine()), "TU  LA9XX/B");
}

// Thanks queued for more QSOs than the first eight: each text's marks send
// its own QSO's call and county however many follow it.
TEST_F(KeyerProgramTest, TextsQueuedForTwelveQsosEachSendTheirOwnQso) {
  Start(KeyerParameters().Message(3, "%1 %3"));
  const char* calls[] = {"LA1AA/A", "LA1AB/C", "LA1AC/D", "LA1AD/A", "LA1AE/C", "LA1AF/D",
                         "LA1AG/A", "LA1AH/C", "LA1AI/D", "LA1AJ/A", "LA1AK/C", "LA1AL/D"};
  const char* msgs[] = {"OSL", "AKE", "HED"};
  std::string expected;
  for (size_t i = 0; i < std::size(calls); ++i) {
    h.Type(calls[i]);
    h.Press("<enter><enter><enter>");
    h.Type(std::string(msgs[i % 3]) + "+");
    // The first QSO sent the own county, each later one the county before.
    const std::string sent = i == 0 ? "\x9DST" : msgs[(i - 1) % 3];
    expected += (i == 0 ? "" : " ") + std::string(calls[i]) + " " + sent;
  }
  SendAll(60000);
  EXPECT_EQ(Keyed(h.machine()), expected);
}

TEST_F(KeyerProgramTest, ADupeCutsTheMessageShortAndSendsTheF9Text) {
  Start();
  h.Type("LA2XYZ/A");
  h.Press("<enter><enter><enter>");
  h.Type("OSL");
  h.Press("<enter>");
  h.Type("LA2XYZ/C");
  h.Press("<f1>");
  h.Tick(100);
  const uint64_t dupe = Now();
  h.Press("<enter>");  // leaving the call field finds the dupe
  SendAll();
  EXPECT_EQ(Keyed(h.machine(), {}, dupe), "SRI QSO B4");
}

TEST_F(KeyerProgramTest, EscInTheCallFieldStopsTheCw) {
  Start();
  h.Press("<f1>");
  h.Tick(300);
  h.Press("<esc>");
  EXPECT_EQ(h.pc().In(kKeyingRegister) & 0x01, 0);
  const size_t writes = h.machine().PortWrites().size();
  SendAll();
  EXPECT_EQ(h.machine().PortWrites().size(), writes);  // only a blank was left
}

TEST_F(KeyerProgramTest, SpeedKeysShowInThePanelAndTheStoredSpeedKeysTheFirstMessage) {
  Start(KeyerParameters().Speed(40));
  h.Press("<f4>");
  SendAll();
  EXPECT_EQ(Keyed(h.machine(), {7, 22, 5, 22}), "LA9XX/B");
  h.Press("<c-pgup>");
  EXPECT_TRUE(h.TextIs(screen_map::kPanelSpeed, "50 "));
  h.Press("<c-f1>");
  EXPECT_TRUE(h.TextIs(35, 23, "          1 : 3.17"));
  const uint64_t from = Now();
  h.Press("<f4>");
  SendAll();
  EXPECT_EQ(Keyed(h.machine(), {6, 19, 4, 19}, from), "LA9XX/B");
}

TEST_F(KeyerProgramTest, AltKSendsFromTheKeyboardAndComesBackToTheCall) {
  Start();
  h.Type("LA1");
  h.Press("<a-k>");
  EXPECT_TRUE(h.TextIs(26, 21, "CW = KEYBOARD"));
  h.Press("tu");
  SendAll();
  h.Press("<a-k>");
  EXPECT_FALSE(h.TextIs(26, 21, "CW = KEYBOARD"));
  EXPECT_EQ(h.pc().CursorStart(), 0x1E);  // the overwrite cursor again
  EXPECT_EQ(Keyed(h.machine()), "TU");
  h.Type("ABC");
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 1, "LA1ABC"));
}

TEST_F(KeyerProgramTest, APulledAdapterIsNamedAndTheLoggerGoesOn) {
  Start();
  h.Press("<f1>");
  h.machine().FailLine("/dev/ttyUSB0: No such device");
  h.Tick(50);
  h.Press("<left>");
  EXPECT_TRUE(h.TextIs(1, 25, " CW keying off - /dev/ttyUSB0: No such device "));
  h.Type("LA2XYZ/A");
  h.Press("<enter><enter><enter>");
  h.Type("OSL");
  h.Press("<enter>");
  EXPECT_EQ(h.File("TEST.LOG").size(), 53u);
}

TEST_F(KeyerProgramTest, QuitDropsTheLinesAndGivesTheTimerBack) {
  Start();
  h.pc().Out(kKeyingRegister, 0x0A);  // RTS and OUT2 on
  h.Press("<f1>");
  h.Tick(5);  // key down in the C
  ASSERT_EQ(h.pc().In(kKeyingRegister), 0x0B);
  h.Press("<a-x>y");
  ASSERT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(h.pc().In(kKeyingRegister), 0x00);
  EXPECT_EQ(h.machine().DivisorChanges(), (std::vector<uint32_t>{5957, 65535}));
  EXPECT_FALSE(h.machine().LineEvents().back().select);
  const size_t writes = h.machine().PortWrites().size();
  const uint64_t eois = h.pc().EoiCount();
  h.Tick(22);
  EXPECT_EQ(h.machine().PortWrites().size(), writes);
  EXPECT_EQ(h.pc().EoiCount(), eois + 22);
}

// The disk refuses the files at quit and the operator insists: the run
// ends with a run-time error while a dash is keyed.
TEST_F(KeyerProgramTest, ARunTimeErrorInTheMiddleOfADashLeavesTheKeyUp) {
  Start();
  h.Press("<f1>");
  h.Tick(5);
  ASSERT_EQ(h.pc().In(kKeyingRegister) & 0x01, 0x01);
  h.disk().FailWrites(ENOSPC);
  h.Press("<a-x>y");
  h.Press("<a-x>");
  EXPECT_EQ(h.ExitCode(), 101);
  EXPECT_EQ(h.pc().In(kKeyingRegister) & 0x01, 0);
  EXPECT_EQ(h.machine().DivisorChanges(), (std::vector<uint32_t>{5957, 65535}));
  const size_t writes = h.machine().PortWrites().size();
  h.Tick(100);  // the System is gone: no handler of it is left
  EXPECT_EQ(h.machine().PortWrites().size(), writes);
  EXPECT_EQ(h.pc().EoiCount(), h.pc().Irq0Count());
}

// The timer thread woken late, as on a virtual CPU the host preempted:
// from a late edge on the keying is timed from that edge, so no element or
// gap after it loses the lateness; a late wake-up between two edges
// changes no edge.
struct KeyEdge {
  uint64_t irq0;
  int64_t ns;  // on the timer's clock
};

// F1 (CQ TEST ...) on the timer's grid, the wake-up for IRQ0 late_irq0
// late_ns late: the edges of COM1's DTR and the first IRQ0 on the grid.
std::vector<KeyEdge> CallCqOnTheGrid(uint64_t late_irq0, int64_t late_ns, uint64_t& first_irq0) {
  Contest c;
  Harness& h = c.h;
  c.Ports(testing::OneComAsCom4());
  c.parameters = KeyerParameters();
  c.Start();
  h.Press("<f1>");
  first_irq0 = h.pc().Irq0Count() + 1;
  h.machine().TickOnGrid(6000, late_irq0, late_ns);
  h.Settle();
  EXPECT_EQ(Keyed(h.machine()), "CQ TEST LA9XX/B");
  const auto writes = h.machine().PortWrites();
  const auto times = h.machine().PortWriteTimes();
  std::vector<KeyEdge> edges;
  bool down = false;
  for (size_t i = 0; i < writes.size(); ++i) {
    if (writes[i].port != kKeyingRegister || ((writes[i].value & 0x01) != 0) == down) continue;
    down = !down;
    edges.push_back({writes[i].irq0, times[i]});
  }
  return edges;
}

TEST(KeyerLateWakeTest, ALateWakeUpKeepsEveryElementAndGapAfterItsLength) {
  uint64_t first = 0;
  const std::vector<KeyEdge> on_time = CallCqOnTheGrid(0, 0, first);
  ASSERT_GE(on_time.size(), 4u);  // the C: dash down, up, dot down, up, ...
  struct {
    const char* where;
    size_t edge;   // the late IRQ0 keys this edge of on_time ...
    bool between;  // ... or comes halfway to the next edge
    int64_t late_ns;
    bool moves;  // what follows is timed from the late instant
  } cases[] = {
      {"the dash's key-down", 0, false, 3'000'000, true},
      {"the dash's key-down, under half a period", 0, false, 2'000'000, false},
      {"the dash's key-up", 1, false, 4'000'000, true},
      {"the dot's key-down, more than a period", 2, false, 8'500'000, true},
      {"the dot's key-up", 3, false, 2'600'000, true},
      {"the middle of the dash", 0, true, 8'500'000, false},
      {"the middle of the dot", 2, true, 3'000'000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const uint64_t late_irq0 =
        c.between ? (on_time[c.edge].irq0 + on_time[c.edge + 1].irq0) / 2 : on_time[c.edge].irq0;
    uint64_t late_first = 0;
    const std::vector<KeyEdge> late = CallCqOnTheGrid(late_irq0, c.late_ns, late_first);
    ASSERT_EQ(late.size(), on_time.size());
    ASSERT_EQ(late_first, first);
    // Where each edge belongs: on its IRQ0's deadline, plus the lateness
    // at the late edge itself and, when the grid moves, at every later one.
    const TickGrid grid(0);
    auto expected = [&](const KeyEdge& e) {
      int64_t at = grid.DeadlineAfter(static_cast<uint32_t>(e.irq0 - first), 5957);
      if (e.irq0 == late_irq0 || (c.moves && e.irq0 > late_irq0)) at += c.late_ns;
      return at;
    };
    for (size_t i = 0; i < late.size(); ++i) {
      ASSERT_EQ(late[i].irq0, on_time[i].irq0) << "edge " << i;
      if (i == 0) {
        EXPECT_EQ(late[i].ns, expected(late[i]));
      } else {
        EXPECT_EQ(late[i].ns - late[i - 1].ns, expected(late[i]) - expected(late[i - 1]))
            << "span " << i << " of " << late.size();
      }
    }
  }
}

TEST_F(KeyerProgramTest, NoPortOnTheMachineStillSoundsTheSidetone) {
  c.parameters = KeyerParameters();
  c.Start();
  h.Press("<f4>");
  SendAll();
  EXPECT_EQ(testing::Heard(h.machine()), "LA9XX/B");
  EXPECT_TRUE(h.machine().PortWrites().empty());
}

}  // namespace
}  // namespace varno
