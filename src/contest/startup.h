// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole run of the logger on a PC: start-up, the entry loop, the end.

#include <memory>
#include <string>
#include <vector>

namespace varno {

class FileSystem;
class Pc;
class HistoryShelf;
class PracticeRun;

// What the operator's environment chose for the run; main.cpp reads it,
// the system never does.
struct RunSettings {
  std::string contest;  // CONTEST: of the Cabrillo log; empty for VARNOS-TEST
  // BACKUP: the folder that gets a second copy of the log, and its disk;
  // no backup without one.
  std::string backup_folder;
  FileSystem* backup_files = nullptr;
  // The call history, filled by its loading thread; none without one.
  std::shared_ptr<const HistoryShelf> history;
  bool frequencies = false;  // the radio is heard: its frequency is kept with each QSO
  std::string periods;       // the four parts' times, HHMM-HHMM,...; empty: by hand only
  std::string rate;          // the rate on the key hints; empty or "0": off
  // PTT (VARNO_PTT=LEAD,TAIL) on a serial port keyed by DTR: RTS up
  // ptt_lead_ms before the first key-down, down ptt_tail_ms after the
  // last key-up (0 .. 1000 each).
  bool ptt = false;
  uint16_t ptt_lead_ms = 0;
  uint16_t ptt_tail_ms = 0;
  // A practice contest instead of a contest: simulated stations, no
  // keying port; none when null.
  PracticeRun* practice = nullptr;
};

// Runs the logger with the command-line words args (the first is the log
// name). Returns the exit code; a run-time error leaves its report line in
// report, to be printed once the terminal is back.
int RunProgram(Pc& pc, const std::vector<std::string>& args, std::string& report);
// The same with the settings of the run.
int RunProgramWith(Pc& pc, const std::vector<std::string>& args, const RunSettings& settings,
                   std::string& report);

}  // namespace varno
