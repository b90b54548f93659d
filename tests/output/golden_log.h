// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The contest behind the golden files: LA9XX in Østfold ("B"), 13 QSOs on
// both bands over the four parts of 10 January 2026, with a dupe (QSO 4),
// a wiped QSO (8), a call of 14 characters (9) and an RST of two (6). The
// golden files in golden/ were written by hand from this table.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "logbook/qso_record.h"
#include "scoring/score.h"
#include "support/system_rig.h"
#include "system.h"

namespace varno::testing {

struct GoldenQso {
  const char* time;
  const char* call;
  uint8_t part, band, points;
  const char* mult;
  const char* msg_rcvd;
  const char* rst_rcvd;
  bool wiped;
};

inline constexpr GoldenQso kGoldenQsos[] = {
    {"0800", "LA1ABC/A", 1, 1, 2, "A", "OSL", "599", false},
    {"0802", "LA2BCD/C", 1, 1, 2, "C", "AKE", "599", false},
    {"0805", "LA3CDE/A", 1, 1, 2, "", "OSL", "599", false},
    {"0807", "LA1ABC/A", 1, 1, 0, "", "OSL", "599", false},     // dupe of QSO 1
    {"0811", "LA4DEF/B", 1, 2, 2, "", "\x9DST", "599", false},  // own county
    {"0815", "LA5EFG/D", 1, 2, 2, "D", "HED", "59", false},
    {"0903", "LA1ABC/A", 2, 1, 2, "A", "OSL", "599", false},
    {"0907", "LA6FGH/L", 2, 1, 0, "", "ROG", "599", true},
    {"0910", "LA100YEARS/P/R", 2, 2, 2, "R", "HOR", "599", false},
    {"1001", "LA2BCD/C", 3, 2, 2, "C", "AKE", "599", false},
    {"1010", "LA8HIJ/T", 3, 1, 2, "T", "M\x9DR", "599", false},
    {"1102", "LA3CDE/A", 4, 1, 2, "A", "OSL", "599", false},
    {"1115", "LA5EFG/D", 4, 2, 2, "D", "HED", "599", false},
};

// The score as loading the log would count it: points and QSOs of every
// QSO that is not wiped, the marks as worked counties.
inline void CountAsLoaded(System& s) {
  for (uint16_t n = 1; n < s.log.next_qso; ++n) {
    const QsoRecord& qso = s.log.committed[n];
    if (IsWiped(qso)) continue;
    s.score.part_points[qso.part] = static_cast<uint16_t>(s.score.part_points[qso.part] + qso.points);
    ++s.score.part_qsos[qso.part];
    AddWorkedCounty(s, qso.mult.view(), qso.part, qso.band);
  }
}

inline void AddGoldenContest(System& s) {
  s.station.operator_name = "Ola Nordmann";
  s.station.home_address = "Storgata 1, 1601 Fredrikstad";
  s.station.portable_address = "";
  s.station.station_class = "A";
  for (const GoldenQso& q : kGoldenQsos) {
    const uint16_t n = s.log.next_qso;
    AddLoggedQso(s, q.call, q.part, q.band, q.points, q.mult, q.msg_rcvd);
    s.log[n].date = "100126";
    s.log[n].time = q.time;
    s.log[n].rst_rcvd = q.rst_rcvd;
    if (q.wiped) s.log[n].nr = kWipedNr;
  }
  TakeAsCommitted(s);
  CountAsLoaded(s);
}

// A file of golden/, byte for byte.
inline std::string GoldenFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "golden" / name, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

}  // namespace varno::testing
