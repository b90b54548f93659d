// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/system_rig.h"

#include "logbook/qso_record.h"

namespace varno::testing {

// The QSO's own msg_sent is not set here: it stands from the previous call, or for slot 1 from
// PrepareSystem.
void AddLoggedQso(System& s, std::string_view call, uint8_t part, uint8_t band, uint8_t points,
                  std::string_view mult, std::string_view msg_rcvd) {
  QsoRecord& qso = s.log[s.log.next_qso];
  qso.call = call;
  qso.part = part;
  qso.band = band;
  qso.points = points;
  qso.mult = mult;
  qso.msg_rcvd = msg_rcvd;
  qso.rst_sent = "599";
  qso.rst_rcvd = "599";
  qso.date = "221226";
  qso.time = "1200";
  // Copied once every field is filled and before next_qso moves on, so both copies match under the
  // same index.
  s.log.committed.at(s.log.next_qso) = qso;
  ++s.log.next_qso;
  s.log.current_qso = s.log.next_qso;
  // The exchange just received becomes the one the next QSO sends: after "OSL" comes in, the
  // following slot starts with msg_sent "OSL". That slot must exist too.
  s.log[s.log.next_qso].msg_sent = msg_rcvd;
}

void TakeAsCommitted(System& s) {
  // The end is exclusive: with next_qso at 4, elements 0 to 3 are copied and the QSO in progress
  // is left out.
  std::copy(s.log.slots.begin(), s.log.slots.begin() + s.log.next_qso, s.log.committed.begin());
}

SystemRig::SystemRig() : system(std::make_unique<System>(harness.pc(), std::vector<std::string>{})) {
  PrepareSystem(*system);
}

void RunOnSystem(Harness& harness, std::function<void(System&)> body, std::function<void(System&)> setup) {
  harness.Start([body = std::move(body), setup = std::move(setup)](
                    Pc& pc, const std::vector<std::string>& args, std::string& report) {
    System s(pc, args);
    PrepareSystem(s);
    try {
      if (setup) setup(s);
      body(s);
      s.console.ReadKey();
    } catch (const ProgramHalt& halt) {
      report = halt.report;
      return halt.code;
    }
    return 0;
  });
}

}  // namespace varno::testing
