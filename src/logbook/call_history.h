// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The call history: the county each station gave in earlier contests, so
// that the county can be proposed before it is typed. Read from a plain
// text file ("CALL LETTER" a line, "#" comments, any case), built from
// earlier logs, and handed over from the thread that loads it.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varno {

struct CallHistory {
  // Sorted by call, each call once: the call without any "/" and its letter.
  std::vector<std::pair<std::string, char>> calls;
  size_t damaged = 0;  // lines that were neither a call and letter nor a comment

  // The county letter the history knows for call, or 0.
  char LetterOf(std::string_view call) const;
  // The first entry whose call begins with prefix, and the end of that run.
  std::pair<size_t, size_t> Beginning(std::string_view prefix) const;
};

// Reads the text of a history file; a later line for a call wins.
CallHistory ParseCallHistory(std::string_view text);

// Gathers the latest county of each call from earlier logs (their 53-byte
// records), to be written out as a history file.
class HistoryBuilder {
 public:
  // The records of one log; a cut record at the end is left out.
  void AddLog(std::string_view bytes);
  size_t Logs() const { return logs_; }
  // "CALL LETTER" a line, sorted by call, after one comment line.
  std::string Text() const;

 private:
  struct Latest {
    std::string call;
    char letter;
    std::string when;  // YYMMDDHHMM with the century, so later sorts later
    size_t order;      // log and record order breaks ties
  };
  std::vector<Latest> seen_;
  size_t logs_ = 0;
};

// Where the loading thread leaves the history; the entry loop only looks,
// and never waits: until it is filled there is no history.
class HistoryShelf {
 public:
  void Fill(CallHistory history) {
    history_ = std::move(history);
    ready_.store(true, std::memory_order_release);
  }
  const CallHistory* Ready() const { return ready_.load(std::memory_order_acquire) ? &history_ : nullptr; }

 private:
  CallHistory history_;
  std::atomic<bool> ready_{false};
};

}  // namespace varno
