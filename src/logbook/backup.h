// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A second copy of the log in a folder of the operator's choice (a USB
// stick, a network share), written as the log is: each committed record,
// each whole log, and the parameter file at the quit. The copy is written
// on the side writer's thread after the log's own write, so a slow stick
// costs the entry line nothing. A backup that fails never stops the
// contest: its line stays in the check area until a write works again,
// and every later commit tries again; the quit says on standard error when
// the folder is left without the whole log.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "system_fwd.h"

namespace varno {

struct SideNotice;
class FileSystem;

// What the writer's thread knows of the backup's log; only that thread
// touches it once the first write is queued.
struct BackupCopy {
  FileSystem* files = nullptr;
  std::string folder;    // as the operator named it, for the notices
  std::string log_name;  // in the folder
  std::string image;     // the log as the backup is to hold it
  // The backup's log holds image, so a record can go into its place;
  // otherwise the next write there is the whole log.
  bool in_step = false;
  // The bytes of image changed since the last write: from, up to (not
  // with) to; a whole log handed over is written whole.
  size_t changed_from = 0;
  size_t changed_to = 0;
  bool whole_given = false;
  std::string parameters;  // the parameter file's bytes, when given
  bool failing = false;    // the last write failed, and the operator was told
  std::string reason;      // of the last failure
};

struct BackupState {
  FileSystem* files = nullptr;  // the backup folder's disk; null: no backup
  std::string folder;           // as the operator named it, for the notices
  // A log found there at start that differs from this one: perhaps the
  // only copy of another contest, so it is left as it is until the
  // operator logs (or changes) a QSO.
  bool held = false;
  // The fault line shown since the last write failed, redrawn between
  // keys until a write works again; empty when the backup is whole.
  std::string fault_line;
  std::shared_ptr<BackupCopy> copy;
};

// The backup log's name in its folder: the log file's own name.
std::string BackupLogName(const System& s);
// After the log is loaded: compares the backup's log with it and names a
// backup that differs, in one line of the check area. A backup log that
// is the log file itself (a link to it) is refused: no backup that run.
void CheckBackupAtStart(System& s);
// After QSO n's committed record went to the log file.
void BackupCommittedRecord(System& s, uint16_t n);
// After the whole log was written anew.
void BackupWholeLog(System& s);
// After the parameter file was written, with its bytes.
void BackupParameterFile(System& s, std::string_view data);
// What the writer's thread said of the backup, on the main flow.
void ShowBackupNotice(System& s, SideNotice& notice);
// Between keys: the fault line again over whatever the check lists drew.
void RedrawBackupFault(System& s);
// At the end of the run, once the writes are done or their time is up:
// empty, or the line that says the folder does not hold the whole log.
std::string BackupEndNote(System& s, bool writes_done);

}  // namespace varno
