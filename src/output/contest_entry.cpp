// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/contest_entry.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "logbook/qso_record.h"
#include "output/output_file.h"
#include "scoring/score.h"
#include "system.h"

namespace varno {

namespace {

// 75 double rules (CDh) behind two blanks: the top and bottom of the
// column header and the end of every page.
const std::string kPageRule = "  " + std::string(75, '\xCD');
// NewPage puts one more blank in front of this and of kPageRule, so both shift together. The
// titles stand over the fields LogLine builds, so a change of width there has to be made here too.
constexpr std::string_view kColumnHeader =
    "   Nr      DATE     GMT     CALL         Band Rs  Ms   Rr  Mr  Po Mul  Per";
const std::string kScoreRule = "      " + std::string(33, '\xCD');

std::string Number(int64_t value, int width = 0) { return Console::NumberText(value, width); }

// Collects the entry in memory. Text enters only through Line, which is what gives every line its
// CR LF, the one holding the form feed included.
class EntryText {
 public:
  void Line(std::string_view text = {}) {
    bytes_ += text;
    bytes_ += "\r\n";
  }
  // The start of a page: a form feed on its own line, the page number and
  // the column header.
  void NewPage(int page) {
    Line("\x0C");
    Line();
    Line("                           PAGE : " + Number(page));
    Line();
    Line();
    Line(" " + kPageRule);
    Line(std::string(" ") + std::string(kColumnHeader));
    Line(" " + kPageRule);
  }
  // Not const, so that WriteContestEntry can move the text out instead of copying it. Nothing may
  // be added after that.
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// Page 1 of the entry, without a page number. It only reads s, and the date comes from the caller,
// so the same state and date give the same bytes.
void WriteSummarySheet(const System& s, const DosDate& today, EntryText& out) {
  const StationParameters& station = s.station;
  const Score& score = s.score;
  out.Line();
  out.Line("    ***** V  A  R  N  O  S    T  E  S  T  " + Number(today.year) + " *****");
  out.Line();
  out.Line();
  out.Line("       C  A  L  L          -      " + station.own_call.str());
  out.Line("       VARNO               -      " + station.own_county_letter.str() + "/" +
           station.own_county_abbrev.str());
  out.Line("       OPERATOR            -      " + station.operator_name.str());
  out.Line("       HOME ADRESS         -      " + station.home_address.str());
  out.Line("       PORTABLE ADRESS     -      " + station.portable_address.str());
  out.Line("       C L A S S           -      " + station.station_class.str());
  out.Line();
  out.Line("       RIG DESCRIPTION :");
  out.Line("       TX/RX  -     " + s.output.rig_tx_rx.str());
  out.Line("       A N T  -     " + s.output.rig_antenna.str());
  out.Line("       SOFT   - Varno ver " + std::string(kVarnoVersion));
  out.Line();
  out.Line("       PART     QSOs      POINTs   MULT");
  out.Line("      ---------------------------------");
  // Parts count from 1, as do the score arrays read here. The fixed widths 3, 4 and 3 are repeated
  // in the SUM line below, which keeps the totals under their columns.
  for (int p = 1; p <= kParts; ++p)
    out.Line("         " + Number(p) + ".      " + Number(score.part_qsos[p], 3) + "     " +
             Number(score.part_points[p], 4) + "     " + Number(PartMultipliers(score, p), 3));
  out.Line("      ---------------------------------");
  out.Line("       SUM       " + Number(TotalQsos(s), 3) + "     " + Number(TotalPoints(s), 4) + "     " +
           Number(TotalMultipliers(s), 3));
  out.Line(kScoreRule);
  out.Line("       CLAIMED SCORE           " + Number(ContestScore(s), 6));
  out.Line(kScoreRule);
  out.Line();
  out.Line("       MULTIPLIERs CHECK LIST");
  out.Line("      ------------------------");
  for (int p = 1; p <= kParts; ++p) {
    out.Line();
    for (uint8_t b = 1; b <= kBands; ++b) {
      std::string line = "      (" + Number(p) + ") " + std::string(BandName(b)) + "    ";
      // The worked counties are stored from index 1 up to this count. A band with none still gets
      // its line, ending in <0>; two counties give both names, a blank after each, then <2>.
      const uint8_t count = score.worked_count[p][b];
      for (int j = 1; j <= count; ++j) line += score.worked_counties[p][b][j].str() + " ";
      out.Line(line + "<" + Number(count) + ">" + "      ");
    }
  }
  out.Line();
  out.Line("     This is to certify that in the contest I have operated");
  out.Line("     my station in accordance to the license resolution, contest");
  out.Line("     rules and ham-spirit principle`s.");
  // The power is printed as the operator typed it, with no check that it is a number.
  out.Line("     Maximum power during the contest - " + s.output.max_power.str() + " W.");
  out.Line();
  out.Line();
  out.Line();
  out.Line("      DATE  " + Number(today.day) + "-" + Number(today.month) + "-" + Number(today.year) +
           "                   SIGNATURE................");
}

// One QSO as a line of the log pages. A wiped QSO keeps its line and its other fields, and only
// the number gives way to dashes, so the lines per page count wiped QSOs too.
std::string LogLine(const QsoRecord& qso) {
  const std::string_view date = qso.date.view();
  std::string line = IsWiped(qso) ? "    ---" : "   " + qso.nr.str();
  line += "   ";
  // Cuts the date text into pairs: 150324 becomes 15-03-24. CharactersAt gives nothing beyond the
  // end of the text, so a short date leaves a pair empty instead of failing.
  line += CharactersAt(date, 1, 2);
  line += "-";
  line += CharactersAt(date, 3, 2);
  line += "-";
  line += CharactersAt(date, 5, 2);
  line += "   " + qso.time.str();
  // Pads the call to 14 columns: a call of 6 characters gets 8 blanks. The call must not be longer
  // than 14, or the count goes below zero, turns into a huge size and std::string throws.
  line += "   " + qso.call.str() + std::string(14 - qso.call.size(), ' ');
  line += " " + std::string(BandName(qso.band)) + " ";
  line += qso.rst_sent.str() + " " + qso.msg_sent.str();
  line += "   " + qso.rst_rcvd.str() + " " + qso.msg_rcvd.str();
  line += "  " + Number(qso.points);
  // Two columns either way: two blanks without a multiplier, or a one-letter multiplier and a
  // blank, so the part number behind it stays in place.
  line += "  " + (qso.mult.empty() ? std::string("  ") : qso.mult.str() + " ");
  line += "  (" + Number(qso.part) + ")";
  return line;
}

}  // namespace

std::string ContestEntryFileName(const System& s) { return s.log.log_name + ".FIL"; }

std::string WriteContestEntry(const System& s, const DosDate& today) {
  EntryText out;
  WriteSummarySheet(s, today, out);
  // The summary sheet counts as page 1, so the log starts on page 2.
  int page = 2;
  out.NewPage(page);
  const unsigned per_page = s.output.lines_per_page;
  // next_qso is the number the next QSO will get, so the last one logged is one below it. The cap
  // keeps the loop within the log's capacity. With next_qso at 1 the loop does not run, and the
  // page holds just its header and closing rule.
  const uint16_t last = std::min<uint16_t>(static_cast<uint16_t>(s.log.next_qso - 1), s.log.log_capacity);
  for (uint16_t n = 1; n <= last; ++n) {
    out.Line(LogLine(s.log.committed.at(n)));
    // Zero means the dialog has not set a page length: the log then runs on as one page, and the
    // test also keeps the modulo from dividing by zero. With 60 lines per page, QSO 60 closes page
    // 2 and opens page 3. The break follows the line at once, so a log of exactly 60 ends with a
    // page 3 that has only its header.
    if (per_page != 0 && n % per_page == 0) {
      out.Line(" " + kPageRule);
      out.NewPage(++page);
    }
  }
  out.Line(" " + kPageRule);
  out.Line("   Rezezodezida ver " + std::string(kVarnoVersion));
  // bytes() returns a reference, so without the move the whole text would be copied.
  return std::move(out.bytes());
}

void PrintContestLog(System& s) {
  Console& console = s.console;
  OutputState& output = s.output;
  s.popups.OpenPopup(15, 7, 65, 23, " REVUZIVUDU LOG PRINTING ", 0x0A, 0x0B);
  console.ClearWindow();
  console.TextColor(15);
  console.GoTo(5, 4);
  console.Write("RIG DESCRIPTION");
  console.GoTo(5, 5);
  console.Write("TX/RX     :");
  console.GoTo(5, 6);
  console.Write("A N T     :");
  console.GoTo(5, 7);
  console.Write("POWER (W) :");
  console.TextColor(1);
  console.GoTo(1, 9);
  console.WriteLine("   This is to certify that in the contest");
  console.WriteLine("   I have operated my station in accordance ");
  console.WriteLine("   to the license resolution, contest rules");
  console.WriteLine("   and ham-spirit principle`s.");
  // All labels and the declaration are drawn before the first answer is read, so the operator sees
  // them while typing; the cursor then returns to each field. The limits 35, 35 and 6 match the
  // sizes of the strings in OutputState.
  console.GoTo(19, 5);
  output.rig_tx_rx = console.ReadLine(35);
  console.GoTo(19, 6);
  output.rig_antenna = console.ReadLine(35);
  console.GoTo(19, 7);
  output.max_power = console.ReadLine(6);
  output.power_asked = true;
  console.TextColor(15);
  console.GoTo(5, 13);
  console.Write("Lines  /  page     :       (range 30 - 70)");
  // The only way out is a number from 30 to 70. No number at all, or one such as 29 or 71, blanks
  // the three columns of the field and asks again.
  for (;;) {
    console.GoTo(23, 13);
    console.Write("   ");
    console.GoTo(23, 13);
    const std::optional<int64_t> lines = console.ReadNumber();
    if (lines && *lines >= 30 && *lines <= 70) {
      // The range test above makes the cast to uint8_t lossless and keeps the value from being
      // zero.
      output.lines_per_page = static_cast<uint8_t>(*lines);
      break;
    }
  }
  // The popup closes before the file is written, because WriteOutputFile draws on the screen
  // itself when the file is refused.
  s.popups.ClosePopup();
  WriteOutputFile(s, ContestEntryFileName(s), WriteContestEntry(s, s.pc.GetDate()));
}

}  // namespace varno
