// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One QSO as one 53-byte record, identical in memory and in the log file,
// the table of all slots of a run, and the log file itself.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/counted_string.h"

namespace varno {

struct System;
class Pc;

#pragma pack(push, 1)
struct QsoRecord {
  CountedString<4> nr;    // right-aligned QSO number, or four FEh when wiped
  CountedString<6> date;  // DDMMYY
  CountedString<4> time;  // HHMM
  CountedString<14> call;
  uint8_t band;  // 1 = 80 m, 2 = 40 m
  CountedString<3> rst_sent;
  CountedString<3> msg_sent;  // county abbreviation sent
  CountedString<3> rst_rcvd;
  CountedString<3> msg_rcvd;  // county abbreviation received
  CountedString<1> mult;      // county letter when a new multiplier
  uint8_t points;             // 2, or 0 for a dupe or a wiped QSO
  uint8_t part;               // contest period 1-4
};
#pragma pack(pop)

static_assert(sizeof(QsoRecord) == 53);
static_assert(offsetof(QsoRecord, nr) == 0);
static_assert(offsetof(QsoRecord, date) == 5);
static_assert(offsetof(QsoRecord, time) == 12);
static_assert(offsetof(QsoRecord, call) == 17);
static_assert(offsetof(QsoRecord, band) == 32);
static_assert(offsetof(QsoRecord, rst_sent) == 33);
static_assert(offsetof(QsoRecord, msg_sent) == 37);
static_assert(offsetof(QsoRecord, rst_rcvd) == 41);
static_assert(offsetof(QsoRecord, msg_rcvd) == 45);
static_assert(offsetof(QsoRecord, mult) == 49);
static_assert(offsetof(QsoRecord, points) == 51);
static_assert(offsetof(QsoRecord, part) == 52);

inline constexpr size_t kQsoRecordSize = sizeof(QsoRecord);
inline constexpr std::string_view kWipedNr = "\xFE\xFE\xFE\xFE";

// All zero but band 1.
QsoRecord EmptyQsoRecord();
bool IsWiped(const QsoRecord& qso);
// The QSO number right-aligned in four characters ("   7", "1000").
std::string NrText(uint16_t n);
// "80" for band 1, "40" for band 2.
std::string_view BandName(uint8_t band);

// The slots of a run and their counters. QSO n is always in slot n; slot 0
// is never used. One spare slot beyond the capacity holds the entry line
// of a full log, which is never committed.
struct QsoLog {
  std::vector<QsoRecord> slots;
  // Each logged QSO as it was last committed (or loaded, wiped, re-timed):
  // what the log file holds. A correction typed into the entry line lives
  // in `slots` only until it is committed, so no quit, hang-up or recount
  // ever takes a value the operator did not commit.
  std::vector<QsoRecord> committed;
  uint32_t changes = 0;  // counts every change of the committed log
  uint16_t log_capacity = 0;
  uint16_t current_qso = 1;
  uint16_t next_qso = 1;
  uint8_t new_band = 1;
  uint8_t new_part = 1;
  std::string log_name;             // at most 8 characters
  std::string log_file_name;        // log name + ".LOG"
  std::string parameter_file_name;  // log name + ".PAR"
  std::string load_notice;          // what the operator must know of the load
  // Committed QSOs whose record a write could not put on disk yet; each
  // later commit and the quit write them again.
  std::set<uint16_t> not_on_disk;

  // Slot n; n must be 1 .. log_capacity + 1.
  QsoRecord& operator[](size_t n) { return slots.at(n); }
  const QsoRecord& operator[](size_t n) const { return slots.at(n); }
  // The last slot there is.
  uint16_t LastSlot() const { return static_cast<uint16_t>(log_capacity + 1); }
  bool Full() const { return next_qso > log_capacity; }
};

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
// committed, writing the records that changed.
void CommitRecount(System& s);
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
