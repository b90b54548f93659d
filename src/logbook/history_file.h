// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The call history's files: built from earlier logs for "varno --history",
// and loaded for the run on a thread of its own, so the start never waits.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logbook/call_history.h"

namespace varno {

class Pc;

// A real history is a few MB; a larger file is refused, not read.
inline constexpr size_t kLargestHistory = size_t{16} << 20;

// The history file's text from the logs named, in their order. Empty, with
// the reason in error, when one of them cannot be read (a folder, a pipe or
// a device is never opened as a log).
std::string BuildHistoryFromLogs(const std::vector<std::string>& logs, std::string& error);

// Loads the file at path into its shelf, and says in one line of the check
// area what it took, or why it took nothing: only a regular file no larger
// than kLargestHistory is read, so a pipe or a device never holds it.
class HistoryLoader {
 public:
  HistoryLoader(std::string path, Pc& pc);
  // Stops the reading and waits for the thread (the Pc it reports to
  // outlives it): a quit waits for one read of a bounded file at most.
  ~HistoryLoader();
  HistoryLoader(const HistoryLoader&) = delete;
  HistoryLoader& operator=(const HistoryLoader&) = delete;

  std::shared_ptr<const HistoryShelf> Shelf() const { return shelf_; }
  // Waits until the file is loaded or refused, and its line said.
  void Finish();

 private:
  std::shared_ptr<HistoryShelf> shelf_ = std::make_shared<HistoryShelf>();
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

}  // namespace varno
