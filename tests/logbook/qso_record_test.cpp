// SPDX-License-Identifier: GPL-3.0-or-later
// The QSO record, the log file and the time stamps.

#include "logbook/qso_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/bios_clock.h"
#include "keyer/tick/keyer_tick.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::AddLoggedQso;
using testing::PrepareSystem;
using testing::SystemRig;

std::string Bytes(const QsoRecord& qso) { return {reinterpret_cast<const char*>(&qso), kQsoRecordSize}; }

// The file a log of these slots leaves at quit.
std::string WrittenLog(SystemRig& rig) {
  testing::TakeAsCommitted(rig.s());
  WriteWholeLog(rig.s());
  return rig.harness.File("TEST.LOG");
}

// A rig whose log holds n QSOs with calls LA1AA/A, LA1AB/A ... in part 1,
// each with leftovers of a longer call behind its length byte.
void FillLog(System& s, int n) {
  for (int i = 0; i < n; ++i) {
    AddLoggedQso(s, "LA1ZZZZZZZ/C", 1 + i % 4, 1 + i % 2, 2, i == 0 ? "A" : "", "OSL");
    s.log[s.log.next_qso - 1].call = std::string("LA1A") + static_cast<char>('A' + i) + "/A";
  }
}

// Loads data as TEST.LOG into a fresh rig; the report of a refusal, or
// empty when it loaded.
std::string LoadInto(SystemRig& rig, const std::string& data) {
  rig.harness.PutFile("TEST.LOG", data);
  try {
    LoadLog(rig.s());
  } catch (const ProgramHalt& halt) {
    return halt.report.empty() ? "halt" : halt.report;
  }
  return {};
}

TEST(QsoRecord, FileRoundTripsByteForByteWithLeftovers) {
  // Loading a log and writing it whole gives the same bytes, the bytes
  // behind every length byte included.
  SystemRig source;
  FillLog(source.s(), 3);
  QsoRecord& odd = source.s().log[2];
  for (size_t i = 0; i < kQsoRecordSize; ++i)
    reinterpret_cast<uint8_t*>(&odd)[i] = static_cast<uint8_t>(i * 37 + 11);
  odd.band = 2;
  odd.part = 3;
  odd.nr.length = 4;
  odd.mult.length = 0;
  const std::string data = WrittenLog(source);
  ASSERT_EQ(data.size(), 3 * kQsoRecordSize);
  EXPECT_EQ(data.substr(kQsoRecordSize, kQsoRecordSize), Bytes(odd));
  EXPECT_EQ(data.substr(17 + 1, 12), "LA1AA/AZZZ/C");  // call "LA1AA/A" and what it left

  SystemRig copy;
  ASSERT_EQ(LoadInto(copy, data), "");
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Bytes(copy.s().log[n]), Bytes(source.s().log[n])) << "QSO " << n;
  EXPECT_EQ(WrittenLog(copy), data);
}

TEST(QsoRecord, LoadSkipsAWipedQsoAndPreparesTheNext) {
  SystemRig source;
  System& s = source.s();
  AddLoggedQso(s, "LA1AA/A", 1, 1, 2, "A", "OSL");
  AddLoggedQso(s, "LA1AB/C", 2, 2, 2, "C", "AKE");
  AddLoggedQso(s, "LA1AC/D", 3, 1, 2, "D", "HED");
  AddLoggedQso(s, "LA1AD/E", 2, 1, 0, "", "OPP");  // a dupe
  AddLoggedQso(s, "LA1AE/F", 4, 2, 2, "F", "BUS");
  s.log[3].nr = kWipedNr;
  s.log[3].points = 0;
  const std::string data = WrittenLog(source);

  SystemRig rig;
  ASSERT_EQ(LoadInto(rig, data), "");
  const System& l = rig.s();
  EXPECT_EQ(l.log.next_qso, 6);
  EXPECT_EQ(l.log.new_band, 2);
  EXPECT_EQ(l.log.new_part, 4);
  EXPECT_EQ(l.score.part_qsos, (std::array<uint16_t, 5>{0, 1, 2, 0, 1}));
  EXPECT_EQ(l.score.part_points, (std::array<uint16_t, 5>{0, 2, 2, 0, 2}));
  EXPECT_EQ(l.score.worked_count[1][1], 1);
  EXPECT_EQ(l.score.worked_count[2][2], 1);
  EXPECT_EQ(l.score.worked_count[3][1], 0);  // the wiped QSO's "D"
  EXPECT_EQ(l.score.worked_count[4][2], 1);
  EXPECT_TRUE(IsWiped(l.log[3]));
  EXPECT_EQ(l.log[6].msg_sent, "BUS");
  EXPECT_EQ(l.log[6].rst_sent, "599");
  EXPECT_EQ(l.log[6].rst_rcvd, "599");
  EXPECT_EQ(l.log[6].nr, "   6");

  // A wiped last QSO still hands on its message; band and part come from
  // the last QSO that counts.
  s.log[5].nr = kWipedNr;
  SystemRig last_wiped;
  ASSERT_EQ(LoadInto(last_wiped, WrittenLog(source)), "");
  EXPECT_EQ(last_wiped.s().log[6].msg_sent, "BUS");
  EXPECT_EQ(last_wiped.s().log.new_part, 2);
  EXPECT_EQ(last_wiped.s().log.new_band, 1);

  SystemRig empty;
  ASSERT_EQ(LoadInto(empty, ""), "");
  EXPECT_EQ(empty.s().log.next_qso, 1);
}

TEST(QsoRecord, CommittingQso3RewritesItsBytesOnly) {
  SystemRig rig;
  FillLog(rig.s(), 10);
  const std::string before = WrittenLog(rig);
  rig.s().log[3].call = "LA9ZZ/Z";
  rig.s().log[3].points = 0;
  WriteQsoRecord(rig.s(), 3);
  const std::string after = rig.harness.File("TEST.LOG");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 106), before.substr(0, 106));
  EXPECT_EQ(after.substr(106, 53), Bytes(rig.s().log[3]));
  EXPECT_EQ(after.substr(159), before.substr(159));

  // A QSO beyond the end of the file extends it.
  WriteQsoRecord(rig.s(), 12);
  EXPECT_EQ(rig.harness.File("TEST.LOG").size(), 12 * kQsoRecordSize);
}

TEST(QsoRecord, ACutLogLoadsItsWholeRecordsAndSaysWhatItDropped) {
  // Every length a crash could leave: the whole records load, a partial
  // one is reported, the file stays as it was, and the next commit
  // writes over the partial record.
  SystemRig source;
  FillLog(source.s(), 4);
  const std::string full = WrittenLog(source);
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    SystemRig rig;
    const std::string data = full.substr(0, cut);
    ASSERT_EQ(LoadInto(rig, data), "");
    const size_t whole = cut / kQsoRecordSize, dropped = cut % kQsoRecordSize;
    EXPECT_EQ(rig.s().log.next_qso, whole + 1);
    const std::string check_row = rig.harness.Row(18);
    if (dropped > 0)
      EXPECT_NE(
          check_row.find("Log file ended in a partial record: " + std::to_string(dropped) + " bytes dropped"),
          std::string::npos)
          << check_row;
    else
      EXPECT_EQ(check_row.find("partial"), std::string::npos) << check_row;
    EXPECT_EQ(rig.harness.File("TEST.LOG"), data);
    if (cut == 3 * kQsoRecordSize + 17) {
      WriteQsoRecord(rig.s(), rig.s().log.next_qso);
      EXPECT_EQ(rig.harness.File("TEST.LOG").size(), 4 * kQsoRecordSize);
    }
  }
}

TEST(QsoRecord, DamagedBytesLoadClampedOrAreRefusedCleanly) {
  SystemRig source;
  FillLog(source.s(), 3);
  const std::string full = WrittenLog(source);
  // Every length byte of QSO 2 set to 255: the texts are read clamped to
  // their fields, and the record goes back to disk unchanged.
  for (size_t offset : {0, 5, 12, 17, 33, 37, 41, 45, 49}) {
    SCOPED_TRACE("length byte at " + std::to_string(offset));
    std::string data = full;
    data[kQsoRecordSize + offset] = '\xFF';
    SystemRig rig;
    ASSERT_EQ(LoadInto(rig, data), "");
    const QsoRecord& qso = rig.s().log[2];
    EXPECT_EQ(rig.s().log.next_qso, 4);
    EXPECT_LE(qso.call.view().size(), 14u);
    EXPECT_LE(qso.nr.view().size(), 4u);
    EXPECT_EQ(rig.s().log[4].msg_sent, "OSL");
    EXPECT_EQ(rig.harness.File("TEST.LOG"), data);
    EXPECT_EQ(WrittenLog(rig), data);
  }
  // The last length byte clamped to its field still hands on three letters.
  {
    std::string data = full;
    data[2 * kQsoRecordSize + 45] = '\xFF';
    SystemRig rig;
    ASSERT_EQ(LoadInto(rig, data), "");
    EXPECT_EQ(rig.s().log[4].msg_sent, "OSL");
  }
  // A part or band that is none of the contest's is refused, naming the
  // file and the QSO; the file stays.
  for (auto [offset, value] : {std::pair{52, 0}, {52, 9}, {32, 0}, {32, 3}}) {
    SCOPED_TRACE("byte " + std::to_string(offset) + " = " + std::to_string(value));
    std::string data = full;
    data[kQsoRecordSize + offset] = static_cast<char>(value);
    SystemRig rig;
    const std::string report = LoadInto(rig, data);
    EXPECT_NE(report.find("Runtime error 100 at reading TEST.LOG: QSO 2 has band"), std::string::npos)
        << report;
    EXPECT_EQ(rig.harness.File("TEST.LOG"), data);
  }
}

TEST(QsoRecord, ALogLargerThanTheSlotsIsRefusedUntouched) {
  SystemRig source;
  FillLog(source.s(), 4);
  const std::string data = WrittenLog(source);

  SystemRig rig;
  PrepareSystem(rig.s(), 3);
  EXPECT_EQ(LoadInto(rig, data), "Runtime error 100 at reading TEST.LOG: holds 4 QSOs, room for 3");
  EXPECT_EQ(rig.harness.File("TEST.LOG"), data);
  // Refused by its size: not a byte of it was read.
  EXPECT_EQ(rig.harness.disk().reads(), 0);

  // A full log loads; its next QSO is the spare slot, never written.
  SystemRig full;
  PrepareSystem(full.s(), 4);
  ASSERT_EQ(LoadInto(full, data), "");
  EXPECT_EQ(full.s().log.next_qso, 5);
  EXPECT_EQ(full.s().log[5].rst_sent, "599");
  WriteQsoRecord(full.s(), 5);
  EXPECT_EQ(full.harness.File("TEST.LOG"), data);
}

TEST(QsoRecord, WholeLogOfNoQsosIsAnEmptyFile) {
  SystemRig rig;
  rig.harness.PutFile("TEST.LOG", "old");
  WriteWholeLog(rig.s());
  EXPECT_TRUE(rig.harness.HasFile("TEST.LOG"));
  EXPECT_EQ(rig.harness.File("TEST.LOG"), "");
}

TEST(QsoRecord, QsosNotOnDiskAreNamedInOneShortText) {
  struct Case {
    std::set<uint16_t> qsos;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{7}, "QSO 7"},
      {{3, 7, 8, 9}, "QSOs 3, 7-9"},
      {{1, 2, 4, 6, 7}, "QSOs 1-2, 4, 6-7"},
      {{1, 3, 5, 7}, "4 QSOs between 1 and 7"},  // more runs than a line of the check area holds
  };
  for (const Case& c : cases) {
    QsoLog log;
    log.not_on_disk = c.qsos;
    EXPECT_EQ(NotOnDiskText(log), c.text);
  }
}

TEST(QsoRecord, TimeTextAtTheEdgesOfTheDay) {
  struct Case {
    int hour, minute, second;
    const char* text;
  } cases[] = {
      {13, 5, 30, "1305"},
      {0, 0, 10, "0000"},
      {12, 0, 0, "1200"},
      {23, 0, 0, "2300"},
      {23, 59, 30, "2359"},
      {23, 59, 52, "2359"},
      {23, 59, 59, "2359"},
      // A stamp runs at the clock's own rate: no minute comes early.
      {7, 0, 1, "0700"},
      {17, 29, 55, "1729"},
      {23, 29, 50, "2329"},
  };
  SystemRig rig;
  for (const Case& c : cases) {
    rig.harness.machine().SetUtc(2026, 2, 3, c.hour, c.minute, c.second);
    EXPECT_EQ(TimeText(rig.harness.pc()), c.text) << c.hour << ":" << c.minute << ":" << c.second;
  }
  EXPECT_EQ(TimeTextOfTicks(kBiosTicksPerDay / 2), "1200");
  EXPECT_EQ(TimeTextOfTicks(kBiosTicksPerDay - 1), "2359");
  EXPECT_EQ(TimeTextOfTicks(0xFFFFFFFF), "2359");
  EXPECT_EQ(DateText(rig.harness.pc()), "030226");
  rig.harness.machine().SetUtc(1999, 12, 31, 12, 0, 0);
  EXPECT_EQ(DateText(rig.harness.pc()), "311299");
}

// The stamp and the clock on the top line read the program's clock to the
// second at any hour (a count of 65535 ticks an hour ran 11 s ahead by
// 23:30).
TEST(QsoRecord, TheStampAndTheClockReadTheTrueSecond) {
  SystemRig rig;
  for (int second = 0; second < 86'400; second += 61) {
    for (int ms : {0, 400, 990}) {
      rig.harness.machine().SetUtc(2026, 12, 22, second / 3600, second / 60 % 60, second % 60, ms);
      const auto clock = ClockText(rig.harness.pc().BiosTicks());
      const std::string text(clock.begin(), clock.end());
      const int shown = std::stoi(text.substr(0, 2)) * 3600 + std::stoi(text.substr(3, 2)) * 60 +
                        std::stoi(text.substr(6, 2));
      const double now = second + ms / 1000.0;
      ASSERT_LT(std::abs(shown + 0.5 - now), 1.0) << text << " at " << now;
      ASSERT_EQ(TimeText(rig.harness.pc()), text.substr(0, 2) + text.substr(3, 2)) << now;
    }
  }
}

}  // namespace
}  // namespace varno
