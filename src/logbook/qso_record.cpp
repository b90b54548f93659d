// PLACEHOLDER (partly): the log file operations abort until written.
#include "logbook/qso_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "system.h"

#define NOT_YET() std::abort()

namespace varno {

QsoRecord EmptyQsoRecord() {
  QsoRecord qso;
  std::memset(&qso, 0, sizeof qso);
  qso.band = 1;
  return qso;
}

bool IsWiped(const QsoRecord& qso) { return qso.nr.view() == kWipedNr; }

std::string NrText(uint16_t n) { return Console::NumberText(n, 4); }

std::string_view BandName(uint8_t band) { return band == 2 ? "40" : "80"; }

uint16_t ComputeLogCapacity(uint32_t free_bytes) {
  return static_cast<uint16_t>(std::min<uint32_t>(free_bytes / 90, 1000));
}

void AllocateQsoSlots(System& s) {
  s.log.slots.assign(static_cast<size_t>(s.log.LastSlot()) + 1, EmptyQsoRecord());
  for (uint16_t i = 1; i <= s.log.LastSlot(); ++i) ClearQsoSlot(s, i);
}

void ClearQsoSlot(System& s, uint16_t n) {
  s.log[n] = EmptyQsoRecord();
  s.log[n].nr = NrText(n);
}
void LoadLog(System&) { NOT_YET(); }
void WriteQsoRecord(System&, uint16_t) { NOT_YET(); }
void WriteWholeLog(System&) { NOT_YET(); }
std::string DateText(Pc&) { NOT_YET(); }
std::string TimeText(Pc&) { NOT_YET(); }
std::string TimeTextOfTicks(uint32_t) { NOT_YET(); }

}  // namespace varno
