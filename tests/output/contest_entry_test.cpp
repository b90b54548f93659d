// SPDX-License-Identifier: GPL-3.0-or-later
// The contest entry: the dialog that asks for the rig, the power and the
// lines per page, and the .FIL file it writes, byte for byte.

#include "output/contest_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "contest/entry_loop.h"
#include "output/adif_export.h"
#include "output/cabrillo_log.h"
#include "output/golden_log.h"
#include "screen/screen_map.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::AddGoldenContest;
using testing::AddLoggedQso;
using testing::GoldenFile;
using testing::Harness;
using testing::RunOnSystem;
using testing::SystemRig;

// The entry line's colours, as the command word finds them.
void AtTheEntryLine(System& s) {
  screen_map::UseLogWindow(s.console);
  s.console.TextColor(15);
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the file does not end with CR LF";
  return lines;
}

// One log page as the entry holds it: its number, the QSO numbers on it,
// and whether the closing lines end it (else the rule before the next).
struct Page {
  int number;
  int first_qso, last_qso;  // 0, 0 for a page without QSOs
  bool last;
  bool operator==(const Page&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Page& p) {
  return out << "{page " << p.number << ", QSOs " << p.first_qso << "-" << p.last_qso
             << (p.last ? ", last}" : "}");
}

const std::string kRule = "   " + std::string(75, '\xCD');
const std::string kHeader = "    Nr      DATE     GMT     CALL         Band Rs  Ms   Rr  Mr  Po Mul  Per";

// Reads the pages after the summary sheet, checking the lines every page
// has.
std::vector<Page> PagesOf(const std::string& fil) {
  const std::vector<std::string> lines = LinesOf(fil);
  std::vector<Page> pages;
  size_t i = 0;
  while (i < lines.size() && lines[i] != "\x0C") ++i;
  while (i < lines.size()) {
    EXPECT_EQ(lines[i], "\x0C");
    EXPECT_EQ(lines.at(i + 1), "");
    Page page{0, 0, 0, false};
    const std::string head = "                           PAGE : ";
    EXPECT_EQ(lines.at(i + 2).substr(0, head.size()), head);
    page.number = std::stoi(lines.at(i + 2).substr(head.size()));
    EXPECT_EQ(lines.at(i + 3), "");
    EXPECT_EQ(lines.at(i + 4), "");
    EXPECT_EQ(lines.at(i + 5), kRule);
    EXPECT_EQ(lines.at(i + 6), kHeader);
    EXPECT_EQ(lines.at(i + 7), kRule);
    i += 8;
    for (; i < lines.size() && lines[i] != kRule; ++i) {
      const int n = std::stoi(lines[i].substr(0, 7));
      if (page.first_qso == 0) page.first_qso = n;
      EXPECT_EQ(n, page.last_qso == 0 ? page.first_qso : page.last_qso + 1);
      page.last_qso = n;
    }
    EXPECT_EQ(lines.at(i), kRule);
    ++i;
    if (i < lines.size() && lines[i] != "\x0C") {
      EXPECT_EQ(lines[i], "   Rezezodezida ver 4.3\xE1");
      EXPECT_EQ(i + 1, lines.size()) << "lines after the last";
      page.last = true;
      i = lines.size();
    }
    pages.push_back(page);
  }
  return pages;
}

// The dialog's popup, in screen positions: its interior starts at (16, 8).
constexpr int kLinesColumn = 38, kLinesRow = 20;
const std::string kTitle = " REVUZIVUDU LOG PRINTING ";

TEST(PrintContestLog, DialogShowsItsTextsInTheirColoursAndPlaces) {
  Harness h;
  RunOnSystem(
      h, [](System& s) { PrintContestLog(s); }, AtTheEntryLine);
  EXPECT_EQ(h.CellAt(15, 7).ch, 0xC9);
  EXPECT_EQ(h.CellAt(15, 7).attr, 0x0B);
  EXPECT_EQ(h.CellAt(65, 23).ch, 0xBC);
  EXPECT_TRUE(h.TextIs(28, 7, kTitle));
  EXPECT_EQ(h.CellAt(28, 7).attr, 0x0A);
  EXPECT_TRUE(h.TextIs(20, 11, "RIG DESCRIPTION"));
  EXPECT_TRUE(h.TextIs(20, 12, "TX/RX     :"));
  EXPECT_TRUE(h.TextIs(20, 13, "A N T     :"));
  EXPECT_TRUE(h.TextIs(20, 14, "POWER (W) :"));
  EXPECT_EQ(h.CellAt(20, 11).attr, 0x2F);  // white on the log's green
  EXPECT_TRUE(h.TextIs(16, 16, "   This is to certify that in the contest"));
  EXPECT_TRUE(h.TextIs(16, 17, "   I have operated my station in accordance "));
  EXPECT_TRUE(h.TextIs(16, 18, "   to the license resolution, contest rules"));
  EXPECT_TRUE(h.TextIs(16, 19, "   and ham-spirit principle`s."));
  EXPECT_EQ(h.CellAt(19, 16).attr, 0x21);  // blue
  EXPECT_EQ(h.pc().CursorColumn() + 1, 34);
  EXPECT_EQ(h.pc().CursorRow() + 1, 12);

  h.Type("FT-1000MP\r");
  EXPECT_TRUE(h.TextIs(34, 12, "FT-1000MP"));
  EXPECT_EQ(h.pc().CursorRow() + 1, 13);
  h.Type("Dipole\r100\r");
  EXPECT_TRUE(h.TextIs(34, 14, "100"));
  // The field's three blanks start one column before the label's colon.
  EXPECT_TRUE(h.TextIs(20, 20, "Lines  /  page        "));
  EXPECT_TRUE(h.TextIs(41, 20, "      (range 30 - 70)"));
  EXPECT_EQ(h.CellAt(20, 20).attr, 0x2F);
  EXPECT_EQ(h.pc().CursorColumn() + 1, kLinesColumn);
  EXPECT_EQ(h.pc().CursorRow() + 1, kLinesRow);

  h.Type("30\r");
  EXPECT_EQ(h.Screen().find(kTitle), std::string::npos) << "the popup is closed";
  EXPECT_NE(h.CellAt(15, 7).ch, 0xC9);
  EXPECT_TRUE(h.HasFile("TEST.FIL"));
}

TEST(PrintContestLog, LinesPerPageAreAskedAgainUntilAWholeNumberFrom30To70) {
  Harness h;
  RunOnSystem(
      h, [](System& s) { PrintContestLog(s); }, AtTheEntryLine);
  h.Type("\r\r\r");
  for (const char* refused : {"25", "75", "abc", "29", "71", "", "3O", "30.5"}) {
    h.Type(std::string(refused) + "\r");
    EXPECT_TRUE(h.TextIs(28, 7, kTitle)) << refused;
    EXPECT_TRUE(h.TextIs(kLinesColumn, kLinesRow, "   ")) << refused;
    EXPECT_EQ(h.pc().CursorColumn() + 1, kLinesColumn) << refused;
    EXPECT_EQ(h.pc().CursorRow() + 1, kLinesRow) << refused;
    EXPECT_FALSE(h.HasFile("TEST.FIL")) << refused;
  }
  h.Type("30\r");
  EXPECT_TRUE(h.HasFile("TEST.FIL"));
}

// 70 QSOs show which number was taken.
TEST(PrintContestLog, TakesTheBoundsOfTheLinesPerPage) {
  struct Case {
    const char* typed;
    std::vector<Page> pages;
  };
  const Case cases[] = {
      {"30", {{2, 1, 30, false}, {3, 31, 60, false}, {4, 61, 70, true}}},
      {"70", {{2, 1, 70, false}, {3, 0, 0, true}}},
      {"+45", {{2, 1, 45, false}, {3, 46, 70, true}}},
  };
  for (const Case& c : cases) {
    Harness h;
    RunOnSystem(
        h, [](System& s) { PrintContestLog(s); },
        [](System& s) {
          AtTheEntryLine(s);
          for (int i = 0; i < 70; ++i) AddLoggedQso(s, "LA1ABC/A");
        });
    h.Type(std::string("\r\r\r") + c.typed + "\r");
    EXPECT_EQ(PagesOf(h.File("TEST.FIL")), c.pages) << c.typed;
  }
}

TEST(PrintContestLog, WritesTheGoldenEntryAndExport) {
  Harness h;
  h.machine().SetUtc(2026, 1, 12, 19, 30, 0);
  RunOnSystem(
      h,
      [](System& s) {
        PrintContestLog(s);
        ExportAdif(s);
      },
      [](System& s) {
        AtTheEntryLine(s);
        AddGoldenContest(s);
      });
  h.Type("FT-1000MP\rDipole 80/40 m\r100\r30\r");
  const std::string golden = GoldenFile("contest.FIL");
  ASSERT_FALSE(golden.empty());
  const std::string fil = h.File("TEST.FIL");
  EXPECT_EQ(fil, golden);
  // Line by line too, so a difference is easy to find.
  const std::vector<std::string> got = LinesOf(fil), want = LinesOf(golden);
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  EXPECT_EQ(got.size(), want.size());
  EXPECT_EQ(h.File("TEST.ADI"), GoldenFile("contest.ADI"));
}

// What is typed for the rig and the power, and where it lands.
TEST(PrintContestLog, RigAnswersArePrintedAsTypedAndCutToTheirFields) {
  struct Case {
    std::string keys;
    std::string tx_rx, antenna, power;
  };
  const Case cases[] = {
      {"\r\r\r", "       TX/RX  -     ", "       A N T  -     ",
       "     Maximum power during the contest -  W."},
      {std::string(40, 'R') + "\r" + std::string(36, 'A') + "\r1234567\r",
       "       TX/RX  -     " + std::string(35, 'R'), "       A N T  -     " + std::string(35, 'A'),
       "     Maximum power during the contest - 123456 W."},
      // Backspace takes back a character, Escape the whole line.
      {"IC-7300X\b\rwire\x1bLW\r5\r", "       TX/RX  -     IC-7300", "       A N T  -     LW",
       "     Maximum power during the contest - 5 W."},
  };
  for (const Case& c : cases) {
    Harness h;
    RunOnSystem(
        h, [](System& s) { PrintContestLog(s); }, AtTheEntryLine);
    h.Type(c.keys + "30\r");
    const std::vector<std::string> lines = LinesOf(h.File("TEST.FIL"));
    ASSERT_GE(lines.size(), 47u);
    EXPECT_EQ(lines[12], c.tx_rx);
    EXPECT_EQ(lines[13], c.antenna);
    EXPECT_EQ(lines[46], c.power);
  }
}

// --- The log pages ----------------------------------------------------------

TEST(WriteContestEntry, BreaksThePagesAfterEveryLinesPerPageQsos) {
  struct Case {
    int qsos;
    std::vector<Page> pages;
  };
  const Case cases[] = {
      {0, {{2, 0, 0, true}}},
      {1, {{2, 1, 1, true}}},
      {29, {{2, 1, 29, true}}},
      {30, {{2, 1, 30, false}, {3, 0, 0, true}}},
      {31, {{2, 1, 30, false}, {3, 31, 31, true}}},
      {61, {{2, 1, 30, false}, {3, 31, 60, false}, {4, 61, 61, true}}},
  };
  for (const Case& c : cases) {
    SystemRig rig;
    System& s = rig.s();
    for (int i = 0; i < c.qsos; ++i) AddLoggedQso(s, "LA1ABC/A");
    s.output.lines_per_page = 30;
    EXPECT_EQ(PagesOf(WriteContestEntry(s, {2026, 12, 22, 2})), c.pages) << c.qsos << " QSOs";
  }
}

TEST(WriteContestEntry, EmptyLogGivesTheSheetWithZerosAndAnEmptyPage) {
  SystemRig rig;
  System& s = rig.s();
  s.output.lines_per_page = 30;
  const std::vector<std::string> lines = LinesOf(WriteContestEntry(s, {2027, 3, 5, 5}));
  ASSERT_EQ(lines.size(), 61u);
  EXPECT_EQ(lines[1], "    ***** V  A  R  N  O  S    T  E  S  T  2027 *****");
  for (int p = 1; p <= 4; ++p)
    EXPECT_EQ(lines[17 + p], "         " + std::to_string(p) + ".        0        0       0");
  EXPECT_EQ(lines[23], "       SUM         0        0       0");
  EXPECT_EQ(lines[25], "       CLAIMED SCORE                0");
  EXPECT_EQ(lines[31], "      (1) 80    <0>      ");
  EXPECT_EQ(lines[32], "      (1) 40    <0>      ");
  EXPECT_EQ(lines[41], "      (4) 40    <0>      ");
  EXPECT_EQ(lines[50], "      DATE  5-3-2027                   SIGNATURE................");
  EXPECT_EQ(lines[51], "\x0C");
  EXPECT_EQ(lines[53], "                           PAGE : 2");
  EXPECT_EQ(lines[56], kRule);
  EXPECT_EQ(lines[57], kHeader);
  EXPECT_EQ(lines[58], kRule);
  EXPECT_EQ(lines[59], kRule);
  EXPECT_EQ(lines[60], "   Rezezodezida ver 4.3\xE1");
}

// Numbers wider than their columns push the rest of the line on.
TEST(WriteContestEntry, WideNumbersTakeMoreColumns) {
  SystemRig rig;
  System& s = rig.s();
  s.output.lines_per_page = 30;
  s.score.part_qsos[1] = 1000;
  s.score.part_points[1] = 20000;
  s.score.worked_count[1][1] = 40;
  s.score.worked_count[1][2] = 40;
  s.score.worked_count[2][1] = 40;
  const std::vector<std::string> lines = LinesOf(WriteContestEntry(s, {2026, 12, 22, 2}));
  EXPECT_EQ(lines[18], "         1.      1000     20000      80");
  EXPECT_EQ(lines[23], "       SUM       1000     20000     120");
  EXPECT_EQ(lines[25], "       CLAIMED SCORE           2400000");
}

// --- A disk that refuses the file ------------------------------------------

// Commits the QSOs of the log built in s to TEST.LOG as the entry loop
// would.
void CommitAll(System& s) {
  for (uint16_t n = 1; n < s.log.next_qso; ++n) WriteQsoRecord(s, n);
}

std::vector<std::string> CallsOnDisk(Harness& h) {
  const std::string log = h.File("TEST.LOG");
  std::vector<std::string> calls;
  for (size_t k = 0; k + kQsoRecordSize <= log.size(); k += kQsoRecordSize) {
    QsoRecord qso;
    std::memcpy(&qso, log.data() + k, kQsoRecordSize);
    calls.push_back(qso.call.str());
  }
  return calls;
}

const std::vector<std::string> kThreeCalls = {"LA1ABC/A", "LA2BCD/C", "LA3CDE/D"};

void AddThreeQsos(System& s) {
  AtTheEntryLine(s);
  for (const std::string& call : kThreeCalls) AddLoggedQso(s, call);
}

struct OutputCase {
  const char* file;
  const char* keys;  // the dialog's answers, if it has one
  void (*run)(System&);
};
const OutputCase kOutputs[] = {
    {"TEST.FIL", "\r\r\r30\r", PrintContestLog},
    {"TEST.ADI", "", ExportAdif},
    {"TEST.CBR", "", ExportCabrillo},
};

// A file the disk refuses never ends the contest: the old file stays
// whole, the check area says what was not written and that the log is on
// disk, and the operator goes on.
TEST(OutputFileError, GoesOnWithTheOldFileWholeAndTheLogOnDisk) {
  for (const OutputCase& c : kOutputs) {
    Harness h;
    h.PutFile(c.file, "the entry of an earlier run\r\n");
    RunOnSystem(
        h,
        [&h, &c](System& s) {
          h.disk().FailWrites(ENOSPC);
          c.run(s);
        },
        [](System& s) {
          AddThreeQsos(s);
          CommitAll(s);
        });
    if (*c.keys) h.Type(c.keys);
    EXPECT_FALSE(h.Ended()) << c.file << " " << h.Report();
    EXPECT_TRUE(h.TextIs(2, 19, std::string(" ") + c.file + " not written: No space left on device "));
    EXPECT_TRUE(h.TextIs(2, 20, " Every QSO is on disk; varno goes on "));
    EXPECT_EQ(h.File(c.file), "the entry of an earlier run\r\n");
    EXPECT_FALSE(h.HasFile(std::string(".") + c.file + ".tmp"));
    EXPECT_EQ(CallsOnDisk(h), kThreeCalls) << c.file;
    h.Press("x");
    EXPECT_EQ(h.ExitCode(), 0) << c.file;
  }
}

// QSOs a full disk refused at their commit are written when an output
// file is refused, and the contest goes on.
TEST(OutputFileError, WritesTheQsosNotOnDiskAndGoesOn) {
  for (const OutputCase& c : kOutputs) {
    Harness h;
    std::filesystem::create_directory(std::filesystem::path(h.folder()) / c.file);  // takes no file
    RunOnSystem(
        h,
        [&h, &c](System& s) {
          h.disk().Heal();
          c.run(s);
        },
        [&h](System& s) {
          AddThreeQsos(s);
          h.disk().FailWrites(ENOSPC);
          CommitAll(s);
        });
    if (*c.keys) h.Type(c.keys);
    EXPECT_FALSE(h.Ended()) << c.file << " " << h.Report();
    EXPECT_TRUE(h.TextIs(2, 19, std::string(" ") + c.file + " not written: Is a directory "));
    EXPECT_TRUE(h.TextIs(2, 20, " Every QSO is on disk; varno goes on "));
    EXPECT_EQ(CallsOnDisk(h), kThreeCalls) << c.file;
    h.Press("x");
  }
}

// When the disk takes neither the file nor the QSOs still to be written,
// ending the run would lose those QSOs: it goes on, and says so.
TEST(OutputFileError, GoesOnWhileQsosAreNotOnDisk) {
  for (const OutputCase& c : kOutputs) {
    Harness h;
    RunOnSystem(
        h,
        [&h, &c](System& s) {
          c.run(s);
          s.console.ReadKey();  // the operator frees the disk, the quit writes the log
          h.disk().Heal();
          WriteWholeLog(s);
        },
        [&h](System& s) {
          AddThreeQsos(s);
          h.disk().FailWrites(ENOSPC);
          CommitAll(s);
        });
    if (*c.keys) h.Type(c.keys);
    EXPECT_FALSE(h.Ended()) << c.file;
    EXPECT_TRUE(h.TextIs(2, 19, std::string(" ") + c.file + " not written: No space left on device "));
    EXPECT_TRUE(h.TextIs(2, 20, " QSOs 1-3 are not on disk yet; varno goes on "));
    EXPECT_FALSE(h.HasFile(c.file));
    h.Press("x");
    EXPECT_EQ(CallsOnDisk(h), kThreeCalls) << c.file;
  }
}

}  // namespace
}  // namespace varno
