// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole system on one PC: every subsystem's state, composed once per
// run (and once per test).

#include <random>
#include <string>
#include <vector>

#include "keyer/keyer_engine.h"
#include "keyer/keyer_state.h"
#include "logbook/contest_clock.h"
#include "logbook/entry_loop.h"
#include "logbook/qso_record.h"
#include "output/output_state.h"
#include "platform/pc.h"
#include "scoring/county_table.h"
#include "scoring/score.h"
#include "screen/console.h"
#include "screen/popup.h"
#include "setup/station_parameters.h"

namespace varno {

struct System {
  System(Pc& pc_in, std::vector<std::string> args)
      : pc(pc_in), console(pc_in, std::move(args)), popups(console) {}
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  Pc& pc;
  Console console;
  Popups popups;
  QsoLog log;
  EntryState entry;
  CountyTable counties;
  Score score;
  StationParameters station;
  KeyerState keyer;
  OutputState output;  // the printing dialog's answers, kept for the run
  ContestClock contest_clock;
  std::string keying_port_name;     // "COM4", "LPT1" or empty
  std::minstd_rand random{0x5A17};  // the screen saver's wandering
  // Last, so that it goes first on every way out: the keyer's handlers are
  // taken down and its lines dropped before anything they point into.
  KeyerOwner keyer_owner{pc, keyer};
};

}  // namespace varno
