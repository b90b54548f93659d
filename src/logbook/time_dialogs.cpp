// PLACEHOLDER: replaced by its owner; aborts until then.
#include "logbook/time_dialogs.h"

#include <cstdlib>

#include "system.h"

#define NOT_YET() std::abort()

namespace varno {

void ConfirmTime(System&) { NOT_YET(); }
void EditQsoTime(System&) { NOT_YET(); }

}  // namespace varno
