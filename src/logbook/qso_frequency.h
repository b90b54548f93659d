// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radio's frequency with each QSO, when the radio is heard through its
// rig daemon: kept beside the log in a text file of its own (TEST.FRQ, a
// line "QSO-number hertz" for each QSO logged while the radio was heard),
// so that the 53-byte record stays as it is. Its lines are written on the
// side writer's thread after the record's own sync. A file that cannot be
// written is said in one line and costs no QSO.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "system_fwd.h"

namespace varno {

class FileSystem;

// What the writer's thread knows of the file; only that thread touches it
// once the first write is queued.
struct FrequencyFile {
  FileSystem* files = nullptr;
  std::string name;                      // as found in the folder
  std::map<uint16_t, uint64_t> hz;       // what the file is to hold
  std::map<uint16_t, uint64_t> on_disk;  // what its lines hold
  uint64_t bytes = 0;                    // where the next line goes
  // The file holds lines it should not, or lacks lines a write could not
  // put there: the next write there is the whole file.
  bool behind = false;
};

struct QsoFrequencies {
  bool kept = false;                // the run listens to the radio
  std::string file_name;            // log name + ".FRQ"
  std::map<uint16_t, uint64_t> hz;  // QSO number to hertz
  std::shared_ptr<FrequencyFile> file;
};

// The file's name for the log, and its lines as far as they are QSOs of
// the log: a QSO number and the hertz, blanks and a CR around them taken;
// a line that is still not one is dropped, and the drops are counted in
// one line. A damaged file is written again whole. Nothing when not kept.
void LoadQsoFrequencies(System& s);
// QSO n was just logged: the radio's frequency, when heard, is kept and
// its line queued to be written and synced.
void KeepQsoFrequency(System& s, uint16_t n);
// The whole file again through a temporary file (at the quit), queued;
// a failure leaves the file as it was.
void WriteQsoFrequencies(System& s);
// The frequency of QSO n for the printed logs: 0 when it was not heard, or
// the radio was not on the QSO's band.
uint64_t QsoFrequencyHz(const System& s, uint16_t n);
// The lines of the file for these frequencies.
std::string QsoFrequencyText(const std::map<uint16_t, uint64_t>& hz);

}  // namespace varno
