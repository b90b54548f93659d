// PLACEHOLDER: replaced by its owner; aborts until then.
#include "keyer/keyer_state.h"

#include <cstdlib>

#include "system.h"

#define NOT_YET() std::abort()

namespace varno {

void ReadPortTables(System&) { NOT_YET(); }
void AppendToSendBuffer(System&, std::string_view) { NOT_YET(); }

}  // namespace varno
