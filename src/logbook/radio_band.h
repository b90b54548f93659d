#pragma once
// The band of the entry line follows the radio, as a rig daemon reports
// it: the band of a frequency, and the call field's wait for its next key,
// which moves the band when the radio has moved to the other one.

#include <cstdint>

namespace varno {

struct System;

// The contest band of a radio frequency in hertz: 1 (80 m) from 3500 to
// 3999.999 kHz, 2 (40 m) from 7000 to 7299.999 kHz; any other frequency
// leaves band as it is.
uint8_t BandForFrequency(uint64_t hz, uint8_t band);

// The call field's wait for its next key. A radio that stopped answering
// is named in one line of the check area. On the entry line, when no key
// is typed ahead and the radio is on the other band, the band changes as
// Alt-F1 and Alt-F2 change it (SetBand) and false is returned: the field is
// then left to be evaluated, as after those keys. True when a key waits.
bool AwaitCallFieldKey(System& s);

}  // namespace varno
