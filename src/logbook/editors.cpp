// PLACEHOLDER: replaced by its owner; aborts until then.
#include "logbook/editors.h"

#include <cstdlib>

#include "system.h"

#define NOT_YET() std::abort()

namespace varno {

void EditCall(System&, int, uint8_t&, int, CountedString<14>&) { NOT_YET(); }
void EditExchange(System&, int, uint8_t&, int, CountedString<3>&) { NOT_YET(); }
uint8_t EditLine(System&, int, int, int, std::string&) { NOT_YET(); }
void SetBand(System&, uint8_t) { NOT_YET(); }
void SetPart(System&, uint8_t) { NOT_YET(); }
void ShowEditCursor(System&) { NOT_YET(); }
void RunScreenSaver(System&) { NOT_YET(); }

}  // namespace varno
