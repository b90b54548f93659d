// PLACEHOLDER: replaced by its owner; aborts until then.
#include "scoring/dupe_check.h"

#include <cstdlib>

#include "system.h"

#define NOT_YET() std::abort()

namespace varno {

std::string DupeKey(std::string_view) { NOT_YET(); }
bool CheckDupe(System&, std::string_view, uint8_t, uint8_t) { NOT_YET(); }

}  // namespace varno
