#pragma once
// The real disk: files in one folder, written durably.

#include <string>

#include "platform/backends.h"

namespace varno {

class PosixFileSystem : public FileSystem {
 public:
  // folder: the current folder of the program ("." for the real one).
  explicit PosixFileSystem(std::string folder) : folder_(std::move(folder)) {}
  ~PosixFileSystem() override { Unlock(); }
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  int List(std::vector<std::string>& names) override;
  int Exists(const std::string& name, bool& exists) override;
  int ReadWhole(const std::string& name, std::string& data) override;
  int WriteWhole(const std::string& name, std::string_view data) override;
  int WriteAt(const std::string& name, uint64_t offset, std::string_view data) override;
  int CheckWritable(const std::string& name) override;
  int Lock(const std::string& name) override;
  void Unlock() override;
  int RemoveTemporaries(const std::string& name) override;

  const std::string& folder() const { return folder_; }

 private:
  std::string PathOf(const std::string& name) const;
  std::string folder_;
  int lock_fd_ = -1;
  std::string lock_path_;
};

}  // namespace varno
