// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A contest on the scripted PC for program tests: the parameter file of a
// station that has been set up, the whole program started on it, QSOs
// logged and the run quit, and the records and score panel read back.
//
//     testing::Contest c;
//     c.Start();
//     c.Log("LA2XYZ/A", "OSL");
//     EXPECT_TRUE(c.h.TextIs(kLogWindow, entry_column::kCall, 1, "LA2XYZ/A"));

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "contest/startup.h"
#include "logbook/qso_record.h"
#include "platform/pc.h"
#include "support/harness.h"

namespace varno::testing {

// The 22 lines of a parameter file as the setup leaves them: LA9XX in
// Østfold ("B"), keying the port at 748 (2ECh), speed 32, unless a test
// says otherwise.
struct Parameters {
  std::string own_call = "LA9XX/B", own_county_letter = "B", own_county_abbrev = "\x9DST";
  std::string operator_name = "OP", home_address = "HOME", portable_address = "PORTABLE";
  std::string station_class = "A";
  int keying_port = 748;
  // F1 to F10.
  std::array<std::string, 10> cw_messages = {"CQ TEST  LA9XX/B LA9XX/B",
                                             "",
                                             "TU  LA9XX/B",
                                             "LA9XX/B",
                                             "",
                                             "QRZ ? LA9XX/B",
                                             "RST?",
                                             "?",
                                             "SRI QSO B4 ",
                                             "%1 %4 %2 %3"};
  int cw_speed = 32, active_ticks = 0, cw_accel = 0;
  bool check_calls = false;

  Parameters& Speed(int speed) {
    cw_speed = speed;
    return *this;
  }
  Parameters& Port(int port) {
    keying_port = port;
    return *this;
  }
  // The message of Fn, n from 1.
  Parameters& Message(int n, std::string text) {
    cw_messages.at(static_cast<size_t>(n - 1)) = std::move(text);
    return *this;
  }
  // The file's bytes.
  std::string Text() const;
};

// The machine's one serial port as its fourth: COM4 at 2E8h, whose
// register 2ECh (748) is the keying port of Parameters.
HostPorts OneComAsCom4();

// Entry row r of the log window (from 1) as a screen row.
constexpr int EntryRow(int r) { return screen_map::kLogWindow.top - 1 + r; }

// "varno TEST" on the scripted PC.
class Contest {
 public:
  Contest() = default;
  // On the folder of another run (a second run on the same files), which
  // this one leaves in place.
  explicit Contest(const std::string& folder) : h(folder) {}

  // The machine's ports, before Start.
  void Ports(const HostPorts& ports) { h.pc().InstallHostPorts(ports); }
  // Puts parameters as TEST.PAR (and the log, when given) and starts as
  // Resume does.
  void Start(const std::string& log = {});
  // Starts "varno TEST" on the files the folder holds, on 22 December 2026
  // at 17:05:30 UTC, with the run's settings, closes the help with Escape,
  // checks that TIME OK? is asked and answers it with Enter Enter.
  void Resume();
  // Logs one QSO from the call field: call, Enter through both RSTs, the
  // message, Enter.
  void Log(std::string_view call, std::string_view msg);
  // Alt-X, Y: the run ends with exit code 0.
  void Quit();

  Parameters parameters;
  RunSettings settings;
  Harness h;
};

// Logs one QSO in h as Contest::Log does.
void LogQso(Harness& h, std::string_view call, std::string_view msg);

// The parameter file of a Contest's Start as it is unless told.
extern const std::string kContestParameterFile;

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

// The score as a contest's log checker reckons it from a Cabrillo file,
// in the form of ScoreFromRecords: each QSO line in the part whose period
// holds its time (part_of_minute: minute of the day to part 1-4, 0 outside
// every period, which is added to faults), on the band of its frequency;
// 2 points unless the same station (DupeKey) was logged before in that
// part and band (a wiped QSO's X-QSO line too, as the program counts it),
// and the county of its call a multiplier once a part and band, the own
// county never.
std::string ScoreFromCabrillo(const std::string& cabrillo, int (*part_of_minute)(int),
                              std::string_view own_county, std::string& faults);

// Panel rows with the blanks between the numbers squeezed to one.
std::string Squeezed(const std::string& panel);

// A radio frequency in hertz on band 1 (80 m) or 2 (40 m), and for 0 one
// on 20 m, on neither: where a test tunes the radio to move the band.
uint64_t FrequencyOnBand(uint8_t band);

}  // namespace varno::testing
