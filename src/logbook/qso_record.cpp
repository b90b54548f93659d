// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/qso_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/bios_clock.h"
#include "logbook/backup.h"
#include "scoring/score.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

uint16_t ComputeLogCapacity(uint32_t free_bytes) {
  return static_cast<uint16_t>(std::min<uint32_t>(free_bytes / 90, 1000));
}

void AllocateQsoSlots(System& s) {
  s.log.slots.assign(static_cast<size_t>(s.log.LastSlot()) + 1, EmptyQsoRecord());
  for (uint16_t i = 1; i <= s.log.LastSlot(); ++i) ClearQsoSlot(s, i);
  s.log.committed = s.log.slots;
}

void ClearQsoSlot(System& s, uint16_t n) {
  s.log[n] = EmptyQsoRecord();
  s.log[n].nr = NrText(n);
}
namespace {

std::string_view RecordBytes(const QsoRecord& qso) {
  return {reinterpret_cast<const char*>(&qso), kQsoRecordSize};
}

// The two-digit hexadecimal text of a byte: a BCD byte shows its digits.
std::string HexByte(uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

// The bytes the file is to hold for QSO n.
// What the file holds of QSO n: the QSO as last committed.
std::string_view StoredBytes(const System& s, uint16_t n) { return RecordBytes(s.log.committed.at(n)); }

std::string TwoDigits(unsigned value) {
  std::string text = Console::NumberText(value, 2);
  std::replace(text.begin(), text.end(), ' ', '0');
  return text;
}

}  // namespace

void ShowDiskNotice(System& s, std::string text, uint8_t attribute) {
  const ScopedWindow kept(s.console);
  screen_map::UseCheckArea(s.console);
  s.console.SetAttribute(0x1F);
  s.console.ClearWindow();
  s.console.SetAttribute(attribute);
  s.console.GoTo(screen_map::kLogNotice.column, screen_map::kLogNotice.row);
  text.resize(std::min<size_t>(text.size(), screen_map::kCheckArea.right - screen_map::kCheckArea.left));
  s.console.Write(text);
}

// A crash in the middle of a commit can leave the last record short. It
// never was a QSO; the next commit writes over it.
void ShowLoadNotice(System& s) {
  if (s.log.load_notice.empty()) return;
  const uint8_t attribute = s.console.Attribute();
  screen_map::UseCheckArea(s.console);
  s.console.TextBackground(4);
  s.console.TextColor(15);
  s.console.GoTo(screen_map::kLogNotice.column, screen_map::kLogNotice.row);
  s.console.Write(s.log.load_notice);
  s.console.SetAttribute(attribute);
  screen_map::UseLogWindow(s.console);
}

void LoadLog(System& s) {
  QsoLog& log = s.log;
  // Loading only part of the log would lose the rest at the next quit. By
  // its size, before a byte of it is read: a log far too large is refused
  // at once.
  const auto refuse_if_too_large = [&](uint64_t bytes) {
    const uint64_t held = bytes / kQsoRecordSize;
    if (held > log.log_capacity)
      RunError(runtime_error::kDiskReadError, "reading " + s.files.ResolveFileName(log.log_file_name) +
                                                  ": holds " + std::to_string(held) + " QSOs, room for " +
                                                  std::to_string(log.log_capacity));
  };
  refuse_if_too_large(s.files.FileSize(log.log_file_name));
  const std::string data = s.files.ReadFile(log.log_file_name);
  // It may have grown since it was measured.
  refuse_if_too_large(data.size());
  const size_t records = data.size() / kQsoRecordSize;
  const size_t dropped = data.size() % kQsoRecordSize;

  log.current_qso = 0;
  for (size_t k = 0; k < records; ++k) {
    ++log.current_qso;
    QsoRecord& qso = log[log.current_qso];
    std::memcpy(&qso, data.data() + k * kQsoRecordSize, kQsoRecordSize);
    if (IsWiped(qso)) continue;
    // A part or band byte out of range would count into no part at all.
    if (!InContest(qso.part, qso.band))
      RunError(runtime_error::kDiskReadError, "reading " + s.files.ResolveFileName(log.log_file_name) +
                                                  ": QSO " + std::to_string(log.current_qso) + " has band " +
                                                  std::to_string(qso.band) + " and part " +
                                                  std::to_string(qso.part));
    log.new_band = qso.band;
    log.new_part = qso.part;
    s.score.part_points[qso.part] += qso.points;
    s.score.part_qsos[qso.part] += 1;
    const std::string mark = IsNewMultiplier(s, qso.mult.view(), log.new_part, log.new_band);
    if (mark != kNoCounty) AddWorkedCounty(s, mark, log.new_part, log.new_band);
  }
  log.next_qso = static_cast<uint16_t>(log.current_qso + 1);
  std::copy(log.slots.begin(), log.slots.begin() + log.next_qso, log.committed.begin());

  QsoRecord& entry = log[log.next_qso];
  if (records > 0) entry.msg_sent = log[log.next_qso - 1].msg_rcvd.view();
  entry.rst_sent = "599";
  entry.rst_rcvd = "599";

  if (dropped > 0) {
    log.load_notice = " Log file ended in a partial record: " + std::to_string(dropped) + " bytes dropped ";
    ShowLoadNotice(s);
  }
}

int WriteQsoRecord(System& s, uint16_t n) {
  // The spare slot of a full log is never a QSO of the file.
  if (n < 1 || n > s.log.log_capacity) return 0;
  s.log.committed.at(n) = s.log[n];
  return WriteCommittedRecord(s, n);
}

namespace {

bool SameRecord(const QsoRecord& a, const QsoRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

std::vector<uint16_t> CommitRecount(System& s) {
  QsoLog& log = s.log;
  std::vector<uint16_t> moved;
  const uint16_t last = std::min<uint16_t>(static_cast<uint16_t>(log.next_qso - 1), log.log_capacity);
  for (uint16_t n = 1; n <= last; ++n) {
    QsoRecord& taken = log.committed[n];
    const QsoRecord& live = log[n];
    if (taken.points == live.points && taken.mult.view() == live.mult.view()) continue;
    taken.points = live.points;
    taken.mult = live.mult;
    moved.push_back(n);
    // Written at once, so a restart after a crash finds the marks the
    // score panel showed.
    WriteCommittedRecord(s, n);
  }
  return moved;
}

bool DropUncommitted(System& s, uint16_t n) {
  QsoLog& log = s.log;
  if (n < 1 || n >= log.next_qso || n > log.log_capacity) return false;
  if (SameRecord(log[n], log.committed[n])) return false;
  log[n] = log.committed[n];
  return true;
}

namespace {

// For a hung write that only the signal side can end: the QSOs it names.
void TellNotOnDisk(System& s) {
  s.pc.TellNotOnDisk(s.log.not_on_disk.empty() ? std::string()
                                               : NotOnDiskText(s.log) + " of " + s.log.log_file_name);
}

}  // namespace

int WriteRecordsNotOnDisk(System& s) {
  std::set<uint16_t>& pending = s.log.not_on_disk;
  TellNotOnDisk(s);
  int err = 0;
  while (!pending.empty() && err == 0) {
    const uint16_t n = *pending.begin();
    err = s.files.TryWriteFileAt(s.log.log_file_name, static_cast<uint64_t>(n - 1) * kQsoRecordSize,
                                 StoredBytes(s, n));
    if (err == 0) pending.erase(pending.begin());
  }
  TellNotOnDisk(s);
  return err;
}

int WriteCommittedRecord(System& s, uint16_t n) {
  if (n < 1 || n > s.log.log_capacity) return 0;
  ++s.log.changes;
  const bool behind = !s.log.not_on_disk.empty();
  s.log.not_on_disk.insert(n);
  // A full or failing disk must not cost the contest: the QSO is kept and
  // the operator goes on logging while the disk is seen to.
  const int err = WriteRecordsNotOnDisk(s);
  if (err != 0) {
    const bool one = s.log.not_on_disk.size() == 1;
    ShowDiskNotice(
        s, " " + NotOnDiskText(s.log) + (one ? " is" : " are") + " not on disk: " + std::strerror(err) + " ",
        0x4F);
  } else if (behind) {
    ShowDiskNotice(s, " Every QSO is on disk again ", 0x1F);
  }
  // After the record's own sync, on the backup's thread.
  BackupCommittedRecord(s, n);
  return err;
}

std::string WholeLogBytes(const System& s) {
  const uint16_t last = std::min<uint16_t>(static_cast<uint16_t>(s.log.next_qso - 1), s.log.log_capacity);
  std::string data;
  data.reserve(static_cast<size_t>(last) * kQsoRecordSize);
  for (uint16_t n = 1; n <= last; ++n) data.append(StoredBytes(s, n));
  return data;
}

std::string_view CommittedRecordBytes(const System& s, uint16_t n) { return StoredBytes(s, n); }

int WriteWholeLog(System& s) {
  const int err = s.files.TryWriteFile(s.log.log_file_name, WholeLogBytes(s));
  if (err == 0) s.log.not_on_disk.clear();
  TellNotOnDisk(s);
  BackupWholeLog(s);
  return err;
}

int WriteWholeLogAtQuit(System& s, std::vector<std::string>& folders) {
  const std::string bytes = WholeLogBytes(s);
  std::string on_disk;
  int err = 0;
  if (!s.log.not_on_disk.empty() || s.files.TryReadFile(s.log.log_file_name, on_disk) != 0 ||
      on_disk != bytes) {
    err = s.files.TryWriteFileDeferred(s.log.log_file_name, bytes, folders);
    if (err == 0) s.log.not_on_disk.clear();
  }
  TellNotOnDisk(s);
  BackupWholeLog(s);
  return err;
}

std::string NotOnDiskText(const QsoLog& log) {
  std::vector<std::pair<uint16_t, uint16_t>> runs;
  for (const uint16_t n : log.not_on_disk)
    if (!runs.empty() && runs.back().second + 1 == n)
      runs.back().second = n;
    else
      runs.push_back({n, n});
  if (runs.empty()) return {};
  const size_t count = log.not_on_disk.size();
  if (count == 1) return "QSO " + std::to_string(runs.front().first);
  // Kept short enough for one line of the check area.
  if (runs.size() > 3)
    return std::to_string(count) + " QSOs between " + std::to_string(runs.front().first) + " and " +
           std::to_string(runs.back().second);
  std::string text = "QSOs ";
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(runs[i].first);
    if (runs[i].second != runs[i].first) text += "-" + std::to_string(runs[i].second);
  }
  return text;
}

std::string DateText(Pc& pc) {
  const RtcDate date = pc.ReadRtcDate();
  return HexByte(date.day) + HexByte(date.month) + HexByte(date.year);
}

std::string TimeText(Pc& pc) { return TimeTextOfTicks(pc.BiosTicks()); }

std::string TimeTextOfTicks(uint32_t ticks) {
  const BiosTimeOfDay time = TimeOfDayOfTicks(ticks);
  return TwoDigits(time.hour) + TwoDigits(time.minute);
}

}  // namespace varno
