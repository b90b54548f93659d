// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A second copy of the log in a folder of the operator's choice (a USB
// stick, a network share), written as the log is: each committed record,
// each whole log, and the parameter file at the quit. A backup that fails
// never stops the contest: it is said once in the check area and tried
// again at each later commit.

#include <cstdint>
#include <string>
#include <string_view>

namespace varno {

struct System;
class FileSystem;

struct BackupState {
  FileSystem* files = nullptr;  // the backup folder's disk; null: no backup
  std::string folder;           // as the operator named it, for the notices
  // The backup's log holds what the log file holds, so a record can go
  // into its place; otherwise the next write there is the whole log.
  bool in_step = false;
  // A log found there at start that differs from this one: perhaps the
  // only copy of another contest, so it is left as it is until the
  // operator logs (or changes) a QSO.
  bool held = false;
  bool failing = false;  // the last write failed, and the operator was told
};

// The backup log's name in its folder: the log file's own name.
std::string BackupLogName(const System& s);
// After the log is loaded: compares the backup's log with it and names a
// backup that differs, in one line of the check area.
void CheckBackupAtStart(System& s);
// After QSO n's committed record went to the log file (main_ok: without a
// fault the log's own notice has to show).
void BackupCommittedRecord(System& s, uint16_t n, bool main_ok);
// After the whole log was written anew.
void BackupWholeLog(System& s);
// After the parameter file was written, with its bytes.
void BackupParameterFile(System& s, std::string_view data);

}  // namespace varno
