// SPDX-License-Identifier: GPL-3.0-or-later
// The keying outputs on the registers of COM2 (2FCh) and LPT1 (37Ah): the
// bits each element, stop and drop changes, the device taken when a set is
// bound, and a device that fails while keying.

#include "keyer/keying.h"

#include <gtest/gtest.h>

#include "keyer/keyer_state.h"
#include "support/keying.h"

namespace varno {
namespace {

using testing::kCom2Register;
using testing::KeyerRig;
using testing::kLpt1Register;
using PortWrite = ScriptedMachine::PortWrite;

std::vector<uint8_t> ValuesFrom(const KeyerRig& k, size_t first, uint16_t port) {
  std::vector<uint8_t> values;
  const auto writes = const_cast<KeyerRig&>(k).m().PortWrites();
  for (size_t i = first; i < writes.size(); ++i)
    if (writes[i].port == port) values.push_back(writes[i].value);
  return values;
}

TEST(SerialKeying, ADotSetsDtrOnItsFirstTickAndClearsItAtItsEndOnly) {
  KeyerRig k;
  k.pc().Out(kCom2Register, 0x0A);  // RTS and OUT2 on, as a command left them
  const size_t first = k.m().PortWrites().size();
  EXPECT_EQ(k.Send("E"), "E");
  const auto writes = k.m().PortWrites();
  // Every tick of the dot writes DTR set; its end clears it. RTS and OUT2
  // are never touched.
  EXPECT_EQ(writes[first], (PortWrite{kCom2Register, 0x0B, 1}));
  EXPECT_EQ(writes.back(), (PortWrite{kCom2Register, 0x0A, 10}));
  for (size_t i = first; i < writes.size(); ++i) EXPECT_EQ(writes[i].value & 0x0A, 0x0A);
  // Binding wrote nothing to the port: the device was taken with its lines
  // as the register held them.
  EXPECT_EQ(k.m().LineEvents(), (std::vector<ScriptedMachine::LineEvent>{{true, kCom2Register, 0x00, 0}}));
}

TEST(ParallelKeying, BindingLeavesKeyUpAndADashClearsSelectInForItsLength) {
  KeyerRig k;
  const size_t first = k.m().PortWrites().size();
  BindParallelKeying(k.s(), kLpt1Register);
  EXPECT_EQ(ValuesFrom(k, first, kLpt1Register), (std::vector<uint8_t>{0x01, 0x09}));  // Strobe, Select-In
  EXPECT_EQ(k.Send("T"), "T");
  EXPECT_EQ(testing::LineSpans(k.m().PortWrites(), kLpt1Register),
            (std::vector<testing::KeySpan>{{true, 28}}));
  EXPECT_EQ(k.pc().In(kLpt1Register), 0x09);
  EXPECT_EQ(k.m().LineEvents().back(), (ScriptedMachine::LineEvent{true, kLpt1Register, 0x00, 0}));
}

TEST(ParallelKeying, StopInADashLeavesKeyUpSpeakerOffAndOneBlank) {
  KeyerRig k;
  BindParallelKeying(k.s(), kLpt1Register);
  SetSidetoneOn(k.s(), true);
  AppendToSendBuffer(k.s(), "TTT");
  k.m().Tick(12);
  ASSERT_EQ(k.pc().In(kLpt1Register) & 0x08, 0);  // key down
  StopSending(k.s());
  EXPECT_EQ(k.pc().In(kLpt1Register), 0x09);
  EXPECT_FALSE(k.pc().ToneSounding());
  EXPECT_EQ(testing::SendBufferOf(k.s()), " ");
  InterruptsOff off(k.pc());
  EXPECT_TRUE(k.s().keyer.cq_loop_held);
  EXPECT_EQ(k.s().keyer.element_step, 0);
  EXPECT_EQ(k.s().keyer.element_ticks, 0);
}

TEST(KeyingDrops, WhatEachDropLeavesOnEachKindOfPort) {
  struct Case {
    const char* what;
    bool parallel;
    uint8_t before;
    void (*drop)(KeyerDesk&);
    std::vector<uint8_t> writes;
  } cases[] = {
      // OUT2, then DTR; then DTR, then RTS.
      {"serial DropDtrOut2", false, 0x0B, &DropDtrOut2, {0x03, 0x02}},
      {"serial DropDtrRts", false, 0x0B, &DropDtrRts, {0x0A, 0x08}},
      // The keying line up, then Strobe cleared; DropDtrRts leaves Select-In.
      {"parallel DropDtrOut2", true, 0x03, &DropDtrOut2, {0x0B, 0x0A}},
      {"parallel DropDtrRts", true, 0x03, &DropDtrRts, {0x02, 0x00}},
  };
  for (const Case& c : cases) {
    KeyerRig k;
    const uint16_t port = c.parallel ? kLpt1Register : kCom2Register;
    if (c.parallel) BindParallelKeying(k.s(), port);
    k.pc().Out(port, c.before);
    const size_t first = k.m().PortWrites().size();
    c.drop(k.s());
    EXPECT_EQ(ValuesFrom(k, first, port), c.writes) << c.what;
  }
}

TEST(KeyingDrops, QuittingLeavesEveryLineOffAndAParallelPortKeyUp) {
  struct Case {
    bool parallel;
    uint8_t left;
  } cases[] = {{false, 0x00}, {true, 0x08}};
  for (const Case& c : cases) {
    KeyerRig k;
    const uint16_t port = c.parallel ? kLpt1Register : kCom2Register;
    if (c.parallel) BindParallelKeying(k.s(), port);
    k.pc().Out(port, static_cast<uint8_t>(k.pc().In(port) | 0x0A));
    AppendToSendBuffer(k.s(), "0");
    k.m().Tick(15);
    k.s().keyer_owner.Uninstall();
    EXPECT_EQ(k.pc().In(port), c.left) << c.parallel;
    EXPECT_EQ(k.m().LineEvents().back(), (ScriptedMachine::LineEvent{false, 0, 0, 15}));
  }
}

TEST(KeyingDrops, SelectingASerialPortWhileAParallelOneIsBoundLeavesItKeyUp) {
  KeyerRig k;
  BindParallelKeying(k.s(), kLpt1Register);
  AppendToSendBuffer(k.s(), "T");
  k.m().Tick(5);
  StopSending(k.s());
  DropDtrOut2(k.s());  // as the "COM" command does first
  BindSerialKeying(k.s(), kCom2Register);
  EXPECT_EQ(k.pc().In(kLpt1Register) & 0x08, 0x08);
  const size_t first = k.m().PortWrites().size();
  testing::TickUntilSent(k.m(), k.s());
  AppendToSendBuffer(k.s(), "E");
  testing::TickUntilSent(k.m(), k.s());
  EXPECT_TRUE(ValuesFrom(k, first, kLpt1Register).empty());
  EXPECT_FALSE(ValuesFrom(k, first, kCom2Register).empty());
}

TEST(NoKeyingSet, ElementsAreTimedAndHeardButTheLineIsLeftAlone) {
  testing::SystemRig rig;  // no port on this machine: 748 matches nothing
  testing::StartKeyer(rig.s());
  SetSidetoneOn(rig.s(), true);
  AppendToSendBuffer(rig.s(), "TEST");
  testing::TickUntilSent(rig.harness.machine(), rig.s());
  StopSending(rig.s());
  DropDtrOut2(rig.s());
  DropDtrRts(rig.s());
  EXPECT_EQ(testing::Heard(rig.harness.machine()), "TEST");
  EXPECT_TRUE(rig.harness.machine().PortWrites().empty());
}

TEST(LineFault, ShownInTheCheckAreaAndTheKeyingStops) {
  KeyerRig k;
  AppendToSendBuffer(k.s(), "TEST TEST");
  k.m().Tick(40);
  k.m().FailLine("/dev/ttyUSB0: No such device");
  k.m().Tick(30);  // into the E: its first write fails
  EXPECT_TRUE(ShowLineFault(k.s()));
  EXPECT_TRUE(k.rig.harness.TextIs(1, 25, " CW keying off - /dev/ttyUSB0: No such device "));
  EXPECT_EQ(k.rig.harness.CellAt(1, 25).attr, 0x4F);
  EXPECT_EQ(testing::SendBufferOf(k.s()), " ");                   // what was queued is given up
  EXPECT_FALSE(ShowLineFault(k.s()));                             // shown once
  EXPECT_EQ(k.s().console.Window(), (WindowRect{1, 1, 80, 25}));  // the window is put back
}

TEST(LineFault, ADeviceThatCannotBeTakenIsNamedOnce) {
  KeyerRig k;
  k.m().FailNextLineSelect("/dev/parport0: Permission denied");
  BindParallelKeying(k.s(), kLpt1Register);
  EXPECT_TRUE(ShowLineFault(k.s()));
  EXPECT_TRUE(k.rig.harness.TextIs(1, 25, " CW keying off - /dev/parport0: Permission denied "));
  EXPECT_FALSE(ShowLineFault(k.s()));
  EXPECT_EQ(k.Send("E"), "E");  // timed and keyed on the model all the same
}

}  // namespace
}  // namespace varno
