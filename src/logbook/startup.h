// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole run of the logger on a PC: start-up, the entry loop, the end.

#include <string>
#include <vector>

namespace varno {

class Pc;

// What the operator's environment chose for the run; main.cpp reads it,
// the system never does.
struct RunSettings {
  std::string contest;  // CONTEST: of the Cabrillo log; empty for VARNOS-TEST
  std::string periods;  // the four parts' times, HHMM-HHMM,...; empty: by hand only
  std::string rate;     // the rate on the key hints; empty or "0": off
};

// Runs the logger with the command-line words args (the first is the log
// name). Returns the exit code; a run-time error leaves its report line in
// report, to be printed once the terminal is back.
int RunProgram(Pc& pc, const std::vector<std::string>& args, std::string& report);
// The same with the settings of the run.
int RunProgramWith(Pc& pc, const std::vector<std::string>& args, const RunSettings& settings,
                   std::string& report);

}  // namespace varno
