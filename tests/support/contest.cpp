// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/contest.h"

#include <array>
#include <cstring>
#include <set>
#include <sstream>

#include "scoring/county_table.h"

namespace varno::testing {

const std::string kContestParameterFile =
    "LA9XX/B\r\nB\r\n\x9DST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n748\r\n"
    "CQ TEST  LA9XX/B LA9XX/B\r\n\r\nTU  LA9XX/B\r\nLA9XX/B\r\n\r\nQRZ ? LA9XX/B\r\nRST?\r\n?\r\n"
    "SRI QSO B4 \r\n%1 %4 %2 %3\r\n32\r\n0\r\n0\r\nFALSE\r\n";

void StartContest(Harness& h, const std::string& log, const RunSettings& settings) {
  h.PutFile("TEST.PAR", kContestParameterFile);
  if (!log.empty()) h.PutFile("TEST.LOG", log);
  ResumeContest(h, settings);
}

void ResumeContest(Harness& h, const RunSettings& settings) {
  h.machine().SetUtc(2026, 12, 22, 17, 5, 30);
  h.Start([settings](Pc& pc, const std::vector<std::string>& args,
                     std::string& report) { return RunProgramWith(pc, args, settings, report); },
          {"test"});
  h.Press("<esc>");  // the help shown at every start
  h.Press("<enter><enter>");
}

void LogQso(Harness& h, std::string_view call, std::string_view msg) {
  h.Type(call);
  h.Press("<enter><enter><enter>");
  h.Type(msg);
  h.Press("<enter>");
}

QsoRecord RecordOf(const std::string& log, int k) {
  QsoRecord qso;
  std::memcpy(&qso, log.data() + static_cast<size_t>(k) * kQsoRecordSize, kQsoRecordSize);
  return qso;
}

std::string ScoreRows(const Harness& h) {
  std::string rows;
  for (int row : {7, 8, 9, 10, 12, 14}) rows += h.Text(63, row, 17) + "\n";
  return rows;
}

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
    if (qso.part < 1 || qso.part > 4) {
      faults += "QSO " + std::to_string(k + 1) + " in part " + std::to_string(qso.part) + "\n";
      continue;
    }
    qsos[qso.part] += 1;
    points[qso.part] += qso.points;
    if (qso.mult.empty()) continue;
    mults[qso.part] += 1;
    const std::string mark = qso.mult.str();
    const std::string key = std::to_string(qso.part) + std::to_string(qso.band) + mark;
    if (!marks.insert(key).second || mark == "B" || qso.points == 0 ||
        CountyOfCall(counties, qso.call.view()) != mark)
      faults += "QSO " + std::to_string(k + 1) + " " + qso.call.str() + " mark " + mark + "\n";
  }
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
  return kHz[band];
}

}  // namespace varno::testing
