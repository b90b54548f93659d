// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole system on one PC: every subsystem's state, composed once per
// run (and once per test).

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "keyer/keyer_desk.h"
#include "keyer/keyer_engine.h"
#include "keyer/keyer_shared.h"
#include "logbook/backup.h"
#include "logbook/call_history.h"
#include "logbook/contest_clock.h"
#include "logbook/entry_state.h"
#include "logbook/qso_frequency.h"
#include "logbook/qso_record.h"
#include "logbook/side_writer.h"
#include "output/output_state.h"
#include "platform/dos_files.h"
#include "platform/pc.h"
#include "scoring/county_table.h"
#include "scoring/score_state.h"
#include "screen/console.h"
#include "screen/popup.h"
#include "setup/station_parameters.h"

namespace varno {

class PracticeRun;

struct System {
  System(Pc& pc_in, std::vector<std::string> args)
      : pc(pc_in), console(pc_in, std::move(args)), files(pc_in.files()), popups(console) {}
  System(const System&) = delete;
  System& operator=(const System&) = delete;
  // Implicit, so that every caller hands the keyer its System as before
  // and the keyer sees only its desk.
  operator KeyerDesk&() { return keyer_desk; }

  Pc& pc;
  Console console;
  DosFiles files;  // the log's, the parameter file's and every other of the folder
  Popups popups;
  QsoLog log;
  QsoFrequencies frequencies;  // the radio's, with each QSO
  EntryState entry;
  CountyTable counties;
  Score score;
  StationParameters station;
  KeyerState keyer;
  KeyerDesk keyer_desk{pc, console, popups, log, keyer};  // what the keyer's operations reach
  OutputState output;                                     // the printing dialog's answers, kept for the run
  // The second copy of the log, when the operator names a folder for it.
  BackupState backup;
  // The backup's and the frequency file's writes, after the log's own.
  SideWriter side_writer{pc};
  ContestClock contest_clock;
  std::string keying_port_name;     // "COM4", "LPT1" or empty
  std::minstd_rand random{0x5A17};  // the screen saver's wandering
  // The call history, when one is named.
  std::shared_ptr<const HistoryShelf> history;
  // The practice contest, when one runs (no keying port is then taken),
  // and the first QSO of its run.
  PracticeRun* practice = nullptr;
  uint16_t practice_first_qso = 1;
  // Last, so that it goes first on every way out: the keyer's handlers are
  // taken down and its lines dropped before anything they point into.
  KeyerOwner keyer_owner{pc, keyer};
};

}  // namespace varno
