// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/system_setup.h"

#include "keyer/keyer_state.h"
#include "logbook/qso_record.h"
#include "scoring/county_table.h"

namespace varno::testing {

void InstallTwoComsAndLpt1(Pc& pc) {
  HostPorts ports;
  ports.com = {"/dev/a", "/dev/b", "", ""};
  ports.lpt = {"/dev/p", "", ""};
  pc.InstallHostPorts(ports);
}

void PrepareSystem(System& s, uint16_t capacity) {
  FillBuiltInCounties(s.counties);
  // The capacity goes in before AllocateQsoSlots, which is handed nothing but the System, and the
  // slots must exist before slot 1 is written below.
  s.log.log_capacity = capacity;
  AllocateQsoSlots(s);
  s.log.log_name = "TEST";
  s.log.log_file_name = "TEST.LOG";
  s.log.parameter_file_name = "TEST.PAR";
  s.station.own_call = "LA9XX/B";
  s.station.own_county_letter = "B";
  s.station.own_county_abbrev = "\x9DST";
  // Slot 1 has no QSO before it to take a message from, so it gets the own county. The hex escape
  // ends at S, no hex digit.
  s.log[1].msg_sent = "\x9DST";
}

void PrepareKeyer(System& s) {
  SetKeyerDefaults(s);
  ReadPortTables(s);
}

}  // namespace varno::testing
