// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The call history: the county each station gave in earlier contests, so
// that the county can be proposed before it is typed, and the calls an
// operator expects to hear, for the partial checks. Read from the files
// operators already keep (varno's own "CALL LETTER", TLF's "CALL,EXCH",
// a call history CSV with an "!!Order!!" line, a super check partial list
// of one call a line), built from earlier logs, and handed over from the
// thread that loads it.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/mapped_allocator.h"

namespace varno {

struct CountyTable;

// A history's calls and counties, in blocks of their own (see
// MappedAllocator): half a million of them must not slow the quit.
using HistoryCalls = std::vector<std::pair<std::string, std::string>,
                                 MappedAllocator<std::pair<std::string, std::string>>>;

struct CallHistory {
  // Sorted by call, each call once: the call without its "/L", and its
  // county as the file gave it, in code page 865 capitals: one letter, a
  // county's abbreviation ("OSL", "TR\x9D" or "TROE"), or empty (a call
  // the history knows without a county).
  HistoryCalls calls;
  size_t with_county = 0;  // calls whose county is known
  size_t skipped = 0;      // lines that were neither a call (and county) nor a comment

  // The county letter the history knows for call, through the county
  // table for an abbreviation; 0 when it knows none.
  char LetterOf(std::string_view call, const CountyTable& counties) const;
  // The first entry whose call begins with prefix, and the end of that run.
  std::pair<size_t, size_t> Beginning(std::string_view prefix) const;
  // What was taken, for the check area: "History: 41 227 calls, 3 012
  // with a county, 2 lines skipped".
  std::string Notice() const;
};

// Reads the text of a history file; a later line for a call wins. When
// stop turns true the reading ends early with what it has.
CallHistory ParseCallHistory(std::string_view text, const std::atomic<bool>* stop = nullptr);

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
