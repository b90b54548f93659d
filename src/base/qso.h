// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One QSO as one 53-byte record, identical in memory and in the log file,
// and the table of all slots of a run: the data every floor of the program
// reads, from the keyer's marks to the outputs.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/counted_string.h"

namespace varno {

// The contest's periods and bands: a QSO's part is 1 .. kParts, its band
// 1 .. kBands. Every table of the score, the panel and the outputs is
// sized by them; index 0 stays unused, as in the record.
inline constexpr int kParts = 4;
inline constexpr int kBands = 2;

#pragma pack(push, 1)
struct QsoRecord {
  CountedString<4> nr;    // right-aligned QSO number, or four FEh when wiped
  CountedString<6> date;  // DDMMYY
  CountedString<4> time;  // HHMM
  CountedString<14> call;
  uint8_t band;  // 1 = 80 m, 2 = 40 m: 1 .. kBands
  CountedString<3> rst_sent;
  CountedString<3> msg_sent;  // county abbreviation sent
  CountedString<3> rst_rcvd;
  CountedString<3> msg_rcvd;  // county abbreviation received
  CountedString<1> mult;      // county letter when a new multiplier
  uint8_t points;             // 2, or 0 for a dupe or a wiped QSO
  uint8_t part;               // contest period 1 .. kParts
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
// A part and a band a QSO may hold; anything else is a damaged record.
inline bool InContest(uint8_t part, uint8_t band) {
  return part >= 1 && part <= kParts && band >= 1 && band <= kBands;
}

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

}  // namespace varno
