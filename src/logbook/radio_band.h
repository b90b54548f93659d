// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The band of the entry line follows the radio, as a rig daemon reports
// its frequency: the band of a frequency, and the field editors' wait for
// their next key, which takes the radio's moves from band to band and the
// faults that come meanwhile.

#include <cstdint>
#include <functional>
#include <string_view>

#include "system_fwd.h"

namespace varno {

// The contest band of a radio frequency in hertz: 1 (80 m) from 3500 to
// 3999.999 kHz, 2 (40 m) from 7000 to 7299.999 kHz; any other frequency
// leaves band as it is.
uint8_t BandForFrequency(uint64_t hz, uint8_t band);

// A change of the new QSO made while its call field waits (the radio's
// band, the clock's part): change runs, which may redraw the score panel,
// then text is written at column of the entry row, and the window and the
// cursor are as they were.
void ChangeWaitingEntry(System& s, int column, std::string_view text, const std::function<void()>& change);

// The call field's wait for its next key; returns when a key waits. A
// radio that stopped answering, a keying line that failed and a device
// that could not be had are named in the check area as they come. On the
// entry line, when no key is typed ahead and the radio has moved to the
// other band since the last move seen, the band changes as Alt-F1 and
// Alt-F2 change it (SetBand) and the entry row shows it; the call is left
// as typed, to be evaluated when the operator leaves the field.
void AwaitCallFieldKey(System& s);

// The same wait for the RST and message fields: the faults are named as
// they come; the radio's moves wait for the call field.
void AwaitExchangeFieldKey(System& s);

}  // namespace varno
