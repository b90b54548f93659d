// PLACEHOLDER: replaced by its owner; aborts until then.
#include "logbook/startup.h"

#include <cstdlib>

#include "system.h"

#define NOT_YET() std::abort()

namespace varno {

int RunProgram(Pc&, const std::vector<std::string>&, std::string&) { NOT_YET(); }

}  // namespace varno
