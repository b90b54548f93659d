// SPDX-License-Identifier: GPL-3.0-or-later
// The band follows the radio: the rule from frequency to band, and the
// entry line's band moved by the radio on the scripted PC, only where
// Alt-F1 and Alt-F2 would move it and never at the cost of a typed key.

#include "logbook/radio_band.h"

#include <gtest/gtest.h>

#include "support/contest.h"
#include "support/harness.h"

namespace varno {
namespace {

using screen_map::kLogWindow;
using testing::Contest;
using testing::FrequencyOnBand;
using testing::Harness;
using testing::LogQso;
using testing::RecordOf;
namespace entry_column = screen_map::entry_column;

TEST(BandForFrequency, TheContestBandsAndNothingElse) {
  struct Case {
    uint64_t hz;
    uint8_t band;  // the band before
    uint8_t expected;
  };
  const Case cases[] = {
      // 80 m from its bottom edge; its top edge is outside.
      {3'500'000, 2, 1},
      {3'560'000, 2, 1},
      {3'999'999, 2, 1},
      {4'000'000, 2, 2},
      {3'499'999, 2, 2},
      {3'510'000, 0, 1},
      // 40 m likewise.
      {7'000'000, 1, 2},
      {7'010'000, 1, 2},
      {7'299'999, 1, 2},
      {7'300'000, 1, 1},
      {6'999'999, 1, 1},
      // Any other frequency leaves the band, or none, as it is.
      {14'025'000, 2, 2},
      {14'025'000, 1, 1},
      {145'000'000, 1, 1},
      {0, 2, 2},
      {1'835'000, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BandForFrequency(c.hz, c.band), c.expected) << c.hz << " Hz from band " << int{c.band};
}

// Screen row of entry row r of the log window, and the entry row's band.
std::string EntryBand(const Harness& h, int r) { return h.Text(kLogWindow, entry_column::kBand, r, 2); }

// The big digits of the band in the score panel: "80", "40" or what they
// are not.
std::string BigBand(const Harness& h) {
  const std::string eighty = "\xC9\xCD\xBB \xC9\xCD\xBB\xCC\xCD\xB9 \xBA \xBA\xC8\xCD\xBC \xC8\xCD\xBC";
  const std::string forty = "\xC9   \xC9\xCD\xBB\xC8\xCD\xB9 \xBA \xBA  \xCA \xC8\xCD\xBC";
  const std::string digits = h.Text(64, 16, 7) + h.Text(64, 17, 7) + h.Text(64, 18, 7);
  if (digits == eighty) return "80";
  if (digits == forty) return "40";
  return "neither: " + digits;
}

// The text of a screen rectangle, rows joined by newlines.
std::string Area(const Harness& h, const screen_map::Rect& r) {
  std::string text;
  for (int row = r.top; row <= r.bottom; ++row) text += h.Text(r.left, row, r.right - r.left + 1) + "\n";
  return text;
}

class RadioBandTest : public ::testing::Test {
 protected:
  void SetUp() override { c.Start(); }
  void Radio(uint8_t band) { Tune(FrequencyOnBand(band)); }
  void Tune(uint64_t hz) {
    h.machine().SetRadioFrequency(hz);
    h.Settle();
  }
  Contest c;
  Harness& h = c.h;
};

TEST_F(RadioBandTest, TheEntryLineTakesTheRadiosBand) {
  ASSERT_EQ(BigBand(h), "80");
  Radio(2);
  EXPECT_EQ(BigBand(h), "40");
  EXPECT_EQ(EntryBand(h, 1), "40");
  c.Log("LA2XYZ/C", "AKE");
  EXPECT_EQ(RecordOf(h.File("TEST.LOG"), 0).band, 2);
  Radio(1);
  EXPECT_EQ(BigBand(h), "80");
  EXPECT_EQ(EntryBand(h, 2), "80");
}

// Off the bands is a move that sets nothing: the way back to the band
// left is a move again.
TEST_F(RadioBandTest, ARadioOffTheBandsLeavesTheBandAsTheKeysSetIt) {
  for (const uint64_t off : {FrequencyOnBand(0), uint64_t{0}}) {  // tuned to 20 m, or no longer heard
    SCOPED_TRACE(off);
    Radio(1);
    Radio(2);
    Tune(off);
    EXPECT_EQ(BigBand(h), "40");
    h.Press("<a-f1>");
    EXPECT_EQ(BigBand(h), "80");
    Radio(2);
    EXPECT_EQ(BigBand(h), "40");
  }
}

// The radio's moves, not its state: a band key holds, at every key wait
// after it, until the radio moves to the other band.
TEST_F(RadioBandTest, ABandKeyHoldsUntilTheRadioMoves) {
  Radio(2);
  h.Press("<a-f1>");
  EXPECT_EQ(BigBand(h), "80");
  h.Type("LA");
  h.Press("<left><right>");
  Tune(FrequencyOnBand(2) + 5'000);  // tuned within 40 m: no move
  EXPECT_EQ(BigBand(h), "80");
  EXPECT_EQ(EntryBand(h, 1), "80");
  Radio(1);  // a move, to the band the key set
  EXPECT_EQ(BigBand(h), "80");
  Radio(2);
  EXPECT_EQ(BigBand(h), "40");
  EXPECT_EQ(EntryBand(h, 1), "40");
}

// A move sets the band and shows it, as Alt-F2 would in the panel and on
// the entry row, and does nothing to the call being typed: no call error,
// no "/" added, the cursor where it was. The call is evaluated when the
// operator leaves the field, for the new band.
TEST_F(RadioBandTest, AMoveLeavesAHalfTypedCallAsItIs) {
  Contest by_key_run;
  by_key_run.Start();
  Harness& by_key = by_key_run.h;
  for (Harness* run : {&h, &by_key}) {
    LogQso(*run, "LA2XYZ/C", "AKE");
    run->Type("LA1AB");
  }
  const std::string check_area = Area(h, screen_map::kCheckArea);
  const int cursor = h.pc().CursorColumn();
  Radio(2);
  by_key.Press("<a-f2>");
  EXPECT_EQ(BigBand(h), "40");
  EXPECT_EQ(Area(h, screen_map::kScorePanel),
            Area(by_key, screen_map::kScorePanel));  // the score panel as the key draws it
  EXPECT_EQ(EntryBand(h, 2), "40");
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kCall, 2, "LA1AB "));
  EXPECT_EQ(Area(h, screen_map::kCheckArea), check_area);  // no " Error in CALL - "
  EXPECT_EQ(h.pc().CursorColumn(), cursor);
  h.Type("/A");
  h.Press("<enter><enter><enter>");
  h.Type("AKE");
  h.Press("<enter>");
  const QsoRecord qso = RecordOf(h.File("TEST.LOG"), 1);
  EXPECT_EQ(qso.call.view(), "LA1AB/A");
  EXPECT_EQ(qso.band, 2);
}

// Wherever the program waits for a key but in the entry line's call field,
// the radio's change waits: nothing on the screen moves. Back in that
// field, the band follows.
TEST_F(RadioBandTest, OnlyTheEntryLinesCallFieldTakesTheChange) {
  struct Case {
    const char* where;
    const char* there;  // keys from the call field
    const char* back;   // keys back to it
  };
  const Case cases[] = {
      {"RST sent", "<enter>", "<tab>"},
      {"RST received", "<tab>", "<tab><tab>"},
      {"message", "<space>", "<space>"},
      {"an older QSO's call", "<up>", "<down>"},
      {"the help", "<a-h>", "<esc>"},
      {"the quit question", "<a-x>", "n"},
      {"the time dialog", "<a-t>", "<enter><enter>"},
      {"a message text", "<s-f3>", "<esc>"},
  };
  c.Log("LA2XYZ/C", "AKE");
  uint8_t radio = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const std::string before_band = radio == 1 ? "80" : "40";
    ASSERT_EQ(BigBand(h), before_band);
    h.Press(c.there);
    const std::string screen = h.Screen();
    radio = radio == 1 ? 2 : 1;
    Radio(radio);
    EXPECT_EQ(h.Screen(), screen);
    h.Press(c.back);
    EXPECT_EQ(BigBand(h), radio == 1 ? "80" : "40");
    EXPECT_EQ(EntryBand(h, 2), radio == 1 ? "80" : "40");
  }
}

// Keys typed ahead of the change were typed on the band shown: they all
// go to the fields they were typed for, and the QSO they make is logged on
// that band. The next call field takes the radio's.
TEST_F(RadioBandTest, KeysTypedAheadGoFirst) {
  h.Queue("LA2XYZ/C<enter><enter><enter>AKE<enter>LA3AB/A");
  h.machine().SetRadioFrequency(FrequencyOnBand(2));
  h.Settle();
  const std::string log = h.File("TEST.LOG");
  ASSERT_EQ(log.size(), 53u);
  EXPECT_EQ(RecordOf(log, 0).call.view(), "LA2XYZ/C");
  EXPECT_EQ(RecordOf(log, 0).msg_rcvd.view(), "AKE");
  // The change came with the field waiting and LA3AB/A typed: the band
  // is 40 and the call waits, as typed, to be evaluated when it is left.
  EXPECT_EQ(BigBand(h), "40");
  EXPECT_EQ(EntryBand(h, 2), "40");
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kCall, 2, "LA3AB/A"));
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kPoints, 2, " "));
}

TEST_F(RadioBandTest, KeysTypedAfterTheChangeAreAllTaken) {
  h.machine().SetRadioFrequency(FrequencyOnBand(2));
  h.Queue("LA2XYZ/C");  // before or after the change is taken: both are fine
  h.Settle();
  EXPECT_EQ(BigBand(h), "40");
  EXPECT_TRUE(h.TextIs(kLogWindow, entry_column::kCall, 1, "LA2XYZ/C"));
  h.Press("<enter><enter><enter>");
  h.Type("AKE");
  h.Press("<enter>");
  const QsoRecord qso = RecordOf(h.File("TEST.LOG"), 0);
  EXPECT_EQ(qso.call.view(), "LA2XYZ/C");
  EXPECT_EQ(qso.band, 2);
}

TEST_F(RadioBandTest, ASilentDaemonIsNamedOnceAndTheLoggerGoesOn) {
  h.machine().FailRadio("Radio: no answer from rigctld at localhost:4599");
  h.Settle();
  EXPECT_TRUE(h.TextIs(1, 23, " Radio: no answer from rigctld at localhost:4599 "));
  EXPECT_EQ(h.CellAt(2, 23).attr, 0x4F);
  c.Log("LA2XYZ/C", "AKE");
  EXPECT_EQ(h.File("TEST.LOG").size(), 53u);
}

}  // namespace
}  // namespace varno
