// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The practice contest in the main flow: its log kept apart from a
// contest's, its start once the log is open, the part and band it follows,
// and its report (the command word SIM, the set length, the quit).

#include "system_fwd.h"

namespace varno {

// Before the log is claimed: a log with QSOs and no NAME.SIM is a
// contest's, and practice never adds to it; a log with NAME.SIM beside it
// is a practice's, and a contest never adds to it. Ends the run with exit
// code 2 and one line, nothing written.
void KeepPracticeAndContestApart(System& s);
// Once the log is loaded: the stations and the record's header.
void BeginPractice(System& s);
// Before each call of the entry loop: the part and band, and the final
// report once the set length has passed.
void PracticeBetweenQsos(System& s);
// The report on the QSOs of this run in the check area and NAME.SIM; the
// final one adds the run's line to PRACTICE.CSV. Nothing when no practice
// runs.
void ShowPracticeReport(System& s, bool final);

}  // namespace varno
