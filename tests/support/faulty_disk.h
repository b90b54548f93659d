// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The test's disk: the real files of a folder, with faults on demand (a
// full disk, a write cut short, a folder that takes no writes), as a
// wrapper around the real file system.

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/posix_file_system.h"

namespace varno::testing {

class FaultyDisk : public FileSystem {
 public:
  explicit FaultyDisk(std::string folder) : folder_(folder), real_(std::move(folder)) {}

  // Every write from now on fails with err (ENOSPC: the disk is full).
  void FailWrites(int err) { write_error_ = err; }
  // A disk with no room left: what needs new room fails with ENOSPC (a
  // whole file, a write past the end of a file); overwriting bytes a file
  // already has still works.
  void Fill() { full_ = true; }
  // The folder takes no writes at all, as on a read-only mount.
  void MakeReadOnly() {
    read_only_ = true;
    write_error_ = EROFS;
  }
  // Whole-file writes of `name` fail with err; writes in its place work.
  void FailWholeWritesOf(std::string name, int err) {
    whole_name_ = std::move(name);
    whole_error_ = err;
  }
  // Every write from now on waits until LetWritesGo, as on a stick that
  // stopped answering.
  void HoldWrites() {
    std::lock_guard lock(hold_mutex_);
    held_ = true;
  }
  void LetWritesGo() {
    {
      std::lock_guard lock(hold_mutex_);
      held_ = false;
    }
    hold_cv_.notify_all();
  }
  void Heal() {
    whole_error_ = 0;
    write_error_ = 0;
    full_ = false;
    read_only_ = false;
  }
  int writes() const { return writes_; }
  int reads() const { return reads_; }
  // Names looked up in the folder so far: listings, and files asked after.
  int lookups() const { return lookups_; }

  int List(std::vector<std::string>& names) override {
    ++lookups_;
    return real_.List(names);
  }
  int Exists(const std::string& name, bool& exists) override {
    ++lookups_;
    return real_.Exists(name, exists);
  }
  int ReadWhole(const std::string& name, std::string& data) override {
    ++reads_;
    return real_.ReadWhole(name, data);
  }
  int WriteWhole(const std::string& name, std::string_view data) override {
    WaitWhileHeld();
    ++writes_;
    if (write_error_) return write_error_;
    if (full_) return ENOSPC;
    if (whole_error_ && name == whole_name_) return whole_error_;
    return real_.WriteWhole(name, data);
  }
  int WriteWholeDeferred(const std::string& name, std::string_view data,
                         std::vector<std::string>& folders) override {
    WaitWhileHeld();
    ++writes_;
    if (write_error_) return write_error_;
    if (full_) return ENOSPC;
    if (whole_error_ && name == whole_name_) return whole_error_;
    return real_.WriteWholeDeferred(name, data, folders);
  }
  int SyncFolders(const std::vector<std::string>& folders) override { return real_.SyncFolders(folders); }
  int WriteAt(const std::string& name, uint64_t offset, std::string_view data) override {
    if (const int err = WriteFault(name, offset, data); err != 0) return err;
    return real_.WriteAt(name, offset, data);
  }
  int WriteLogAt(const std::string& name, uint64_t offset, std::string_view data) override {
    if (const int err = WriteFault(name, offset, data); err != 0) return err;
    return real_.WriteLogAt(name, offset, data);
  }
  int CheckWritable(const std::string& name) override {
    return read_only_ ? EROFS : real_.CheckWritable(name);
  }
  int KindOf(const std::string& name, Kind& kind) override {
    ++lookups_;
    return real_.KindOf(name, kind);
  }
  int IdOf(const std::string& name, FileId& id) override { return real_.IdOf(name, id); }
  int SizeOf(const std::string& name, uint64_t& size) override { return real_.SizeOf(name, size); }
  int Lock(const std::string& name) override { return read_only_ ? EROFS : real_.Lock(name); }
  int LockLog(const std::string& lock_name, const std::string& log_name) override {
    return read_only_ ? EROFS : real_.LockLog(lock_name, log_name);
  }
  void Unlock() override { real_.Unlock(); }
  int RemoveTemporaries(const std::string& name) override {
    return read_only_ ? EROFS : real_.RemoveTemporaries(name);
  }

 private:
  // The fault a write at offset meets, or 0.
  int WriteFault(const std::string& name, uint64_t offset, std::string_view data) {
    WaitWhileHeld();
    ++writes_;
    if (write_error_) return write_error_;
    if (full_) {
      std::error_code missing;
      const uintmax_t size = std::filesystem::file_size(std::filesystem::path(folder_) / name, missing);
      if (missing || offset + data.size() > size) return ENOSPC;
    }
    return 0;
  }

  void WaitWhileHeld() {
    std::unique_lock lock(hold_mutex_);
    hold_cv_.wait(lock, [this] { return !held_; });
  }

  std::string folder_;
  PosixFileSystem real_;
  std::mutex hold_mutex_;
  std::condition_variable hold_cv_;
  bool held_ = false;  // guarded by hold_mutex_
  std::atomic<int> write_error_{0};
  std::atomic<bool> full_{false};
  std::atomic<bool> read_only_{false};
  std::atomic<int> writes_{0};
  std::atomic<int> reads_{0};
  std::atomic<int> lookups_{0};
  std::string whole_name_;  // set before the run
  std::atomic<int> whole_error_{0};
};

}  // namespace varno::testing
