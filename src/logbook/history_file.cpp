// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/history_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "platform/pc.h"
#include "platform/threads.h"

namespace varno {

namespace {

// Reads whole files into memory, to build one history text from several logs or, on a worker
// thread, to parse a history and fill the shared shelf. A read failure becomes text:
// BuildHistoryFromLogs hands it back in error, the loader posts it to the Pc.
std::optional<std::string> ReadWhole(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::string BuildHistoryFromLogs(const std::vector<std::string>& logs, std::string& error) {
  HistoryBuilder builder;
  for (const std::string& log : logs) {
    const std::optional<std::string> bytes = ReadWhole(log, error);
    // One unreadable log discards what the earlier ones gave, so no partial history is returned.
    if (!bytes) return {};
    builder.AddLog(*bytes);
  }
  return builder.Text();
}

HistoryLoader::HistoryLoader(std::string path, Pc& pc) {
  thread_ = StartThread([shelf = shelf_, path = std::move(path), &pc] {
    std::string error;
    const std::optional<std::string> text = ReadWhole(path, error);
    if (!text) {
      pc.PostDeviceFault("History: " + error);
      return;
    }
    CallHistory history = ParseCallHistory(*text);
    // Read before the move, which may leave history emptied.
    const size_t damaged = history.damaged;
    shelf->Fill(std::move(history));
    if (damaged > 0)
      pc.PostDeviceFault("History: " + std::to_string(damaged) +
                         (damaged == 1 ? " damaged line skipped" : " damaged lines skipped"));
  });
}

HistoryLoader::~HistoryLoader() {
  // Destroying a std::thread that is still joinable would terminate the program.
  if (thread_.joinable()) thread_.join();
}

}  // namespace varno
