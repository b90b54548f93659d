// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/backup.h"

#include <cerrno>
#include <cstring>

#include "logbook/qso_record.h"
#include "platform/backends.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

namespace {

// A log kept in a folder of its own ("LOGS/TEST") has its backup in the
// backup folder itself.
std::string BaseName(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string BackupPath(const System& s, const std::string& name) {
  const std::string& folder = s.backup.folder;
  return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

// The result of one write to the backup: a fault is said the first time,
// and the first write that works after it says so.
void Reported(System& s, int err, bool may_show) {
  BackupState& b = s.backup;
  if (err != 0) {
    // What the backup holds now is not known: the next write there is the
    // whole log.
    b.in_step = false;
    if (b.failing || !may_show) return;
    b.failing = true;
    ShowDiskNotice(s, " Backup " + b.folder + ": " + std::strerror(err) + " ", 0x4F);
    return;
  }
  if (!b.failing) return;
  b.failing = false;
  if (may_show) ShowDiskNotice(s, " Backup " + b.folder + " holds the whole log again ", 0x1F);
}

// The start's line, below the load notice when there is one.
void ShowStartNotice(System& s, const std::string& text) {
  if (s.log.load_notice.empty()) {
    ShowDiskNotice(s, text, 0x1E);
    return;
  }
  const ScopedWindow kept(s.console);
  screen_map::UseCheckArea(s.console);
  s.console.SetAttribute(0x1E);
  s.console.GoTo(2, 2);
  s.console.Write(text.substr(0, 59));
}

}  // namespace

std::string BackupLogName(const System& s) { return BaseName(s.log.log_file_name); }

void CheckBackupAtStart(System& s) {
  BackupState& b = s.backup;
  if (!b.files) return;
  const std::string name = BackupLogName(s);
  const std::string ours = WholeLogBytes(s);
  bool exists = false;
  int err = b.files->Exists(name, exists);
  std::string theirs;
  if (err == 0 && exists) err = b.files->ReadWhole(name, theirs);
  if (err != 0) {
    ShowStartNotice(s, " Backup " + b.folder + ": " + std::strerror(err) + " ");
    b.failing = true;
    return;
  }
  if (!exists) {
    // An empty log has its first record at the start of a new file; a
    // longer one goes there whole at the first commit.
    b.in_step = ours.empty();
    return;
  }
  b.in_step = theirs == ours;
  if (b.in_step) return;
  b.held = true;
  ShowStartNotice(s, " " + BackupPath(s, name) + " differs: kept until the next QSO ");
}

void BackupCommittedRecord(System& s, uint16_t n, bool main_ok) {
  BackupState& b = s.backup;
  if (!b.files) return;
  b.held = false;
  const std::string name = BackupLogName(s);
  int err = 0;
  if (b.in_step) {
    err = b.files->WriteAt(name, static_cast<uint64_t>(n - 1) * kQsoRecordSize, CommittedRecordBytes(s, n));
  } else {
    // A new QSO is written before the log counts it.
    std::string data = WholeLogBytes(s);
    for (size_t k = data.size() / kQsoRecordSize + 1; k <= n; ++k)
      data.append(CommittedRecordBytes(s, static_cast<uint16_t>(k)));
    err = b.files->WriteWhole(name, data);
    if (err == 0) b.in_step = true;
  }
  Reported(s, err, main_ok);
}

void BackupWholeLog(System& s) {
  BackupState& b = s.backup;
  if (!b.files || b.held) return;
  const int err = b.files->WriteWhole(BackupLogName(s), WholeLogBytes(s));
  if (err == 0) b.in_step = true;
  Reported(s, err, true);
}

void BackupParameterFile(System& s, std::string_view data) {
  BackupState& b = s.backup;
  if (!b.files || b.held) return;
  // Only its fault is said: the log follows it and tells when it is whole.
  if (const int err = b.files->WriteWhole(BaseName(s.log.parameter_file_name), data); err != 0)
    Reported(s, err, true);
}

}  // namespace varno
