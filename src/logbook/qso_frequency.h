// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radio's frequency with each QSO, when the radio is heard through its
// rig daemon: kept beside the log in a text file of its own (TEST.FRQ, a
// line "QSO-number hertz" for each QSO logged while the radio was heard),
// so that the 53-byte record stays as it is. A file that cannot be written
// is said in one line and costs no QSO.

#include <cstdint>
#include <map>
#include <string>

namespace varno {

struct System;

struct QsoFrequencies {
  bool kept = false;                // the run listens to the radio
  std::string file_name;            // log name + ".FRQ"
  std::map<uint16_t, uint64_t> hz;  // QSO number to hertz
  uint64_t file_bytes = 0;          // where the next line goes
  // The file lacks lines that a write could not put there; the next
  // commit writes it whole.
  bool behind = false;
};

// The file's name for the log, and its lines as far as they are QSOs of
// the log; a damaged file is written again whole. Nothing when not kept.
void LoadQsoFrequencies(System& s);
// QSO n was just logged: the radio's frequency, when heard, is kept and
// its line written and synced.
void KeepQsoFrequency(System& s, uint16_t n);
// The whole file again through a temporary file (at the quit). 0 or the
// errno of the failure; the file is then left as it was.
int WriteQsoFrequencies(System& s);
// The frequency of QSO n for the printed logs: 0 when it was not heard, or
// the radio was not on the QSO's band.
uint64_t QsoFrequencyHz(const System& s, uint16_t n);
// The lines of the file for these frequencies.
std::string QsoFrequencyText(const std::map<uint16_t, uint64_t>& hz);

}  // namespace varno
