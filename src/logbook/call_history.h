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
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/mapped_allocator.h"

namespace varno {

struct CountyTable;

// A history's calls and counties, sorted by call: the text of all of them
// in one block, a small entry a call in another (see MappedAllocator), so
// that half a million calls take a few huge pages and never slow the quit.
class HistoryCalls {
 public:
  using value_type = std::pair<std::string_view, std::string_view>;  // the call, its county
  class Iterator {
   public:
    Iterator(const HistoryCalls* calls, size_t at) : calls_(calls), at_(at) {}
    value_type operator*() const { return (*calls_)[at_]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    const HistoryCalls* calls_;
    size_t at_;
  };
  // The longest call or county text an entry holds.
  static constexpr size_t kLongest = 255;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  value_type operator[](size_t i) const {
    const Entry& e = entries_[i];
    return {std::string_view(text_.data() + e.at, e.call),
            std::string_view(text_.data() + e.at + e.call, e.county)};
  }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }
  // Room for `calls` entries of `bytes` of text in all.
  void Reserve(size_t calls, size_t bytes) {
    entries_.reserve(calls);
    text_.reserve(bytes);
  }
  // Appended last: the caller keeps the order by call. Texts longer than
  // kLongest are cut.
  void Add(std::string_view call, std::string_view county) {
    call = call.substr(0, kLongest);
    county = county.substr(0, kLongest);
    entries_.push_back({static_cast<uint32_t>(text_.size()), static_cast<uint8_t>(call.size()),
                        static_cast<uint8_t>(county.size())});
    text_.insert(text_.end(), call.begin(), call.end());
    text_.insert(text_.end(), county.begin(), county.end());
  }
  // The first entry whose call is not before `call`.
  size_t LowerBound(std::string_view call) const {
    size_t low = 0, high = size();
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      if ((*this)[middle].first < call)
        low = middle + 1;
      else
        high = middle;
    }
    return low;
  }

 private:
  struct Entry {
    uint32_t at;  // the call's first byte in text_, its county right after
    uint8_t call;
    uint8_t county;
  };
  std::vector<char, MappedAllocator<char>> text_;
  std::vector<Entry, MappedAllocator<Entry>> entries_;
};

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
