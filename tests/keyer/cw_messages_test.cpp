// SPDX-License-Identifier: GPL-3.0-or-later
// The message keys, the dupe interruption, the macros as the engine meets
// them, the editing of the texts and keyboard sending.

#include "keyer/cw_messages.h"

#include <gtest/gtest.h>

#include "contest/entry_loop.h"
#include "keyer/keyer_state.h"
#include "keyer/keying.h"
#include "keyer/tick/macros.h"
#include "platform/keys.h"
#include "scoring/dupe_check.h"
#include "screen/screen_map.h"
#include "support/keying.h"

namespace varno {
namespace {

using testing::Harness;
using testing::KeyerRig;
using testing::SendBufferOf;

// Every 9 and 0 in the text is replaced, not only those of a report: 100W goes out as 1TTW. With
// the switch off the text passes unchanged, and an empty text stays empty.
TEST(Abbreviate, NineIsNAndZeroIsTWhenOn) {
  const struct {
    const char* text;
    bool on;
    const char* sent;
  } cases[] = {
      {"599", true, "5NN"},   {"599", false, "599"}, {"509", true, "5TN"},
      {"100W", true, "1TTW"}, {"", true, ""},        {"ABC", true, "ABC"},
  };
  for (const auto& c : cases) EXPECT_EQ(Abbreviate(c.text, c.on).view(), c.sent) << c.text << c.on;
}

// The cases sit on both sides of each change of greeting. Midnight itself, 0:00, still belongs to
// the evening; GM runs from 0:01 to 11:59, GA from 12:00 to 18:59, and GE from 19:00.
TEST(Greeting, ByTheMinuteOfTheDay) {
  const struct {
    int hour, minute;
    const char* greeting;
  } cases[] = {{0, 0, "GE"},   {0, 1, "GM"},  {11, 59, "GM"}, {12, 0, "GA"},
               {18, 59, "GA"}, {19, 0, "GE"}, {23, 59, "GE"}};
  for (const auto& c : cases) EXPECT_EQ(Greeting(c.hour, c.minute), c.greeting) << c.hour << ":" << c.minute;
}

// Leading blanks do not count: "   7" is filled with zeros to 007. A number of four digits keeps
// its first three, so 1000 gives 100, and an empty field gives 000.
TEST(NrText, ThreeDigitsOfTheQsoNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"   7", "007"}, {"  42", "042"}, {" 123", "123"}, {"1000", "100"}, {"", "000"}};
  for (const auto& [nr, text] : cases) EXPECT_EQ(NrTextOf(nr).view(), text) << nr;
}

// A rig whose current QSO is LA1ABC/A, 599, sent "ØST", with the setup's
// messages for LA9XX/B.
struct MessageRig : KeyerRig {
  MessageRig() {
    auto& texts = s().keyer.cw_messages;
    texts[1] = "CQ TEST";
    texts[2] = "5NN";
    texts[3] = "TU";
    texts[9] = "SRI QSO B4 ";
    // Slots 1 to 9 belong to F1 to F9; slot 10 is the exchange that Ins sends.
    texts[10] = "%1 %4 %2 %3";
    QsoRecord& qso = s().log[1];
    qso.call = "LA1ABC/A";
    qso.rst_sent = "599";
    // The macros read the published QSO, so a test that changes the log record afterwards has to
    // publish it again.
    PublishCurrentQso(s());
    // The time decides what %4 sends: 17:05 falls in the GA hours.
    m().SetUtc(2026, 12, 22, 17, 5, 30);
  }
};

TEST(SendMessageKey, WhatEachKeyQueues) {
  const struct {
    const char* what;
    uint8_t key;
    bool dupe;
    std::string queued;
  } cases[] = {
      {"F1 is a loop message", scan::kF1, false, std::string("CQ TEST") + kCqEndMark},
      {"F2 and a blank", scan::kF1 + 1, false, "5NN "},
      {"F5, empty, is a blank", scan::kF1 + 4, false, " "},
      {"Ins sends the exchange, no blank", scan::kIns, false, "%1 %4 %2 %3"},
      {"Ins on a dupe sends F9", scan::kIns, true, "SRI QSO B4 "},
  };
  // No tick is fired here, so the buffer still holds the text as queued, with its marks
  // unexpanded.
  for (const auto& c : cases) {
    MessageRig k;
    // The result is true for Ins alone, also when a dupe makes it send the F9 text instead of the
    // exchange.
    const bool call_sent = SendMessageKey(k.s(), c.key, c.dupe);
    EXPECT_EQ(SendBufferOf(k.s()), c.queued) << c.what;
    EXPECT_EQ(call_sent, c.key == scan::kIns) << c.what;
    EXPECT_EQ(k.s().keyer.nr_text.view(), "001") << c.what;
  }
}

TEST(SendMessageKey, InsOnADupeCutsTheMessageAndSendsF9FromItsFirstLetter) {
  MessageRig k;
  SendMessageKey(k.s(), scan::kF1 + 1);
  k.m().Tick(20);
  // The count at the key press lets the decoder leave out the elements keyed before it, which the
  // cut may have left incomplete.
  const uint64_t pressed = k.pc().Irq0Count();
  SendMessageKey(k.s(), scan::kIns, true);
  // Bit 0 is DTR, the keying line; at 0 the key is up.
  EXPECT_EQ(k.pc().In(testing::kCom2Register) & 0x01, 0);
  EXPECT_EQ(SendBufferOf(k.s()), "SRI QSO B4 ");
  testing::TickUntilSent(k.m(), k.s());
  EXPECT_EQ(testing::Keyed(k.m(), {}, pressed), "SRI QSO B4");
}

TEST(DupeInterrupt, OnlyWhatIsBeingSentGivesWayToTheF9Text) {
  // With nothing queued there is nothing to interrupt, and the F9 text must not start by itself.
  MessageRig idle;
  DupeInterrupt(idle.s());
  EXPECT_EQ(SendBufferOf(idle.s()), "");

  MessageRig k;
  SendMessageKey(k.s(), scan::kF1);
  k.m().Tick(30);
  DupeInterrupt(k.s());
  EXPECT_EQ(SendBufferOf(k.s()), "  SRI QSO B4 ");
  // Without the hold, the CQ loop would call again after the F9 text.
  EXPECT_TRUE(k.s().keyer.cq_loop_held);
}

// The logged QSO and the checked call differ after the slash and still count as a dupe. Both
// answers report it; only kInterrupt replaces the queued text. No tick has run, so text that is
// merely waiting counts as being sent.
TEST(DupeInterrupt, FromTheDupeCheckOnlyWhenTheCallerAsksForIt) {
  for (DupeAnswer answer : {DupeAnswer::kInterrupt, DupeAnswer::kQuiet}) {
    MessageRig k;
    testing::AddLoggedQso(k.s(), "LA1ABC/B");
    SendMessageKey(k.s(), scan::kF1 + 1);
    EXPECT_TRUE(CheckDupe(k.s(), "LA1ABC/A", 1, 1, 1, answer));
    EXPECT_EQ(SendBufferOf(k.s()), answer == DupeAnswer::kQuiet ? "5NN " : "  SRI QSO B4 ");
  }
}

TEST(ExpandMacro, MarksAsTheEngineReachesThem) {
  const struct {
    const char* text;
    bool abbrev;
    const char* keyed;
  } cases[] = {
      {"%1", true, "LA1ABC/A"},
      {"%2", true, "5NN"},
      {"%2", false, "599"},
      {"%3", true, "\x9DST"},
      {"%4", true, "GA"},  // 17:05
      {"%9X", true, "X"},  // an unknown mark sends nothing, both characters go
      {"E%", true, "E"},   // a mark with nothing after it
      {"%1 %4 %2 %3", true, "LA1ABC/A GA 5NN \x9DST"},
  };
  for (const auto& c : cases) {
    MessageRig k;
    k.s().log[1].msg_sent = "\x9DST";
    // The constructor published the record before msg_sent was set, so %3 needs this second call.
    PublishCurrentQso(k.s());
    k.s().keyer.abbrev_on = c.abbrev;
    EXPECT_EQ(k.Send(c.text), c.keyed) << c.text;
  }
}

TEST(ExpandMacro, TheQsoAsCorrectedWhileTheMessageWasQueued) {
  MessageRig k;
  AppendToSendBuffer(k.s(), "TEST %1");
  k.m().Tick(100);  // into the first letters
  // "%1" still waits behind TEST at this point. The call is looked up when the engine reaches the
  // mark, so the corrected one is keyed.
  k.s().log[1].call = "LA1ABD/A";
  PublishCurrentQso(k.s());
  testing::TickUntilSent(k.m(), k.s());
  EXPECT_EQ(testing::Keyed(k.m()), "TEST LA1ABD/A");
}

TEST(ExpandMacro, TheBufferIsCutAt255) {
  MessageRig k;
  AppendToSendBuffer(k.s(), "%1" + std::string(251, 'E'));
  EXPECT_EQ(SendBufferOf(k.s()).size(), 253u);
  // 253 and 4 characters would make 257, so only two of the T's fit.
  AppendToSendBuffer(k.s(), "TTTT");
  EXPECT_EQ(SendBufferOf(k.s()).size(), 255u);
  // The two characters of the mark become the eight of the call: 255 - 2 + 8 = 261. The last six
  // are cut, both T's among them, which is why the buffer then ends in an E.
  k.m().Tick();  // "%1" gives way to the call; the end is lost
  const std::string buffer = SendBufferOf(k.s());
  EXPECT_EQ(buffer.size(), 255u);
  EXPECT_EQ(buffer.substr(0, 9), "LA1ABC/AE");
  EXPECT_EQ(buffer.back(), 'E');
}

// Runs body on a prepared System with the keyer started on COM2, in the
// program thread; keys come from the test.
System* RunWithKeyer(Harness& h, std::function<void(System&)> body) {
  // Set while the System is prepared, for the test to use from outside. The bodies passed in end
  // on GetKey, which keeps the program waiting, and the System alive, while the test looks at it.
  System* system = nullptr;
  HostPorts ports;
  ports.com = {"/dev/a", "/dev/b", "", ""};
  h.pc().InstallHostPorts(ports);
  testing::RunOnSystem(h, std::move(body), [&system](System& s) {
    system = &s;
    testing::StartKeyer(s);
    BindSerialKeying(s, testing::kCom2Register);
    screen_map::UseLogWindow(s.console);
    auto& m = s.keyer.cw_messages;
    m[1] = "CQ";
    m[3] = "TU";
    // The blank tells two keys apart: F5 keys the call without it, Ins with it.
    s.log[1].call = "LA1 ABC";
    s.log[1].msg_rcvd = "OSL";
  });
  return system;
}

void SendAll(Harness& h, System& s) {
  // First the keyer empties its buffer, then the program thread comes to rest, so that what the
  // test reads next is settled.
  testing::TickUntilSent(h.machine(), s);
  h.Settle();
}

TEST(KeyboardSending, TypedKeysGoOutAsTheyAreTyped) {
  Harness h;
  System* s = RunWithKeyer(h, [](System& s) {
    SendMessageKey(s, scan::kF1 + 2);  // leaves NrText 001
    KeyboardSending(s);
    s.popups.GetKey();
  });
  // Clears what entering the mode left in the buffer, so the first case starts from silence.
  SendAll(h, *s);
  EXPECT_TRUE(h.TextIs(26, 21, "CW = KEYBOARD"));
  EXPECT_EQ(h.CellAt(26, 21).attr, 0x8B);
  EXPECT_EQ(h.pc().CursorStart(), 0x20);  // hidden
  const struct {
    const char* keys;
    const char* keyed;
  } cases[] = {
      {"la\x9b,?", "LA\x9D?"},  // capitals, ø as Ø, a comma ignored
      {"<f1>", "CQ"},           // no end mark
      {"<f2>", "5NN 001"},     {"<f3>", "TU"},
      {"<f5>", "LA1ABC"},      {"<ins>", "LA1 ABC 5NN OSL"},  // "+" and "-" around the call
  };
  for (const auto& c : cases) {
    // Each case decodes only what is keyed from here on, not the cases before it.
    const uint64_t from = h.pc().Irq0Count();
    h.Press(c.keys);
    // The key must have queued something before any tick; otherwise SendAll would have nothing to
    // wait for.
    EXPECT_NE(SendBufferOf(*s), "") << c.keys;
    SendAll(h, *s);
    EXPECT_EQ(testing::Keyed(h.machine(), {}, from), c.keyed) << c.keys;
  }
  h.Press("<a-k>");
  EXPECT_FALSE(h.TextIs(26, 21, "CW = KEYBOARD"));
}

TEST(KeyboardSending, TheFirstEscStopsTheSecondLeaves) {
  Harness h;
  System* s = RunWithKeyer(h, [](System& s) {
    KeyboardSending(s);
    s.popups.GetKey();
  });
  SendAll(h, *s);  // the blank the stop on entering left
  h.Press("TEST");
  h.Tick(40);
  h.Press("<esc>");  // the keying stops, one blank is left, the box stays
  EXPECT_EQ(h.pc().In(testing::kCom2Register) & 0x01, 0);
  EXPECT_EQ(SendBufferOf(*s), " ");
  EXPECT_TRUE(h.TextIs(26, 21, "CW = KEYBOARD"));
  // The blank has to go out first: Esc leaves the box only when nothing is left to send.
  SendAll(h, *s);
  h.Press("<esc>");
  EXPECT_FALSE(h.TextIs(26, 21, "CW = KEYBOARD"));
}

TEST(EditMessage, ANewTextInCapitalsOrTheOldOneKept) {
  // Enter on an empty field keeps the old text just as Esc does; only typed text replaces it.
  const struct {
    const char* keys;
    const char* f3;
  } cases[] = {{"<enter>", "TU"}, {"<esc>", "TU"}, {"tu 73<enter>", "TU 73"}};
  for (const auto& c : cases) {
    Harness h;
    System* s = RunWithKeyer(h, [](System& s) {
      // The offset counts as for the plain keys: 2 past Shift-F1 is F3, message 3.
      EditMessage(s, scan::kShiftF1 + 2);
      s.popups.GetKey();
    });
    EXPECT_TRUE(h.TextIs(54, 18, "  %1  =  his_call"));
    EXPECT_TRUE(h.TextIs(54, 23, "  -   =  acceler OFF"));
    EXPECT_TRUE(h.TextIs(14, 20, "TU"));
    EXPECT_NE(h.Row(19).find(" Current F3 text"), std::string::npos);
    EXPECT_NE(h.Row(22).find(" New F3 text"), std::string::npos);
    h.Press(c.keys);
    EXPECT_EQ(s->keyer.cw_messages[3].view(), c.f3) << c.keys;
    // Each way out, Esc included, must close every window the editor opened.
    EXPECT_EQ(s->popups.Depth(), 0u) << c.keys;
  }
}

}  // namespace
}  // namespace varno
