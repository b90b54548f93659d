// SPDX-License-Identifier: GPL-3.0-or-later
// What goes on the air and into the log is what the operator meant, in the
// everyday flows around a correction: a queued message keeps to the QSO it
// was queued for, words stay apart, the dupe answer is for the station in
// front, a stop never leaves a raised speed, Esc never leaves an old QSO on
// the entry line for the next call, and a wiped QSO scores nothing.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/contest.h"
#include "support/keying.h"

namespace varno {
namespace {

using testing::Harness;
using testing::Keyed;
using testing::LogQso;
using testing::RecordOf;
using testing::ScoreFromRecords;
using testing::ScoreRows;
using testing::Squeezed;

// LA9XX in Østfold, keying the one serial port (COM4, register 2ECh), at
// 17:05 (GA), with F3 "TU %1" and F5 a text inside "+" ... "-".
struct Contest : testing::Contest {
  Contest() {
    Ports(testing::OneComAsCom4());
    parameters.Message(1, "CQ TEST LA9XX/B").Message(2, "5NN").Message(3, "TU %1").Message(5, "+TEST TEST-");
    Start();
  }
  // QSOs logged before the flow: "CALL MSG" a line.
  void Log(const std::string& qsos) {
    std::istringstream lines(qsos);
    std::string call, msg;
    while (lines >> call >> msg) testing::Contest::Log(call, msg);
  }
  void SendAll() {
    h.Tick(8000);
    h.Settle();
  }
  uint64_t Now() { return h.pc().Irq0Count(); }
  std::string KeyedSince(uint64_t from) { return Keyed(h.machine(), {}, from); }
};

// A flow: QSOs logged first, keys, some ticks of sending, more keys; then
// everything goes out, and what was keyed from the flow's first key on
// must be what the operator meant.
struct Flow {
  const char* what;
  const char* logged;
  const char* keys;
  int ticks;
  const char* more;
  const char* keyed;
};

void CheckFlows(const std::vector<Flow>& flows) {
  for (const Flow& f : flows) {
    SCOPED_TRACE(f.what);
    Contest c;
    c.Log(f.logged);
    const uint64_t from = c.Now();
    c.h.Press(f.keys);
    c.h.Tick(f.ticks);
    c.h.Press(f.more);
    c.SendAll();
    EXPECT_EQ(c.KeyedSince(from), f.keyed);
  }
}

TEST(OnAir, AQueuedMessageBelongsToTheQsoItWasQueuedFor) {
  CheckFlows({
      // The commit makes QSO 2 current, whose sent message is OSL.
      {"Ins, then logged with + before the exchange is out", "", "LA2BB/B<ins><enter><enter><enter>OSL+", 0,
       "", "LA2BB/B GA 5NN \x9DST TU LA2BB/B"},
      // Browsing back does not hand the exchange an older QSO's county.
      {"Ins, then Up Up while the call is keyed", "LA1ABC/A OSL\nLA2XYZ/C AKE", "LA3QQ/F<ins>", 200,
       "<up><up>", "LA3QQ/F GA 5NN AKE"},
      // The F3 text's "%1" is the call just logged, not the next QSO's.
      {"F3 with %1 after +", "", "LA1ABC/A<enter><enter><enter>OSL+", 0, "", "TU LA1ABC/A"},
      // A correction of the QSO the message is queued for still counts.
      {"the call corrected while its exchange is queued", "", "LA1ABC/A<f4><ins>", 200, "<bs>C",
       "LA9XX/B LA1ABC/C GA 5NN \x9DST"},
  });
}

TEST(OnAir, WordsAroundACorrectionStayApart) {
  CheckFlows({
      {"+ after the call was corrected sends the call, a word gap, the F3 text", "",
       "LA3CC/E<ins><bs>F<enter><enter><enter>OSL+", 0, "", "LA3CC/F GA 5NN \x9DST LA3CC/F TU LA3CC/F"},
      {"Ins twice", "", "LA1ABC/A<ins><ins>", 0, "", "LA1ABC/A GA 5NN \x9DST LA1ABC/A GA 5NN \x9DST"},
  });
}

TEST(OnAir, TheDupeAnswerIsForTheStationInFrontOnly) {
  // LA2XX/A is logged twice; the CQ goes on while an older QSO's call is
  // evaluated, and only a new call that is a dupe cuts it.
  CheckFlows({
      {"an older logged dupe corrected in its call field", "LA2XX/A OSL\nLA2XX/A OSL", "<f1>", 0,
       "<up><enter>", "CQ TEST LA9XX/B"},
      {"an older dupe reached from the exchange fields and committed", "LA2XX/A OSL\nLA2XX/A OSL",
       "<enter><f1>", 0, "<up><tab><enter>", "CQ TEST LA9XX/B"},
      {"the new QSO's call is a dupe", "LA2XX/A OSL", "<f1>", 0, "LA2XX/A<enter>", "SRI QSO B4"},
  });
}

TEST(OnAir, AStopLeavesTheStoredSpeedInForce) {
  Contest c;
  c.h.Type("QRQ20");
  c.h.Press("<enter>");
  c.h.Press("<f5>");
  c.h.Tick(60);  // into the raised part
  c.h.Press("<esc>");
  c.SendAll();
  const uint64_t from = c.Now();
  c.h.Press("<f4>");
  c.SendAll();
  EXPECT_EQ(c.KeyedSince(from), "LA9XX/B");  // decoded at 32
}

TEST(OnAir, AnOWithStrokeTypedIntoAMessageIsKeyed) {
  Contest c;
  c.h.Press("<s-f2>");
  c.h.Type("tu \x9Bst");
  c.h.Press("<enter>");
  const uint64_t from = c.Now();
  c.h.Press("<f2>");
  c.SendAll();
  EXPECT_EQ(c.KeyedSince(from), "TU \x9DST");
}

// The log frame's bottom edge, screen row 17.
std::string FrameEdge(const Harness& h) {
  return h.Text(screen_map::kLogFrame.left + 1, screen_map::kLogFrame.bottom, 59);
}

TEST(OnAir, EscWithNothingSentTakesTheEntryLineBackToTheNewQso) {
  for (const char* to_old : {"<up>", "<up><a-w>", "<up><enter>"}) {
    SCOPED_TRACE(to_old);
    Contest c;
    c.Log("LA1ABC/A OSL\nLA2XX/D AKE");
    const std::string logged = c.h.File("TEST.LOG");
    c.h.Press(to_old);
    EXPECT_NE(FrameEdge(c.h).find("QSO 2 IN CORRECTION"), std::string::npos) << FrameEdge(c.h);
    c.h.Press("<esc>");
    EXPECT_EQ(FrameEdge(c.h), std::string(59, '\xCD'));
    LogQso(c.h, "LA3Q/F", "HED");
    const std::string log = c.h.File("TEST.LOG");
    ASSERT_EQ(log.size(), 3 * kQsoRecordSize);
    EXPECT_EQ(log.substr(0, kQsoRecordSize), logged.substr(0, kQsoRecordSize));
    EXPECT_EQ(RecordOf(log, 1).call.view(), "LA2XX/D");
    EXPECT_EQ(RecordOf(log, 2).call.view(), "LA3Q/F");
    EXPECT_EQ(RecordOf(log, 2).nr.view(), "   3");
  }
}

TEST(OnAir, EscWhileSendingOnAnOlderQsoOnlyStopsTheSending) {
  for (const char* field : {"", "<enter>"}) {  // the call field, the RST sent field
    SCOPED_TRACE(field);
    Contest c;
    c.Log("LA1ABC/A OSL");
    c.h.Press("<up>");
    if (*field) c.h.Press(field);
    c.h.Press("<f1>");
    c.h.Tick(100);
    c.h.Press("<esc>");
    EXPECT_EQ(c.h.pc().In(0x2EC) & 0x01, 0);
    EXPECT_NE(FrameEdge(c.h).find("QSO 1 IN CORRECTION"), std::string::npos);
    c.h.Press("<esc>");  // and now nothing is sent
    c.SendAll();
    c.h.Press("<esc>");
    EXPECT_EQ(FrameEdge(c.h), std::string(59, '\xCD'));
  }
}

TEST(OnAir, AWipedQsoScoresNothingWhateverIsCommittedOverIt) {
  Contest c;
  c.Log("LA1ABC/A OSL\nLA2XX/D AKE");
  c.h.Press("<up><a-w>");
  c.h.Press("<bs><bs><bs><bs><bs><bs><bs>");
  c.h.Type("LA3Q/F");
  c.h.Press("<enter><enter><enter><enter>");
  const std::string log = c.h.File("TEST.LOG");
  ASSERT_EQ(log.size(), 2 * kQsoRecordSize);
  const QsoRecord wiped = RecordOf(log, 1);
  EXPECT_EQ(wiped.call.view(), "LA3Q/F");
  EXPECT_EQ(wiped.nr.view(), "\xFE\xFE\xFE\xFE");
  EXPECT_EQ(wiped.points, 0);
  EXPECT_EQ(wiped.mult.view(), "");
  std::string faults;
  EXPECT_EQ(Squeezed(ScoreRows(c.h)), ScoreFromRecords(log, faults));
  EXPECT_EQ(faults, "");
}

TEST(OnAir, TheFixlaPrefixAloneIsNoCallToCheck) {
  for (const char* key : {"<a-f2>", "<a-3>", "<a-p>"}) {
    SCOPED_TRACE(key);
    Contest c;
    c.h.Type("FIXLA");
    c.h.Press("<enter>");
    c.h.Press(key);
    EXPECT_TRUE(c.h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 1, "LA "));
    EXPECT_EQ(c.h.Row(18).find("Error in CALL"), std::string::npos) << c.h.Row(18);
    LogQso(c.h, "1ABC/A", "OSL");  // typed after the prefix
    EXPECT_EQ(RecordOf(c.h.File("TEST.LOG"), 0).call.view(), "LA1ABC/A");
  }
}

}  // namespace
}  // namespace varno
