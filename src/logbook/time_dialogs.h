// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "system_fwd.h"

namespace varno {

// " TIME OK? ": shows the clock and lets the operator set it (the
// program's own clock; the host clock is never changed).
void ConfirmTime(System& s);
// Corrects the stored time and date of the QSO in the entry line.
void EditQsoTime(System& s);

}  // namespace varno
