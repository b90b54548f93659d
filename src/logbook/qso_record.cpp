// PLACEHOLDER: replaced by its owner; aborts until then.
#include "logbook/qso_record.h"

#include <cstdlib>

#include "system.h"

#define NOT_YET() std::abort()

namespace varno {

QsoRecord EmptyQsoRecord() { NOT_YET(); }
bool IsWiped(const QsoRecord&) { NOT_YET(); }
std::string NrText(uint16_t) { NOT_YET(); }
std::string_view BandName(uint8_t) { NOT_YET(); }
uint16_t ComputeLogCapacity(uint32_t) { NOT_YET(); }
void AllocateQsoSlots(System&) { NOT_YET(); }
void ClearQsoSlot(System&, uint16_t) { NOT_YET(); }
void LoadLog(System&) { NOT_YET(); }
void WriteQsoRecord(System&, uint16_t) { NOT_YET(); }
void WriteWholeLog(System&) { NOT_YET(); }
std::string DateText(Pc&) { NOT_YET(); }
std::string TimeText(Pc&) { NOT_YET(); }
std::string TimeTextOfTicks(uint32_t) { NOT_YET(); }

}  // namespace varno
