// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "system_fwd.h"

namespace varno {

// The first-run screen that asks for the station's data, county, category
// and keying port and writes the parameter file. Escape ends the program
// with exit code 0 and writes nothing.
void StationSetup(System& s);

}  // namespace varno
