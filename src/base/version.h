// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's version, for --version and for the files that name the
// program that wrote them. The number lives in the build's project
// declaration and nowhere else.

#include <string_view>

namespace varno {

// Such as "1.0.0".
std::string_view ProgramVersion();

}  // namespace varno
