#include "platform/pc.h"

#include <gtest/gtest.h>

#include "platform/keys.h"
#include "platform/scripted.h"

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

TEST(PcBiosData, PortTablesFromTheHostPorts) {
  ScriptedMachine m("/tmp");
  HostPorts ports;
  ports.com[0] = "/dev/ttyUSB0";
  ports.com[2] = "/dev/ttyS2";
  ports.lpt[0] = "/dev/parport0";
  m.pc().InstallHostPorts(ports);
  const uint8_t e = m.pc().BdaByte(0x11);
  EXPECT_EQ((e & 0x0E) >> 1, 2);
  EXPECT_EQ((e & 0xC0) >> 6, 1);
  EXPECT_EQ(m.pc().BdaWord(0), 0x3F8);
  EXPECT_EQ(m.pc().BdaWord(2), 0x3E8);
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
