// The timer's saving changes nothing: one contest script of keys and timer
// ticks, run once with every IRQ0 delivered and once with the idle ones
// skipped as the Linux timer skips them, keys the same elements at the same
// IRQ0 numbers and leaves the same screens, counters and files.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "logbook/startup.h"
#include "support/harness.h"

namespace varno {
namespace {

using testing::Harness;

// LA9XX in Akershus, keying on COM1 (3FCh = 1020), speed 32.
const std::string kParameterFile =
    "LA9XX/C\r\nC\r\nAKE\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n1020\r\n"
    "CQ TEST LA9XX/C\r\nLA9XX/C\r\nTU 5NN\r\nQRZ?\r\nE E\r\nTEST 0\r\n=\r\n\x9D\r\n"
    "SRI QSO B4 \r\n%1 %4 %2 %3\r\n32\r\n100\r\n0\r\nFALSE\r\n";

int RunVarno(Pc& pc, const std::vector<std::string>& args, std::string& report) {
  return RunProgram(pc, args, report);
}

struct Outcome {
  std::vector<ScriptedMachine::PortWrite> writes;
  std::vector<ScriptedMachine::ToneEvent> tones;
  std::vector<uint32_t> divisors;
  uint64_t irq0 = 0, eoi = 0, skipped = 0;
  std::vector<std::array<uint8_t, Pc::kScreenBytes>> screens;
  std::string parameters, log;
};

Outcome Contest(bool skipping) {
  Outcome out;
  Harness h;
  h.machine().SetIdleSkipping(skipping ? ScriptedMachine::IdleSkipping::kAtOnce
                                       : ScriptedMachine::IdleSkipping::kOff);
  HostPorts ports;
  ports.com[0] = "/dev/null";  // a name only: the scripted line records
  h.pc().InstallHostPorts(ports);
  h.PutFile("TEST.PAR", kParameterFile);
  h.machine().SetUtc(2026, 12, 22, 17, 5, 30);
  const auto screen = [&] {
    std::array<uint8_t, Pc::kScreenBytes> cells{};
    for (int i = 0; i < Pc::kScreenBytes; ++i) cells[static_cast<size_t>(i)] = h.pc().PeekScreen(i);
    out.screens.push_back(cells);
  };

  h.Start(RunVarno, {"test"});
  h.Press("<enter><enter>");  // TIME OK?
  h.Tick(123);                // idle, the clock runs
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
  const Outcome delivered = Contest(false);
  const Outcome skipped = Contest(true);
  ASSERT_FALSE(delivered.writes.empty()) << "nothing was keyed";
  EXPECT_EQ(delivered.skipped, 0u);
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
}

}  // namespace
}  // namespace varno
