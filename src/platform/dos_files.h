// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files of the current folder as a DOS program meets them: names found
// whatever their case, a file error that ends the run as a run-time error
// (except where a caller asks for the error back: the Try writes), and the
// files of the log claimed for this run. Beside the Pc, on its disk.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends.h"

namespace varno {

// Run-time error numbers, as DOS programs report them.
namespace runtime_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kSharingViolation = 32;  // the log is kept by another run
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kInvalidNumericFormat = 106;
inline constexpr int kRangeCheckError = 201;
inline constexpr int kHeapOverflow = 203;
}  // namespace runtime_error

// The end of the run, thrown from deep inside the flow and caught at the
// top (RunProgram). Code is the exit code; a non-empty report is printed
// on standard error once the terminal is back. where is what a run-time
// error names: the operation, the file and the reason.
struct ProgramHalt {
  int code;
  std::string report;
  std::string where;
};

// Ends the run with an exit code and no report.
[[noreturn]] void Halt(int code);
// Ends the run with "Runtime error <code> at <where>" and exit code code.
[[noreturn]] void RunError(int code, std::string_view where);
// The run-time error number of an errno value met while reading or
// writing a file.
int RuntimeCodeOf(int err, bool writing);

class DosFiles {
 public:
  explicit DosFiles(FileSystem& disk) : disk_(disk) {}
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // DOS ignores case: an existing file is found whatever the case of its
  // name; a new one is made as named. The claimed log's file is the one
  // found when it was claimed: its name is not looked up again.
  std::string ResolveFileName(const std::string& name);
  bool FileExists(const std::string& name);
  // The whole file; a missing file or a read error ends the run.
  std::string ReadFile(const std::string& name);
  // The size of the file, without reading it; an error ends the run.
  uint64_t FileSize(const std::string& name);
  // The lines of a text file, without their line ends.
  std::vector<std::string> ReadTextLines(const std::string& name);
  // Replaces the file whole, durably (temporary file and rename).
  void WriteFile(const std::string& name, std::string_view data);
  // Writes the bytes at offset (creating the file), durably.
  void WriteFileAt(const std::string& name, uint64_t offset, std::string_view data);
  // As the two above, but a failure comes back as an errno value (0 when
  // written) and the run goes on: for the log, which must outlive a bad
  // disk. A write at an offset of the claimed log goes straight to the
  // file its name led to at the claim: a commit is an open, a write, a
  // sync and a close.
  int TryWriteFile(const std::string& name, std::string_view data);
  // As WriteFile and TryWriteFile, the folder's sync left to SyncFolders
  // (folders gathers where it is due), for files replaced together.
  void WriteFileDeferred(const std::string& name, std::string_view data, std::vector<std::string>& folders);
  int TryWriteFileDeferred(const std::string& name, std::string_view data, std::vector<std::string>& folders);
  int SyncFolders(const std::vector<std::string>& folders) { return disk_.SyncFolders(folders); }
  // 0 with the file's bytes, or the errno of the failure.
  int TryReadFile(const std::string& name, std::string& data);
  int TryWriteFileAt(const std::string& name, uint64_t offset, std::string_view data);

  // --- Keeping a log. Each ends the run with a run-time error naming
  // file_name when it cannot be done.
  // The folder of file_name must take new files.
  void CheckFolderWritable(const std::string& file_name);
  // file_name must be a regular file (through links) or not there yet: a
  // named pipe, a device or a folder would hang the run or be replaced by
  // it, so the run ends naming what it is.
  void CheckRegularOrAbsent(const std::string& file_name);
  // Claims the files of the log named log_name for this run, whatever the
  // case the name is typed in and whatever links lead to the log file; a
  // second run on them is refused. Held until ReleaseLog or the end of the
  // process.
  void ClaimLog(const std::string& log_name, const std::string& file_name);
  void ReleaseLog();
  // Removes what a run cut short left of a whole-file write of the file
  // name; only with the log claimed.
  void RemoveLeftovers(const std::string& name);
  // The lock file of a log: its name in capitals, hidden.
  static std::string LockFileName(const std::string& log_name);

 private:
  [[noreturn]] void FileError(int err, const char* operation, const std::string& name);
  int Resolve(const std::string& name, std::string& resolved);
  int WriteAtResolved(const std::string& name, const std::string& resolved, uint64_t offset,
                      std::string_view data);
  bool IsClaimedLog(const std::string& name) const { return claimed_ && name == log_file_; }

  FileSystem& disk_;
  bool claimed_ = false;
  std::string log_file_;      // the log's file name as the program names it
  std::string log_resolved_;  // and the file it was found to be at the claim
};

}  // namespace varno
