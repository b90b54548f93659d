// PLACEHOLDER: replaced by its owner; aborts until then.
#include "logbook/quit.h"

#include <cstdlib>

#include "system.h"

#define NOT_YET() std::abort()

namespace varno {

void ConfirmQuit(System&) { NOT_YET(); }
void Shutdown(System&) { NOT_YET(); }

}  // namespace varno
