#include "support/contest.h"

#include <cstring>

namespace varno::testing {

const std::string kContestParameterFile =
    "LA9XX/B\r\nB\r\n\x9DST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n748\r\n"
    "CQ TEST  LA9XX/B LA9XX/B\r\n\r\nTU  LA9XX/B\r\nLA9XX/B\r\n\r\nQRZ ? LA9XX/B\r\nRST?\r\n?\r\n"
    "SRI QSO B4 \r\n%1 %4 %2 %3\r\n32\r\n0\r\n0\r\nFALSE\r\n";

void StartContest(Harness& h, const std::string& log, const RunSettings& settings) {
  h.PutFile("TEST.PAR", kContestParameterFile);
  if (!log.empty()) h.PutFile("TEST.LOG", log);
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

}  // namespace varno::testing
