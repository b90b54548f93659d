// PLACEHOLDER: replaced by its owner; aborts until then.
#include "setup/station_setup.h"

#include <cstdlib>

#include "system.h"

#define NOT_YET() std::abort()

namespace varno {

void StationSetup(System&) { NOT_YET(); }

}  // namespace varno
