// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/fuzz_rig.h"

#include "keyer/keyer_state.h"
#include "logbook/qso_record.h"
#include "scoring/county_table.h"

namespace varno::fuzzing {

FuzzRig::FuzzRig(uint16_t capacity) {
  // A machine with two serial ports and a parallel one, so a stored
  // keying port can be found and bound.
  HostPorts ports;
  ports.com = {"/dev/a", "/dev/b", "", ""};
  ports.lpt = {"/dev/p", "", ""};
  machine.pc().InstallHostPorts(ports);
  SetKeyerDefaults(s);
  ReadPortTables(s);
  FillBuiltInCounties(s.counties);
  s.log.log_capacity = capacity;
  AllocateQsoSlots(s);
  s.log.log_name = "TEST";
  s.log.log_file_name = "TEST.LOG";
  s.log.parameter_file_name = "TEST.PAR";
  s.station.own_call = "LA9XX/B";
  s.station.own_county_letter = "B";
  s.station.own_county_abbrev = "\x9DST";
}

}  // namespace varno::fuzzing
