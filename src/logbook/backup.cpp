// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/backup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "keyer/keying.h"
#include "logbook/qso_record.h"
#include "logbook/side_writer.h"
#include "platform/backends.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

namespace {

// Below the log's own line, so that both are read at once.
constexpr int kFaultRow = 2;
constexpr int kFaultRows = 2;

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

// On the writer's thread: the result of one write to the backup. A fault
// is said the first time, and the first write that works after it says so.
std::optional<SideNotice> Reported(BackupCopy& b, int err) {
  if (err != 0) {
    // What the backup holds now is not known: the next write there is the
    // whole log.
    b.in_step = false;
    b.reason = std::strerror(err);
    if (b.failing) return std::nullopt;
    b.failing = true;
    return SideNotice{SideNotice::kBackupFault, " Backup " + b.folder + ": " + std::strerror(err) + " "};
  }
  if (!b.failing) return std::nullopt;
  b.failing = false;
  return SideNotice{SideNotice::kBackupWhole, " Backup " + b.folder + " holds the whole log again "};
}

// On the writer's thread: what the changes made of image, into its place
// when the backup is in step, else whole.
std::optional<SideNotice> WriteChanges(BackupCopy& b) {
  int err = 0;
  if (b.in_step && !b.whole_given) {
    if (b.changed_to <= b.changed_from) return std::nullopt;
    err = b.files->WriteAt(b.log_name, b.changed_from,
                           std::string_view(b.image).substr(b.changed_from, b.changed_to - b.changed_from));
  } else {
    err = b.files->WriteWhole(b.log_name, b.image);
    if (err == 0) b.in_step = true;
  }
  b.whole_given = false;
  b.changed_from = b.changed_to = 0;
  return Reported(b, err);
}

// The whole log as the table holds it, QSO n counted (a new QSO is
// written before the log counts it).
std::string LogBytesWith(const System& s, uint16_t n) {
  std::string data = WholeLogBytes(s);
  for (size_t k = data.size() / kQsoRecordSize + 1; k <= n; ++k)
    data.append(CommittedRecordBytes(s, static_cast<uint16_t>(k)));
  return data;
}

void QueueWholeLog(System& s, std::string data) {
  s.side_writer.Queue(SideWriter::Stream::kBackup, true,
                      [copy = s.backup.copy, data = std::move(data)]() mutable {
                        copy->image = std::move(data);
                        copy->whole_given = true;
                      });
}

// The writer's side of the backup, once it is known to be used.
void SetWrites(System& s) {
  s.side_writer.SetWrite(SideWriter::Stream::kBackup, [copy = s.backup.copy] { return WriteChanges(*copy); });
  s.side_writer.SetWrite(
      SideWriter::Stream::kBackupParameters,
      [copy = s.backup.copy, name = BaseName(s.log.parameter_file_name)]() -> std::optional<SideNotice> {
        // Only its fault is said: the log follows it and
        // tells when it is whole.
        if (const int err = copy->files->WriteWhole(name, copy->parameters); err != 0)
          return Reported(*copy, err);
        return std::nullopt;
      });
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

void ShowFaultLine(System& s) {
  if (!s.backup.fault_line.empty()) WriteFaultRows(s, kFaultRow, kFaultRows, s.backup.fault_line);
}

void ClearFaultRows(System& s) {
  const ScopedWindow kept(s.console);
  screen_map::UseCheckArea(s.console);
  const int width = screen_map::kCheckArea.right - screen_map::kCheckArea.left + 1;
  for (int r = 0; r < kFaultRows; ++r) s.console.WriteRunAt(1, kFaultRow + r, ' ', width, 0x1F);
}

}  // namespace

std::string BackupLogName(const System& s) { return BaseName(s.log.log_file_name); }

void CheckBackupAtStart(System& s) {
  BackupState& b = s.backup;
  if (!b.files) return;
  const std::string name = BackupLogName(s);
  b.copy = std::make_shared<BackupCopy>();
  b.copy->files = b.files;
  b.copy->folder = b.folder;
  b.copy->log_name = name;
  const std::string ours = WholeLogBytes(s);
  bool exists = false;
  int err = b.files->Exists(name, exists);
  // A backup log that is the log itself, through a link: a whole copy
  // would be renamed over the log from under its lock.
  FileSystem::FileId theirs_id, ours_id;
  if (err == 0 && exists && b.files->IdOf(name, theirs_id) == 0 &&
      s.pc.files().IdOf(s.files.ResolveFileName(s.log.log_file_name), ours_id) == 0 && theirs_id == ours_id) {
    ShowStartNotice(s, " " + BackupPath(s, name) + " is the log itself: no backup ");
    b.files = nullptr;
    b.copy.reset();
    return;
  }
  b.copy->image = ours;
  SetWrites(s);
  std::string theirs;
  if (err == 0 && exists) err = b.files->ReadWhole(name, theirs);
  if (err != 0) {
    b.copy->failing = true;
    b.copy->reason = std::strerror(err);
    b.fault_line = " Backup " + b.folder + ": " + std::strerror(err) + " ";
    ShowFaultLine(s);
    return;
  }
  if (!exists) {
    // An empty log has its first record at the start of a new file; a
    // longer one goes there whole at the first commit.
    b.copy->in_step = ours.empty();
    return;
  }
  b.copy->in_step = theirs == ours;
  if (b.copy->in_step) return;
  b.held = true;
  ShowStartNotice(s, " " + BackupPath(s, name) + " differs: kept until the next QSO ");
}

void BackupCommittedRecord(System& s, uint16_t n) {
  BackupState& b = s.backup;
  if (!b.files) return;
  b.held = false;
  const std::string record(CommittedRecordBytes(s, n));
  const bool queued = s.side_writer.Queue(SideWriter::Stream::kBackup, false, [copy = b.copy, n, record] {
    const size_t offset = static_cast<size_t>(n - 1) * kQsoRecordSize;
    const size_t end = offset + kQsoRecordSize;
    // A record past the end of what the backup holds goes there with the
    // whole log.
    if (copy->image.size() < offset) copy->in_step = false;
    if (copy->image.size() < end) copy->image.resize(end, '\0');
    copy->image.replace(offset, kQsoRecordSize, record);
    if (copy->changed_to <= copy->changed_from) {
      copy->changed_from = offset;
      copy->changed_to = end;
    } else {
      copy->changed_from = std::min(copy->changed_from, offset);
      copy->changed_to = std::max(copy->changed_to, end);
    }
  });
  // A queue that stopped moving (a stick that hangs) takes the whole log
  // in place of all it held.
  if (!queued) QueueWholeLog(s, LogBytesWith(s, n));
}

void BackupWholeLog(System& s) {
  BackupState& b = s.backup;
  if (!b.files || b.held) return;
  QueueWholeLog(s, WholeLogBytes(s));
}

void BackupParameterFile(System& s, std::string_view data) {
  BackupState& b = s.backup;
  if (!b.files || b.held) return;
  s.side_writer.Queue(SideWriter::Stream::kBackupParameters, true,
                      [copy = b.copy, data = std::string(data)] { copy->parameters = data; });
}

void ShowBackupNotice(System& s, SideNotice& notice) {
  ClearFaultRows(s);  // a shorter line leaves nothing of a longer one before it
  if (notice.kind == SideNotice::kBackupFault) {
    s.backup.fault_line = std::move(notice.text);
    return;
  }
  s.backup.fault_line.clear();
  // The log's own line, when it has one, stays.
  if (s.log.not_on_disk.empty()) ShowDiskNotice(s, notice.text, 0x1F);
}

void RedrawBackupFault(System& s) { ShowFaultLine(s); }

std::string BackupEndNote(System& s, bool writes_done) {
  const BackupState& b = s.backup;
  if (!b.files || b.held) return {};
  const std::string lacks = "backup " + BackupPath(s, BackupLogName(s)) + " does not hold the whole log";
  if (!writes_done) return lacks + ": its writes did not end in time";
  // The writer is at rest: what it knows can be read here.
  if (b.copy->failing) return lacks + ": " + b.copy->reason;
  if (!b.copy->in_step) return lacks;
  return {};
}

}  // namespace varno
