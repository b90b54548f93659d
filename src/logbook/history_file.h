// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The call history's files: built from earlier logs for "varno --history",
// and loaded for the run on a thread of its own, so the start never waits.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logbook/call_history.h"

namespace varno {

class Pc;

// The history file's text from the logs named, in their order. Empty, with
// the reason in error, when one of them cannot be read.
std::string BuildHistoryFromLogs(const std::vector<std::string>& logs, std::string& error);

// Loads the file at path into its shelf. A file that cannot be read, or
// damaged lines skipped, are said in one line of the check area.
class HistoryLoader {
 public:
  HistoryLoader(std::string path, Pc& pc);
  ~HistoryLoader();  // waits for the thread: the Pc it reports to outlives it
  HistoryLoader(const HistoryLoader&) = delete;
  HistoryLoader& operator=(const HistoryLoader&) = delete;

  std::shared_ptr<const HistoryShelf> Shelf() const { return shelf_; }

 private:
  std::shared_ptr<HistoryShelf> shelf_ = std::make_shared<HistoryShelf>();
  std::thread thread_;
};

}  // namespace varno
