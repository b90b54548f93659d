// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/history_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/pc.h"
#include "platform/posix_file_system.h"
#include "platform/threads.h"

namespace varno {

namespace {

// What a file that cannot be taken is said as: its name and why.
std::string ReadFault(const std::string& path, int rc) {
  if (rc == EINVAL) return path + ": not a plain file";
  // The shift by 20 turns bytes into MB: 16 << 20 is reported as 16.
  if (rc == EFBIG) return path + ": larger than " + std::to_string(kLargestHistory >> 20) + " MB";
  return path + ": " + std::strerror(rc);
}

}  // namespace

std::string BuildHistoryFromLogs(const std::vector<std::string>& logs, std::string& error) {
  HistoryBuilder builder;
  for (const std::string& log : logs) {
    std::string bytes;
    if (const int rc = ReadRegularFile(log, bytes, kLargestHistory); rc != 0) {
      error = ReadFault(log, rc);
      // One unreadable log discards what the earlier ones gave; error is written only on this
      // path.
      return {};
    }
    builder.AddLog(bytes);
  }
  return builder.Text();
}

HistoryLoader::HistoryLoader(std::string path, Pc& pc) {
  // The thread shares ownership of the shelf and the stop flag, but holds pc by reference, so pc
  // must outlive it.
  thread_ = StartThread([shelf = shelf_, stop = stop_, path = std::move(path), &pc] {
    std::string text;
    if (const int rc = ReadRegularFile(path, text, kLargestHistory); rc != 0) {
      pc.PostDeviceFault("History: " + ReadFault(path, rc) + ", not loaded");
      return;
    }
    if (stop->load()) return;
    CallHistory history = ParseCallHistory(text, stop.get());
    // A stop raised during parsing leaves the shelf unfilled and posts no line.
    if (stop->load()) return;
    // Taken before the move below empties history, and posted only once the shelf is filled.
    const std::string notice = history.Notice();
    shelf->Fill(std::move(history));
    pc.PostDeviceFault(notice);
  });
}

void HistoryLoader::Finish() {
  // Leaves the stop flag alone, so loading runs to its end; a repeated call finds nothing to join.
  if (thread_.joinable()) thread_.join();
}

HistoryLoader::~HistoryLoader() {
  stop_->store(true);
  // Destroying a thread that is still joinable would terminate the program.
  if (thread_.joinable()) thread_.join();
}

}  // namespace varno
