// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/ascii.h"

namespace varno {

// Finds files by DOS-style names and turns errno values into run-time errors that end the run.
// File names pass through Resolve before the disk sees them, except in CheckFolderWritable, which
// hands its name over as given. The plain methods pass a failure to FileError, which throws
// ProgramHalt, while the Try methods return the errno. ClaimLog fixes the path of the log, and
// until ReleaseLog both Resolve and WriteAtResolved treat that name specially.
void Halt(int code) { throw ProgramHalt{code, {}, {}}; }

void RunError(int code, std::string_view where) {
  // where is copied into the exception because callers such as FileError pass a temporary string,
  // which is gone once the stack unwinds.
  throw ProgramHalt{code, "Runtime error " + std::to_string(code) + " at " + std::string(where),
                    std::string(where)};
}

// writing matters only for errno values not listed here: EIO gives 100 when reading and 101 when
// writing, but EACCES gives 5 either way.
int RuntimeCodeOf(int err, bool writing) {
  switch (err) {
    case ENOENT:
      return runtime_error::kFileNotFound;
    case ENOTDIR:
      return runtime_error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return runtime_error::kAccessDenied;
    default:
      return writing ? runtime_error::kDiskWriteError : runtime_error::kDiskReadError;
  }
}

void DosFiles::FileError(int err, const char* operation, const std::string& name) {
  // Any other word counts as writing, so "cleaning up after" reports 101 for an unlisted errno. A
  // new operation that only reads must be added to this test.
  const bool writing = std::strcmp(operation, "reading") != 0 && std::strcmp(operation, "searching") != 0;
  RunError(RuntimeCodeOf(err, writing), std::string(operation) + " " + name + ": " + std::strerror(err));
}

// Returning 0 does not mean the file exists: with no match, resolved stays the name as given,
// which is how a new file gets its name.
int DosFiles::Resolve(const std::string& name, std::string& resolved) {
  // The name must be spelled exactly as it was given to ClaimLog; another spelling takes the
  // ordinary lookup below.
  if (IsClaimedLog(name)) {
    resolved = log_resolved_;
    return 0;
  }
  resolved = name;
  bool exists = false;
  // An exact match wins over names differing in case. An error here counts as no match and leaves
  // the answer to the listing.
  if (disk_.Exists(name, exists) == 0 && exists) return 0;
  std::vector<std::string> names;
  if (const int err = disk_.List(names); err != 0) return err;
  std::sort(names.begin(), names.end());  // the same choice every run
  // With both "Test.log" and "TEST.LOG" present, "test.log" finds "TEST.LOG", since capitals sort
  // first.
  for (const std::string& candidate : names)
    if (SameIgnoringCase(candidate, name)) {
      resolved = candidate;
      break;
    }
  return 0;
}

std::string DosFiles::ResolveFileName(const std::string& name) {
  std::string resolved;
  if (const int err = Resolve(name, resolved); err != 0) FileError(err, "searching", name);
  return resolved;
}

bool DosFiles::FileExists(const std::string& name) {
  bool exists = false;
  const std::string resolved = ResolveFileName(name);
  // Asked again because the lookup also succeeds for a name that matches nothing.
  if (const int err = disk_.Exists(resolved, exists); err != 0) FileError(err, "searching", name);
  return exists;
}

std::string DosFiles::ReadFile(const std::string& name) {
  std::string data;
  const std::string resolved = ResolveFileName(name);
  if (const int err = disk_.ReadWhole(resolved, data); err != 0) FileError(err, "reading", resolved);
  return data;
}

uint64_t DosFiles::FileSize(const std::string& name) {
  uint64_t size = 0;
  const std::string resolved = ResolveFileName(name);
  if (const int err = disk_.SizeOf(resolved, size); err != 0) FileError(err, "reading", resolved);
  return size;
}

// CR LF, a lone CR and a lone LF each end a line: "a\r\nb\rc\n\nd" gives "a", "b", "c", an empty
// line and "d".
std::vector<std::string> DosFiles::ReadTextLines(const std::string& name) {
  const std::string data = ReadFile(name);
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  for (; i < data.size(); ++i) {
    const char c = data[i];
    if (c == 0x1A) break;  // Ctrl-Z ends a DOS text file
    if (c == '\r') {
      // Steps over the LF of a pair, which would otherwise add an empty line. The bounds test
      // covers a CR as the last byte.
      if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
      lines.push_back(std::move(line));
      // A moved-from string has unspecified contents, so it is cleared before reuse.
      line.clear();
    } else if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  // Keeps a last line that has no line end, also one cut off by Ctrl-Z. Text ending in a line end
  // gains no extra empty line.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

void DosFiles::WriteFile(const std::string& name, std::string_view data) {
  const std::string resolved = ResolveFileName(name);
  if (const int err = disk_.WriteWhole(resolved, data); err != 0) FileError(err, "writing", resolved);
}

// Needs both names: the claim is recognised by the caller's name, while the bytes go to the
// resolved one.
int DosFiles::WriteAtResolved(const std::string& name, const std::string& resolved, uint64_t offset,
                              std::string_view data) {
  return IsClaimedLog(name) ? disk_.WriteLogAt(resolved, offset, data)
                            : disk_.WriteAt(resolved, offset, data);
}

void DosFiles::WriteFileAt(const std::string& name, uint64_t offset, std::string_view data) {
  const std::string resolved = ResolveFileName(name);
  if (const int err = WriteAtResolved(name, resolved, offset, data); err != 0)
    FileError(err, "writing", resolved);
}

int DosFiles::TryWriteFile(const std::string& name, std::string_view data) {
  std::string resolved;
  if (const int err = Resolve(name, resolved); err != 0) return err;
  // Whole-file writes take this call even for the claimed log; only writes at an offset use
  // WriteLogAt.
  return disk_.WriteWhole(resolved, data);
}

void DosFiles::WriteFileDeferred(const std::string& name, std::string_view data,
                                 std::vector<std::string>& folders) {
  const std::string resolved = ResolveFileName(name);
  if (const int err = disk_.WriteWholeDeferred(resolved, data, folders); err != 0)
    FileError(err, "writing", resolved);
}

int DosFiles::TryWriteFileDeferred(const std::string& name, std::string_view data,
                                   std::vector<std::string>& folders) {
  std::string resolved;
  if (const int err = Resolve(name, resolved); err != 0) return err;
  return disk_.WriteWholeDeferred(resolved, data, folders);
}

int DosFiles::TryReadFile(const std::string& name, std::string& data) {
  std::string resolved;
  // When the lookup fails, data is left untouched.
  if (const int err = Resolve(name, resolved); err != 0) return err;
  return disk_.ReadWhole(resolved, data);
}

int DosFiles::TryWriteFileAt(const std::string& name, uint64_t offset, std::string_view data) {
  std::string resolved;
  if (const int err = Resolve(name, resolved); err != 0) return err;
  return WriteAtResolved(name, resolved, offset, data);
}

// The lookup serves only the message; if it fails too, the run ends with that "searching" error
// instead.
void DosFiles::CheckFolderWritable(const std::string& file_name) {
  if (const int err = disk_.CheckWritable(file_name); err != 0)
    RunError(RuntimeCodeOf(err, true),
             "writing in the folder of " + ResolveFileName(file_name) + ": " + std::strerror(err));
}

void DosFiles::CheckRegularOrAbsent(const std::string& file_name) {
  const std::string resolved = ResolveFileName(file_name);
  FileSystem::Kind kind = FileSystem::Kind::kNone;
  if (const int err = disk_.KindOf(resolved, kind); err != 0) FileError(err, "searching", resolved);
  // Each refused kind must set this before the message is built, so a new Kind needs its own case.
  const char* what = nullptr;
  switch (kind) {
    case FileSystem::Kind::kNone:
    case FileSystem::Kind::kRegular:
      return;
    case FileSystem::Kind::kFolder:
      what = "a folder";
      break;
    case FileSystem::Kind::kPipe:
      what = "a named pipe";
      break;
    case FileSystem::Kind::kDevice:
      what = "a device";
      break;
    case FileSystem::Kind::kOther:
      what = "a socket or other special file";
      break;
  }
  RunError(runtime_error::kAccessDenied,
           "opening " + resolved + ": it is " + what + ", and varno keeps its files only in regular files");
}

std::string DosFiles::LockFileName(const std::string& log_name) {
  // A log name given with a folder ("LOGS/TEST") keeps its lock there.
  const size_t slash = log_name.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string name = log_name.substr(0, base) + "." + log_name.substr(base) + ".LCK";
  // Starts at base, so the folder keeps its case: "logs/test" gives "logs/.TEST.LCK". Only a to z
  // are changed.
  for (size_t i = base; i < name.size(); ++i)
    if (name[i] >= 'a' && name[i] <= 'z') name[i] = static_cast<char>(name[i] - 'a' + 'A');
  return name;
}

void DosFiles::ClaimLog(const std::string& log_name, const std::string& file_name) {
  // Looked up once, here: every later write of the log goes to the file
  // found now, whatever comes into the folder meanwhile.
  const std::string resolved = ResolveFileName(file_name);
  const int err = disk_.LockLog(LockFileName(log_name), resolved);
  // Tested first because RuntimeCodeOf does not list this value and would report it as a disk
  // write error.
  if (err == EWOULDBLOCK)
    RunError(runtime_error::kSharingViolation,
             "opening " + resolved + ": the log is in use by another varno");
  if (err != 0)
    RunError(RuntimeCodeOf(err, true),
             "locking " + resolved + " (" + LockFileName(log_name) + "): " + std::strerror(err));
  // Reached only with the lock held, since RunError throws; a refused claim leaves these fields as
  // they were.
  claimed_ = true;
  log_file_ = file_name;
  log_resolved_ = resolved;
}

void DosFiles::ReleaseLog() {
  // The two stored names may stay, as IsClaimedLog ignores them once this is false.
  claimed_ = false;
  disk_.Unlock();
}

void DosFiles::RemoveLeftovers(const std::string& name) {
  // For the claimed log this yields the path fixed at the claim, so the cleanup concerns the same
  // file the log writes go to.
  const std::string resolved = ResolveFileName(name);
  if (const int err = disk_.RemoveTemporaries(resolved); err != 0)
    FileError(err, "cleaning up after", resolved);
}

}  // namespace varno
