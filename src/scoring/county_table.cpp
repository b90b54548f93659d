// PLACEHOLDER: replaced by its owner; aborts until then.
#include "scoring/county_table.h"

#include <cstdlib>

#include "system.h"

#define NOT_YET() std::abort()

namespace varno {

void FillBuiltInCounties(CountyTable&) { NOT_YET(); }
CountyEntry ParseCountyLine(std::string_view) { NOT_YET(); }
void LoadCountyTable(System&) { NOT_YET(); }
bool IsCountyLetter(const CountyTable&, std::string_view) { NOT_YET(); }
std::string CountyOfCall(const CountyTable&, std::string_view) { NOT_YET(); }

}  // namespace varno
