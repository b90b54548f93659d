// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/qso.h"

#include <cstring>

namespace varno {

// Makes the blank record a slot starts from, recognises wiped ones by their number field, and
// turns numbers and bands into text.
QsoRecord EmptyQsoRecord() {
  QsoRecord qso;
  std::memset(&qso, 0, sizeof qso);
  qso.band = 1;
  return qso;
}

bool IsWiped(const QsoRecord& qso) { return qso.nr.view() == kWipedNr; }

std::string NrText(uint16_t n) {
  std::string text = std::to_string(n);
  // Five digits, as in 10000, pass uncut.
  if (text.size() < 4) text.insert(0, 4 - text.size(), ' ');
  return text;
}

static_assert(kBands == 2, "the band names are 80 and 40");
// Any value but 2, even 0, gives "80".
std::string_view BandName(uint8_t band) { return band == 2 ? "40" : "80"; }

}  // namespace varno
