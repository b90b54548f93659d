// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real disk: files in one folder, written durably.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/backends.h"

namespace varno {

// The whole file at path, read as the log's files are: only a regular file
// (EISDIR for a folder, EINVAL for a pipe or a device, never waiting for
// one), and EFBIG for one larger than limit. 0 or an errno value.
int ReadRegularFile(const std::string& path, std::string& data, size_t limit = SIZE_MAX);

class PosixFileSystem : public FileSystem {
 public:
  // folder: the current folder of the program ("." for the real one).
  // stall_ms: how long a write to a named pipe or a device may wait while
  // it takes nothing, before it gives up with ETIMEDOUT.
  explicit PosixFileSystem(std::string folder, int stall_ms = kStallMs)
      : folder_(std::move(folder)), stall_ms_(stall_ms) {}
  // A printer that is off line, or a pipe whose reader has stopped, must
  // not hold up the contest for longer than this.
  static constexpr int kStallMs = 3000;
  ~PosixFileSystem() override { Unlock(); }
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  int List(std::vector<std::string>& names) override;
  int Exists(const std::string& name, bool& exists) override;
  int ReadWhole(const std::string& name, std::string& data) override;
  int WriteWhole(const std::string& name, std::string_view data) override;
  int WriteWholeDeferred(const std::string& name, std::string_view data,
                         std::vector<std::string>& folders) override;
  int SyncFolders(const std::vector<std::string>& folders) override;
  int WriteAt(const std::string& name, uint64_t offset, std::string_view data) override;
  int CheckWritable(const std::string& name) override;
  int KindOf(const std::string& name, Kind& kind) override;
  int IdOf(const std::string& name, FileId& id) override;
  int SizeOf(const std::string& name, uint64_t& size) override;
  int Lock(const std::string& name) override;
  int LockLog(const std::string& lock_name, const std::string& log_name) override;
  int WriteLogAt(const std::string& log_name, uint64_t offset, std::string_view data) override;
  void Unlock() override;
  int RemoveTemporaries(const std::string& name) override;

  const std::string& folder() const { return folder_; }

 private:
  std::string PathOf(const std::string& name) const;
  int LockAt(const std::string& path);
  std::string folder_;
  int stall_ms_;
  int lock_fd_ = -1;
  int log_fd_ = -1;  // the log file itself, flocked while it is ours
  std::string lock_path_;
  // The log held by LockLog: its name, and the file at the end of its
  // links (not there yet on a first run) where its records go.
  std::string log_name_;
  std::string log_target_;
};

}  // namespace varno
