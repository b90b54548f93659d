// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The System by name, for the headers of the operations that take one: they
// need no more, and their users do not rebuild when a subsystem's state
// changes. Only .cpp files include system.h.

namespace varno {

struct System;

}  // namespace varno
