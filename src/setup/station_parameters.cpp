// PLACEHOLDER: replaced by its owner; aborts until then.
#include "setup/station_parameters.h"

#include <cstdlib>

#include "system.h"

#define NOT_YET() std::abort()

namespace varno {

void WriteParameterFile(System&) { NOT_YET(); }
void ReadParameterFile(System&) { NOT_YET(); }
std::string IdentifyKeyingPort(System&) { NOT_YET(); }

}  // namespace varno
