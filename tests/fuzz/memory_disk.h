// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The disk of a fuzz run: the files of one folder, in memory. A fuzzer
// runs its target thousands of times a second; a real folder would spend
// that time in fsync.

#include <cerrno>
#include <map>
#include <string>

#include "platform/backends.h"

namespace varno::fuzzing {

class MemoryDisk : public FileSystem {
 public:
  void Put(const std::string& name, std::string_view data) { files_[name] = std::string(data); }
  // The file's bytes; empty when there is none.
  std::string Get(const std::string& name) const {
    const auto it = files_.find(name);
    return it == files_.end() ? std::string() : it->second;
  }

  int List(std::vector<std::string>& names) override {
    names.clear();
    for (const auto& [name, data] : files_) names.push_back(name);
    return 0;
  }
  int Exists(const std::string& name, bool& exists) override {
    exists = files_.count(name) != 0;
    return 0;
  }
  int ReadWhole(const std::string& name, std::string& data) override {
    const auto it = files_.find(name);
    if (it == files_.end()) return ENOENT;
    data = it->second;
    return 0;
  }
  int WriteWhole(const std::string& name, std::string_view data) override {
    Put(name, data);
    return 0;
  }
  int WriteAt(const std::string& name, uint64_t offset, std::string_view data) override {
    std::string& file = files_[name];
    if (file.size() < offset + data.size()) file.resize(offset + data.size());
    file.replace(offset, data.size(), data);
    return 0;
  }
  int CheckWritable(const std::string&) override { return 0; }
  int Lock(const std::string&) override { return 0; }
  void Unlock() override {}
  int RemoveTemporaries(const std::string&) override { return 0; }

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace varno::fuzzing
