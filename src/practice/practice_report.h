// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The practice contest's report: each QSO of the run judged against what
// the stations really sent and took as complete, the score both ways, the
// rate and the characters most often missed.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "practice/population.h"
#include "practice/simulator.h"

namespace varno {

// A QSO of the run as the log holds it.
struct LoggedQso {
  int nr = 0;
  std::string call;
  std::string county;  // msg_rcvd
  uint8_t part = 1;
  uint8_t band = 1;
  uint8_t points = 0;
  std::string mult;
  int minute = 0;  // minutes into the practice when it was logged
};

enum class Verdict { kOk, kBustedCall, kBustedCounty, kNil, kDupe };
const char* VerdictWord(Verdict v);

struct PracticeReport {
  std::vector<Verdict> verdicts;      // one per logged QSO, in order
  std::vector<std::string> unlogged;  // stations that called and were never logged
  int raw_points = 0, raw_mults = 0;
  int verified_points = 0, verified_mults = 0;
  long RawScore() const { return static_cast<long>(raw_points) * raw_mults; }
  long VerifiedScore() const { return static_cast<long>(verified_points) * verified_mults; }
  std::vector<int> rate;  // QSOs in each 10 minutes
  std::string missed;     // the characters most often missed, most first: "Ø3 S2"
  int Count(Verdict v) const;
};

// own_county_letter: the operator's county, which is never a multiplier.
PracticeReport JudgeQsos(const std::vector<LoggedQso>& qsos, const std::vector<Station>& stations,
                         const std::vector<TruthQso>& completed, const std::vector<int>& called,
                         const CountyTable& counties, const std::string& own_county_letter, int minutes);

// The report as NAME.SIM gets it: a line per QSO, then the summary lines.
// sent_by: the operator's transmissions by the key that queued them.
std::string ReportText(const PracticeReport& report, const std::vector<LoggedQso>& qsos, double seconds,
                       const std::map<TapSource, int>& sent_by = {});

}  // namespace varno
