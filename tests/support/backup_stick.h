// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A backup folder of its own, as a USB stick the operator names, its disk
// one that fails on demand: a harness that is never started lends both.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "contest/startup.h"
#include "support/harness.h"

namespace varno::testing {

// The name the operator gave the folder, as the notices show it.
constexpr const char* kStickName = "/media/STICK";

struct Stick {
  Harness folder;
  RunSettings Settings() {
    RunSettings settings;
    settings.backup_folder = kStickName;
    settings.backup_files = &folder.disk();
    return settings;
  }
  bool Has(const std::string& name) const { return folder.HasFile(name); }
  std::string File(const std::string& name) const { return folder.File(name); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.folder()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace varno::testing
