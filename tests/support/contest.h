#pragma once
// A contest on the scripted PC for program tests: the parameter file of a
// station that has been set up, the whole program started on it, and the
// records and score panel read back.

#include <string>
#include <string_view>

#include "logbook/qso_record.h"
#include "logbook/startup.h"
#include "support/harness.h"

namespace varno::testing {

// A parameter file as the setup leaves it for LA9XX in Østfold ("B").
extern const std::string kContestParameterFile;

// Starts "varno TEST" in h with that parameter file (and the log, when
// given), on 22 December 2026 at 17:05:30 UTC, with the run's settings,
// closes the help with Escape and answers TIME OK? with Enter Enter.
void StartContest(Harness& h, const std::string& log = {}, const RunSettings& settings = {});

// Logs one QSO from the call field: call, Enter through both RSTs, the
// message, Enter.
void LogQso(Harness& h, std::string_view call, std::string_view msg);

// Record k (from 0) of a log file's bytes.
QsoRecord RecordOf(const std::string& log, int k);

// The rows of the score panel that hold the score: QSOs, points and
// multipliers per part, their sums and the contest score.
std::string ScoreRows(const Harness& h);

}  // namespace varno::testing
