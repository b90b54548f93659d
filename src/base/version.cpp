// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/version.h"

// The build passes the project's version to this one file, so a new number
// rebuilds nothing else.
#ifndef VARNO_VERSION
#error "VARNO_VERSION comes from the build (the project's VERSION)"
#endif

namespace varno {

std::string_view ProgramVersion() { return VARNO_VERSION; }

}  // namespace varno
