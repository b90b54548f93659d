// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/contest.h"

#include <array>
#include <cstring>
#include <set>
#include <sstream>

#include "scoring/county_table.h"
#include "scoring/dupe_check.h"

namespace varno::testing {

// The order of the calls is the file's format, since the reader goes by position: 7 station lines,
// the port, 10 messages and 4 settings make the 22. An empty message still takes its line, or what
// follows would move up by one.
std::string Parameters::Text() const {
  std::string data;
  const auto line = [&data](std::string_view text) {
    data.append(text);
    data.append("\r\n");
  };
  for (const std::string& text : {own_call, own_county_letter, own_county_abbrev, operator_name, home_address,
                                  portable_address, station_class})
    line(text);
  line(std::to_string(keying_port));
  for (const std::string& text : cw_messages) line(text);
  line(std::to_string(cw_speed));
  line(std::to_string(active_ticks));
  line(std::to_string(cw_accel));
  line(check_calls ? "TRUE" : "FALSE");
  return data;
}

HostPorts OneComAsCom4() {
  HostPorts ports;
  // The index counts from 0, and the three entries before it stay empty so that the port keeps its
  // number as the fourth.
  ports.com[3] = "/dev/ttyUSB0";
  return ports;
}

namespace {

// "varno TEST" on the files of h's folder, to the empty call field.
void Open(Harness& h, const RunSettings& settings) {
  h.machine().SetUtc(2026, 12, 22, 17, 5, 30);
  // The program gets its own copy of the settings, but backup_files in it is still a pointer: the
  // disk it names must outlive the run.
  h.Start([settings](Pc& pc, const std::vector<std::string>& args,
                     std::string& report) { return RunProgramWith(pc, args, settings, report); },
          {"test"});
  h.Press("<esc>");  // the help shown at every start
  // A failed ASSERT returns from Open alone; the test that called it goes on.
  ASSERT_TRUE(h.TextIs(46, 10, "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD TIME OK? "));
  h.Press("<enter><enter>");
}

}  // namespace

// The files go in before Resume because the program reads them as it starts. An empty log leaves a
// TEST.LOG already in the folder as it is.
void Contest::Start(const std::string& log) {
  h.PutFile("TEST.PAR", parameters.Text());
  if (!log.empty()) h.PutFile("TEST.LOG", log);
  Resume();
}

void Contest::Resume() { Open(h, settings); }

void Contest::Log(std::string_view call, std::string_view msg) { LogQso(h, call, msg); }

void Contest::Quit() {
  h.Press("<a-x>y");
  ASSERT_EQ(h.ExitCode(), 0) << h.Report();
}

void LogQso(Harness& h, std::string_view call, std::string_view msg) {
  h.Type(call);
  h.Press("<enter><enter><enter>");
  h.Type(msg);
  h.Press("<enter>");
}

// Built at run time before main, so another source file's namespace-scope initializer must not
// rely on it.
const std::string kContestParameterFile = Parameters().Text();

QsoRecord RecordOf(const std::string& log, int k) {
  QsoRecord qso;
  // The bytes are copied because the string need not be aligned for a record; k must name a whole
  // record within log.
  std::memcpy(&qso, log.data() + static_cast<size_t>(k) * kQsoRecordSize, kQsoRecordSize);
  return qso;
}

std::string ScoreRows(const Harness& h) {
  std::string rows;
  // Parts 1 to 4, SUM and TOT.SCORE, in the panel's own rows.
  for (int row : {6, 7, 8, 9, 11, 13}) rows += h.Text(screen_map::kScorePanel, 2, row, 17) + "\n";
  return rows;
}

namespace {

// Index 0 of the arrays is unused. The total multiplies the sums, not part by part: 10 points with
// 2 multipliers and 6 with 1 give 16 * 3 = 48, not 26.
std::string ScoreRowsOf(const std::array<int, 5>& qsos, const std::array<int, 5>& points,
                        const std::array<int, 5>& mults) {
  std::ostringstream rows;
  int all_qsos = 0, all_points = 0, all_mults = 0;
  for (int p = 1; p <= 4; ++p) {
    rows << p << ' ' << qsos[p] << ' ' << points[p] << ' ' << mults[p] << '\n';
    all_qsos += qsos[p];
    all_points += points[p];
    all_mults += mults[p];
  }
  rows << "SUM " << all_qsos << ' ' << all_points << ' ' << all_mults << '\n'
       << "TOT.SCORE " << all_points * all_mults << '\n';
  return rows.str();
}

}  // namespace

std::string ScoreFromRecords(const std::string& log, std::string& faults) {
  CountyTable counties;
  FillBuiltInCounties(counties);
  std::array<int, 5> qsos{}, points{}, mults{};
  std::set<std::string> marks;
  for (size_t k = 0; k < log.size() / kQsoRecordSize; ++k) {
    const QsoRecord qso = RecordOf(log, static_cast<int>(k));
    if (qso.nr.view() == "\xFE\xFE\xFE\xFE") {
      if (qso.points != 0 || !qso.mult.empty())
        faults += "wiped QSO " + std::to_string(k + 1) + " scores " + std::to_string(qso.points) + "\n";
      continue;
    }
    // Checked before the part is used as an index into the five-element arrays.
    if (qso.part < 1 || qso.part > 4) {
      faults += "QSO " + std::to_string(k + 1) + " in part " + std::to_string(qso.part) + "\n";
      continue;
    }
    qsos[qso.part] += 1;
    points[qso.part] += qso.points;
    if (qso.mult.empty()) continue;
    // Counted even if the mark proves faulty below, so the rows show what the records claim and
    // faults tells what is wrong with it.
    mults[qso.part] += 1;
    const std::string mark = qso.mult.str();
    // Part 1, band 2 and mark C make "12C". The "B" refused below is the own county of the default
    // Parameters.
    const std::string key = std::to_string(qso.part) + std::to_string(qso.band) + mark;
    if (!marks.insert(key).second || mark == "B" || qso.points == 0 ||
        CountyOfCall(counties, qso.call.view()) != mark)
      faults += "QSO " + std::to_string(k + 1) + " " + qso.call.str() + " mark " + mark + "\n";
  }
  return ScoreRowsOf(qsos, points, mults);
}

std::string ScoreFromCabrillo(const std::string& cabrillo, int (*part_of_minute)(int),
                              std::string_view own_county, std::string& faults) {
  CountyTable counties;
  FillBuiltInCounties(counties);
  std::array<int, 5> qsos{}, points{}, mults{};
  std::set<std::string> worked, counted;
  std::istringstream in(cabrillo);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag, hz, mode, date, time, own_call, rst_sent, sent, call;
    if (!(words >> tag) || (tag != "QSO:" && tag != "X-QSO:")) continue;
    words >> hz >> mode >> date >> time >> own_call >> rst_sent >> sent >> call;
    // "1705" gives 17 * 60 + 5 = 1025. The date is read only to reach the later words.
    const int minute = std::stoi(time.substr(0, 2)) * 60 + std::stoi(time.substr(2, 2));
    const int part = part_of_minute(minute);
    if (part < 1 || part > 4) {
      faults += "QSO at " + time + " outside the periods\n";
      continue;
    }
    // The frequency is in kilohertz here: 3520 is "80", and anything from 5000 up is "40".
    const std::string band = std::stol(hz) < 5000 ? "80" : "40";
    const std::string where = std::to_string(part) + "/" + band + "/";
    // The program's dupe check counts a wiped QSO's station as worked.
    const bool dupe = !worked.insert(where + DupeKey(call)).second;
    // Comes after the insert above, so a later QSO with a wiped station is a dupe: it counts as a
    // QSO but brings no points or multiplier.
    if (tag != "QSO:") continue;
    qsos[part] += 1;
    if (dupe) continue;
    points[part] += 2;
    const std::string county = CountyOfCall(counties, call);
    // The insert stands last so that only a county that may count is recorded; the own county
    // still earned its 2 points.
    if (county != kNoCounty && county != own_county && counted.insert(where + county).second)
      mults[part] += 1;
  }
  return ScoreRowsOf(qsos, points, mults);
}

// Blanks at both ends of a row go too, while an empty row stays as an empty line: "  1   12  24"
// becomes "1 12 24".
std::string Squeezed(const std::string& panel) {
  std::istringstream in(panel);
  std::string line, out;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    out += joined + "\n";
  }
  return out;
}

uint64_t FrequencyOnBand(uint8_t band) {
  constexpr uint64_t kHz[] = {14'025'000, 3'520'000, 7'020'000};
  // The band is the index, so it must be 0, 1 or 2.
  return kHz[band];
}

}  // namespace varno::testing
