// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A contest on the scripted PC for program tests: the parameter file of a
// station that has been set up, the whole program started on it, and the
// records and score panel read back.

#include <cstdint>
#include <string>
#include <string_view>

#include "contest/startup.h"
#include "logbook/qso_record.h"
#include "support/harness.h"

namespace varno::testing {

// A parameter file as the setup leaves it for LA9XX in Østfold ("B").
extern const std::string kContestParameterFile;

// Starts "varno TEST" in h with that parameter file (and the log, when
// given), as ResumeContest does.
void StartContest(Harness& h, const std::string& log = {}, const RunSettings& settings = {});

// Starts "varno TEST" in h on the files its folder holds, on 22 December
// 2026 at 17:05:30 UTC, with the run's settings, closes the help with
// Escape and answers TIME OK? with Enter Enter.
void ResumeContest(Harness& h, const RunSettings& settings = {});

// Logs one QSO from the call field: call, Enter through both RSTs, the
// message, Enter.
void LogQso(Harness& h, std::string_view call, std::string_view msg);

// Record k (from 0) of a log file's bytes.
QsoRecord RecordOf(const std::string& log, int k);

// The rows of the score panel that hold the score: QSOs, points and
// multipliers per part, their sums and the contest score.
std::string ScoreRows(const Harness& h);

// The score as the records of a log file give it, in the form of
// Squeezed(ScoreRows): "part QSOs points multipliers" per part, then "SUM
// ..." and "TOT.SCORE ...". What a log must never hold is added to faults,
// a line each: a mark that is not its call's county, twice in one part and
// band, on a QSO without points, or the own county; a wiped QSO that
// scores.
std::string ScoreFromRecords(const std::string& log, std::string& faults);

// Panel rows with the blanks between the numbers squeezed to one.
std::string Squeezed(const std::string& panel);

// A radio frequency in hertz on band 1 (80 m) or 2 (40 m), and for 0 one
// on 20 m, on neither: where a test tunes the radio to move the band.
uint64_t FrequencyOnBand(uint8_t band);

}  // namespace varno::testing
