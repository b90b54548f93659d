// SPDX-License-Identifier: GPL-3.0-or-later
// The log and the score hold exactly what was committed: browsing never
// carries one QSO's evaluation into another, a correction that was not
// committed never reaches the file, and the live score always equals the
// score a restart reads back from the files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "logbook/contest_clock.h"
#include "support/contest.h"

namespace varno {
namespace {

using testing::Contest;
using testing::Harness;
using testing::LogQso;
using testing::RecordOf;
using testing::ScoreFromCabrillo;
using testing::ScoreFromRecords;
using testing::ScoreRows;
using testing::Squeezed;

size_t QsosIn(const std::string& log) { return log.size() / kQsoRecordSize; }

std::string TotalScore(const Harness& h) { return h.Text(63, 14, 16); }

TEST(CommittedLog, ADupeEvaluatedOnTheEntryLineDoesNotReachTheQsoBrowsedTo) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  LogQso(h, "LA1ABC/A", "OSL");
  LogQso(h, "LA2XYZ/C", "AKE");
  ASSERT_EQ(TotalScore(h), "TOT.SCORE      8");
  h.Type("LA1ABC/A");
  h.Press("<enter>");                    // a dupe, on the entry line
  h.Press("<up><enter><enter><enter>");  // QSO 2, committed again unchanged
  const QsoRecord qso2 = RecordOf(h.File("TEST.LOG"), 1);
  EXPECT_EQ(qso2.points, 2);
  EXPECT_EQ(qso2.mult.view(), "C");
  EXPECT_EQ(TotalScore(h), "TOT.SCORE      8");
}

TEST(CommittedLog, AnOlderQsoEvaluatedOnTheWayKeepsTheNewQsoItsMark) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  LogQso(h, "LA1ABC/A", "OSL");
  LogQso(h, "LA1ABC/A", "OSL");  // a dupe
  h.Type("LA3QQ/C");
  h.Press("<enter>");
  h.Press("<up><tab><enter>");  // QSO 2's call evaluated: a dupe
  h.Press("<down><enter><enter>");
  h.Type("AKE");
  h.Press("<enter>");
  const std::string log = h.File("TEST.LOG");
  ASSERT_EQ(QsosIn(log), 3u);
  EXPECT_EQ(RecordOf(log, 2).points, 2);
  EXPECT_EQ(RecordOf(log, 2).mult.view(), "C");
  EXPECT_EQ(TotalScore(h), "TOT.SCORE      8");  // 4 points, counties A and C
}

TEST(CommittedLog, ACallWithoutCountyCannotBeCommittedByBrowsingToItsMessage) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  LogQso(h, "LA1ABC/A", "OSL");
  h.Type("LA2X");
  h.Press("<enter>");      // refused: no county
  h.Press("<up><enter>");  // QSO 1's call evaluates fine
  h.Press("<down><enter><enter>");
  h.Type("OSL");
  h.Press("<enter>");
  EXPECT_EQ(QsosIn(h.File("TEST.LOG")), 1u);
  EXPECT_NE(h.Row(18).find(" Error in CALL - varno ? "), std::string::npos) << h.Row(18);
  EXPECT_EQ(TotalScore(h), "TOT.SCORE      2");
}

// QSO 1 is corrected on screen but never committed; every way of ending
// the run writes it as logged.
TEST(CommittedLog, AnUncommittedCorrectionNeverReachesTheFile) {
  for (const bool hang_up : {false, true}) {
    Contest contest;
    Harness& h = contest.h;
    contest.Start();
    LogQso(h, "LA1ABC/A", "OSL");
    LogQso(h, "LA2XYZ/C", "AKE");
    const std::string logged = h.File("TEST.LOG");
    h.Press("<up><up><bs><bs>E");
    if (hang_up)
      h.pc().RequestHangup();
    else
      h.Press("<a-x>y");
    ASSERT_EQ(h.ExitCode(), 0) << h.Report();
    EXPECT_EQ(h.File("TEST.LOG"), logged) << (hang_up ? "hang-up" : "quit");
  }
}

TEST(CommittedLog, BrowsingAwayFromACorrectionShowsTheQsoAsLogged) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  LogQso(h, "LA1ABC/A", "OSL");
  LogQso(h, "LA2XYZ/C", "AKE");
  h.Press("<up><up><bs><bs>E");
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 1, "LA1ABCE"));
  h.Press("<down>");
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 1, "LA1ABC/A "));
  h.Press("<up>");  // and back: the correction is gone
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kCall, 1, "LA1ABC/A "));
}

TEST(CommittedLog, StartUpLeavesTheSentMessageOfALoggedFirstQso) {
  Contest first_run;
  Harness& first = first_run.h;
  first_run.Start();
  LogQso(first, "LA1ABC/A", "OSL");
  first.Press("<a-x>y");
  ASSERT_EQ(first.ExitCode(), 0);
  std::string log = first.File("TEST.LOG");
  QsoRecord qso1 = RecordOf(log, 0);
  qso1.msg_sent = "HED";  // sent before the station moved county
  log.replace(0, kQsoRecordSize, reinterpret_cast<const char*>(&qso1), kQsoRecordSize);

  Contest contest;
  Harness& h = contest.h;
  contest.Start(log);
  h.Press("<up>");
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kMsgSent, 1, "HED"));
  h.Press("<enter><enter><enter><enter>");  // committed again as it stands
  EXPECT_EQ(RecordOf(h.File("TEST.LOG"), 0).msg_sent.view(), "HED");
}

TEST(CommittedLog, ABandChangedBeforeTheCallIsEvaluatedCountsForItsDupeCheck) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  LogQso(h, "LA1ABC/A", "OSL");  // on 80 m
  h.Type("LA1ABC/A");
  h.Press("<a-f2>");  // 40 m: not a dupe there
  EXPECT_TRUE(h.TextIs(screen_map::kLogWindow, screen_map::entry_column::kPoints, 2, "2")) << h.Row(11);
  EXPECT_EQ(h.Row(18).find('\xDB'), std::string::npos) << "no red dupe listing";
  h.Press("<enter><enter><enter>");
  h.Type("OSL");
  h.Press("<enter>");
  const QsoRecord qso2 = RecordOf(h.File("TEST.LOG"), 1);
  EXPECT_EQ(qso2.band, 2);
  EXPECT_EQ(qso2.points, 2);
  EXPECT_EQ(qso2.mult.view(), "A");
}

// QSO 1 corrected into the county QSO 2 brought takes the mark from it,
// and corrected out of it hands the mark on; QSO 2's record follows on
// disk, so that the records count each county once, as the panel does.
TEST(CommittedLog, ACorrectionThatMovesALaterQsosMarkMovesItInTheFile) {
  const struct {
    const char* logged;
    const char* corrected;
    const char* marks;  // of QSOs 1 and 2 on disk after the correction
  } cases[] = {
      {"LA2XYZ/D", "LA5AA/C", "C "},
      {"LA2XYZ/C", "LA5AA/D", "DC"},
  };
  for (const auto& c : cases) {
    Contest contest;
    Harness& h = contest.h;
    contest.Start();
    LogQso(h, c.logged, "HED");
    LogQso(h, "LA3QQ/C", "AKE");
    h.Press("<up><up><bs><bs><bs><bs><bs><bs><bs><bs>");
    h.Type(c.corrected);
    h.Press("<enter><enter><enter><enter>");
    const std::string log = h.File("TEST.LOG");
    ASSERT_EQ(QsosIn(log), 2u);
    std::string marks;
    for (int k = 0; k < 2; ++k) marks += RecordOf(log, k).mult.empty() ? " " : RecordOf(log, k).mult.str();
    EXPECT_EQ(marks, c.marks) << c.logged << " corrected to " << c.corrected;
    std::string faults;
    EXPECT_EQ(Squeezed(ScoreRows(h)), ScoreFromRecords(log, faults)) << c.corrected;
    EXPECT_EQ(faults, "") << c.corrected;
  }
}

// A logged QSO keeps the county it sent: correcting the county received
// in the QSO before it changes nothing of what went on the air.
TEST(CommittedLog, CorrectingAnOlderQsosCountyKeepsTheNextQsosSentCounty) {
  Contest contest;
  Harness& h = contest.h;
  contest.Start();
  LogQso(h, "LA1ABC/A", "OSL");
  LogQso(h, "LA2XYZ/C", "HED");
  LogQso(h, "LA3QQ/C", "AKE");  // sent HED
  h.Press("<up><up><enter><enter><enter><bs><bs><bs>");
  h.Type("AKE");  // QSO 2 corrected
  h.Press("<enter>");
  EXPECT_EQ(RecordOf(h.File("TEST.LOG"), 1).msg_rcvd.str(), "AKE");
  EXPECT_EQ(h.Text(screen_map::kLogWindow, screen_map::entry_column::kMsgSent, 3, 3), "HED");
  h.Press("<enter><enter><enter><enter>");  // QSO 3 committed again as it stands
  const std::string log = h.File("TEST.LOG");
  EXPECT_EQ(RecordOf(log, 2).msg_sent.str(), "HED");
  // The new QSO sends what was received last.
  EXPECT_EQ(h.Text(screen_map::kLogWindow, screen_map::entry_column::kMsgSent, 4, 3), "AKE");
}

// A correction or a wipe that moves multiplier marks shows them moved in
// the log window, as the records and the panel have them.
TEST(CommittedLog, TheLogWindowShowsTheMarksARecountMoved) {
  const auto mark = [](const Harness& h, int row) {
    return h.Text(screen_map::kLogWindow, screen_map::entry_column::kMult, row, 1);
  };
  for (const bool wipe : {false, true}) {
    Contest contest;
    Harness& h = contest.h;
    contest.Start();
    LogQso(h, "LA1ABC/A", "OSL");
    LogQso(h, "LA2XYZ/C", "AKE");
    LogQso(h, "LA3QQ/A", "OSL");  // A is worked: no mark
    ASSERT_EQ(mark(h, 3), " ");
    h.Press("<up><up><up>");
    if (wipe) {
      h.Press("<a-w>");
    } else {
      h.Press("<bs>");
      h.Type("E");  // QSO 1 was LA1ABC/E
      h.Press("<enter><enter><enter><enter>");
      EXPECT_EQ(mark(h, 1), "E");
    }
    EXPECT_EQ(RecordOf(h.File("TEST.LOG"), 2).mult.str(), "A") << wipe;
    EXPECT_EQ(mark(h, 3), "A") << wipe;  // the first A now
    EXPECT_EQ(mark(h, 2), "C") << wipe;
  }
}

std::string ScoreAfterRestart(const Harness& h) {
  Contest again_run;
  Harness& again = again_run.h;
  again.PutFile("TEST.PAR", h.File("TEST.PAR"));
  again.PutFile("TEST.LOG", h.File("TEST.LOG"));
  again_run.Resume();
  return ScoreRows(again);
}

// A long seeded stream of an operator's keys: calls of a few stations
// (so dupes come), calls without county, messages good and bad,
// browsing, corrections, wipes (and calls typed over them), Esc, band and
// part changes, the radio moving the band. Every few hundred
// keys the live panel must equal the panel of a restart and the totals of
// the records on disk. With the contest's periods on, the clock runs
// through three of their boundaries meanwhile (the parts are the clock's
// alone, none chosen by hand), and in the end a recount of the Cabrillo
// file by its time stamps, as a log checker makes it, equals the panel.
constexpr const char* kRandomPeriods = "1700-1740,1740-1820,1820-1900,1900-2300";

void PlayRandomContest(bool periods) {
  std::vector<std::string> pieces = {
      "LA1ABC/A", "LA2XYZ/C", "LA3QQ/C", "LA4K/D",  "JW5E",   "LA6RR/B", "LA7A",     "OH/LA8Z/E", "OSL",
      "AKE",      "HED",      "\x9DST",  "OPP",     "XXX",    "A",       "C",        "/",         "<enter>",
      "<enter>",  "<enter>",  "<tab>",   "<space>", "+",      "<bs>",    "<bs>",     "<del>",     "<left>",
      "<up>",     "<up>",     "<down>",  "<down>",  "<pgup>", "<pgdn>",  "<c-home>", "<c-end>",   "<a-b>",
      "<a-e>",    "<a-w>",    "<a-f1>",  "<a-f2>",  "<a-1>",  "<a-2>",   "<a-3>",    "<a-4>",     "<ins>",
      "<a-p>",    "<a-i>",    "<home>",  "<end>",   "<esc>",
  };
  if (periods)
    std::erase_if(pieces, [](const std::string& piece) {
      return piece.size() == 5 && piece[3] >= '1' && piece[3] <= '4';
    });
  const std::vector<std::string> calls = {"LA1ABC/A", "LA2XYZ/C", "LA3QQ/C",  "LA4K/D", "JW5E",
                                          "LA6RR/B",  "LA9ZZ/E",  "LA1ABC/F", "LA7A"};
  const std::vector<std::string> messages = {"OSL", "AKE", "HED", "\x9DST", "OPP", "XXX"};
  std::minstd_rand random(periods ? 20270104 : 20261224);
  const auto any = [&random](const std::vector<std::string>& list) {
    return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(random)];
  };
  Contest contest;
  Harness& h = contest.h;
  // The clock runs while a QSO is typed, 6 s on the average, so each
  // boundary falls between a call and its commit: from 17:05:30 to about
  // 19:20.
  if (periods) contest.settings.periods = kRandomPeriods;
  const auto typing = [&] {
    if (!periods) return;
    h.machine().AdvanceClock(std::uniform_int_distribution<int64_t>(0, 12'000'000'000LL)(random));
    h.Settle();
  };
  contest.Start();
  constexpr int kSteps = 3600, kEvery = 300;
  for (int i = 1; i <= kSteps; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 11)(random);
    if (kind == 0) {
      // An older QSO wiped, then a call typed into it and committed, as an
      // operator who did not notice where the entry line stood would.
      h.Press("<up><a-w>");
      h.Type(any(calls));
      h.Press("<enter><enter><enter>");
      h.Type(any(messages));
      h.Press("<enter>");
    } else if (kind <= 4) {
      // One step in three is a QSO as the operator usually logs it. With
      // the periods on, on a fresh entry line (Esc twice leaves an older
      // QSO, Alt-W clears the new one), so that QSOs that cross a boundary
      // are logged.
      if (periods) h.Press("<esc><esc><a-w>");
      h.Type(any(calls));
      h.Press("<enter><enter><enter>");
      typing();
      h.Type(any(messages));
      h.Press(std::uniform_int_distribution<int>(0, 1)(random) ? "<enter>" : "+");
    } else if (kind == 5) {
      // The radio moves to 80, to 40 or off the bands, whatever is typed.
      h.machine().SetRadioFrequency(
          testing::FrequencyOnBand(static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 2)(random))));
      h.Settle();
    } else {
      const std::string piece = any(pieces);
      if (piece.front() == '<' || piece == "+")
        h.Press(piece);
      else
        h.Type(piece);
    }
    ASSERT_FALSE(h.Ended()) << "after step " << i << ": " << h.Report();
    if (i % kEvery != 0) continue;
    const std::string live = ScoreRows(h);
    std::string faults;
    EXPECT_EQ(Squeezed(live), ScoreFromRecords(h.File("TEST.LOG"), faults)) << "after step " << i;
    EXPECT_EQ(faults, "") << "after step " << i;
    EXPECT_EQ(live, ScoreAfterRestart(h)) << "after step " << i;
  }
  // The quit writes the whole log again: byte for byte what is on disk.
  const std::string on_disk = h.File("TEST.LOG");
  EXPECT_GT(QsosIn(on_disk), 40u);
  if (periods) {
    // The file as the CABRILLO word writes it, in a run on these files
    // whose call field is fresh.
    Contest again_run;
    Harness& again = again_run.h;
    again.PutFile("TEST.PAR", h.File("TEST.PAR"));
    again.PutFile("TEST.LOG", on_disk);
    again_run.Resume();
    again.Type("CABRILLO");
    again.Press("<enter>");
    std::string faults;
    const auto part_of_minute = [](int minute) {
      return PeriodPartAt(*ParsePeriods(kRandomPeriods), minute);
    };
    EXPECT_EQ(Squeezed(ScoreRows(h)), ScoreFromCabrillo(again.File("TEST.CBR"), part_of_minute, "B", faults));
    EXPECT_EQ(faults, "");
  }
  h.Press("<esc><esc>");
  h.Press("<a-x>y");
  ASSERT_EQ(h.ExitCode(), 0) << h.Report();
  EXPECT_EQ(h.File("TEST.LOG"), on_disk);
}

TEST(CommittedLog, ScoreAlwaysEqualsTheRecordsAndARestart) { PlayRandomContest(false); }

TEST(CommittedLog, WithThePeriodsOnTheCabrilloFileRecountsToThePanel) { PlayRandomContest(true); }

}  // namespace
}  // namespace varno

namespace varno {
namespace {

// The file's identity: a log replaced by a new copy is another file.
ino_t InodeOf(const Harness& h, const std::string& name) {
  struct stat st;
  return stat((h.folder() + "/" + name).c_str(), &st) == 0 ? st.st_ino : 0;
}

// Every commit is on disk when the quit comes: the log is written anew
// only where its file holds other bytes than the log's QSOs.
TEST(CommittedLog, TheQuitWritesTheLogAgainOnlyWhereTheFileDiffers) {
  struct Case {
    const char* what;
    std::string on_disk_after_logging;  // "": the file as the commits left it
    bool written_again;
  };
  const Case cases[] = {
      {"the file as the commits left it", "", false},
      {"bytes after the last QSO", "junk", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Contest contest;
    Harness& h = contest.h;
    contest.Start();
    LogQso(h, "LA1ABC/A", "OSL");
    LogQso(h, "LA2XYZ/C", "AKE");
    const std::string log = h.File("TEST.LOG");
    if (!c.on_disk_after_logging.empty()) h.PutFile("TEST.LOG", log + c.on_disk_after_logging);
    const ino_t before = InodeOf(h, "TEST.LOG");
    contest.Quit();
    EXPECT_EQ(h.File("TEST.LOG"), log);
    EXPECT_EQ(InodeOf(h, "TEST.LOG") != before, c.written_again);
    EXPECT_FALSE(h.HasFile(".TEST.LOG.tmp"));
  }
}

}  // namespace
}  // namespace varno
