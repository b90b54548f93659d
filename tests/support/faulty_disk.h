#pragma once
// The test's disk: the real files of a folder, with faults on demand (a
// full disk, a write cut short), as a wrapper around the real file system.

#include <atomic>
#include <string>

#include "platform/posix_file_system.h"

namespace varno::testing {

class FaultyDisk : public FileSystem {
 public:
  explicit FaultyDisk(std::string folder) : real_(std::move(folder)) {}

  // Every write from now on fails with err (ENOSPC: the disk is full).
  void FailWrites(int err) { write_error_ = err; }
  void Heal() { write_error_ = 0; }
  int writes() const { return writes_; }

  int List(std::vector<std::string>& names) override { return real_.List(names); }
  int Exists(const std::string& name, bool& exists) override { return real_.Exists(name, exists); }
  int ReadWhole(const std::string& name, std::string& data) override { return real_.ReadWhole(name, data); }
  int WriteWhole(const std::string& name, std::string_view data) override {
    ++writes_;
    return write_error_ ? write_error_.load() : real_.WriteWhole(name, data);
  }
  int WriteAt(const std::string& name, uint64_t offset, std::string_view data) override {
    ++writes_;
    return write_error_ ? write_error_.load() : real_.WriteAt(name, offset, data);
  }

 private:
  PosixFileSystem real_;
  std::atomic<int> write_error_{0};
  std::atomic<int> writes_{0};
};

}  // namespace varno::testing
