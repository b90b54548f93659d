// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log file: loading it, and writing each committed QSO at once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/qso.h"
#include "system_fwd.h"

namespace varno {

class Pc;

// min(free bytes div 90, 1000).
uint16_t ComputeLogCapacity(uint32_t free_bytes);

void AllocateQsoSlots(System& s);
void ClearQsoSlot(System& s, uint16_t n);
// Reads the log file into the slots and rebuilds the counters. A trailing
// partial record (a write cut short) is dropped and reported in the check
// area; a log with more QSOs than slots ends the run untouched.
void LoadLog(System& s);
// Shows the load notice (if any) in the check area.
void ShowLoadNotice(System& s);
// Takes slot n as committed and writes it as record n - 1 of the log file,
// durably, together with the records of not_on_disk, lowest first. A
// failure does not end the run: the QSOs stay in memory and in
// not_on_disk, the check area says which are not on disk and why, and the
// next commit tries again. Returns 0 or the errno of the failure.
int WriteQsoRecord(System& s, uint16_t n);
// The same for the committed copy of QSO n as it stands (a wipe, a
// re-timed QSO, a mark moved by a recount).
int WriteCommittedRecord(System& s, uint16_t n);
// Takes the points and marks that a recount gave slots 1 .. next_qso - 1 as
// committed, writing the records that changed; returns their QSO numbers.
std::vector<uint16_t> CommitRecount(System& s);
// Puts a logged QSO that was being corrected but not committed back as it
// is logged; true when it differed.
bool DropUncommitted(System& s, uint16_t n);
// Writes the records of not_on_disk in their places, lowest first; it
// stops at the first that fails, so the file never has a gap. 0 or the
// errno of that failure.
int WriteRecordsNotOnDisk(System& s);
// Writes QSOs 1 .. next_qso - 1, as committed, as a new log file (temporary
// file, then renamed over the old one), after which every QSO is on disk.
// 0 or the errno of the failure; the old file is then left as it was.
int WriteWholeLog(System& s);
// At the quit: the same, but only where the file's bytes differ from the
// table (every commit is on disk already), its folder's sync left to the
// caller (folders); the backup gets the whole log either way.
int WriteWholeLogAtQuit(System& s, std::vector<std::string>& folders);
// The bytes of the log file as committed: QSOs 1 .. next_qso - 1; and
// those of QSO n alone.
std::string WholeLogBytes(const System& s);
std::string_view CommittedRecordBytes(const System& s, uint16_t n);
// One line in the check area, cleared blue as the dupe check leaves it;
// the console's window is left as it was.
void ShowDiskNotice(System& s, std::string text, uint8_t attribute);
// The QSOs of not_on_disk for the operator: "QSO 7", "QSOs 3, 7-9".
std::string NotOnDiskText(const QsoLog& log);

// Today's date as DDMMYY from the real-time clock.
std::string DateText(Pc& pc);
// The time of day as HHMM from the BIOS tick count.
std::string TimeText(Pc& pc);
std::string TimeTextOfTicks(uint32_t ticks);

}  // namespace varno
