// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/call_history.h"

#include <algorithm>
#include <cstring>

#include "logbook/qso_record.h"

namespace varno {

namespace {

// A call and its "/X" fit the 14 places of the call field.
constexpr size_t kLongestCall = 12;

// ASCII only: 'a' (97) becomes 'A' (65), and bytes outside a to z pass through unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only capitals and digits pass, so small letters must be folded before the test; a "/" fails too.
bool IsCall(std::string_view call) {
  if (call.size() < 3 || call.size() > kLongestCall) return false;
  return std::all_of(call.begin(), call.end(), [](char c) { return IsLetter(c) || IsDigit(c); });
}

// The words of one line, up to three (a third is a fault either way).
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size() && words.size() < 3) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // Blanks at the end of a line, the '\r' before a line feed among them, lead here; without the
    // break an empty word would be added.
    if (i == line.size()) break;
    std::string word;
    while (i < line.size() && !IsBlank(line[i])) word += Upper(line[i++]);
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace

// A binary search by byte order: it relies on calls staying sorted as ParseCallHistory leaves it,
// and on a call in capitals without its "/".
char CallHistory::LetterOf(std::string_view call) const {
  const auto found = std::lower_bound(calls.begin(), calls.end(), call,
                                      [](const auto& entry, std::string_view c) { return entry.first < c; });
  // The search stops at the first entry not below call, which may be another one: "DL1AB" can land
  // on "DL1ABC", hence the test for equality.
  return found != calls.end() && found->first == call ? found->second : 0;
}

// In sorted order the calls that share a prefix stand together, so one search finds the run and a
// walk finds its end. The two are indexes into calls, equal when nothing matches; an empty prefix
// gives the whole list.
std::pair<size_t, size_t> CallHistory::Beginning(std::string_view prefix) const {
  const auto first = std::lower_bound(calls.begin(), calls.end(), prefix,
                                      [](const auto& entry, std::string_view p) { return entry.first < p; });
  auto last = first;
  while (last != calls.end() && std::string_view(last->first).starts_with(prefix)) ++last;
  return {static_cast<size_t>(first - calls.begin()), static_cast<size_t>(last - calls.begin())};
}

CallHistory ParseCallHistory(std::string_view text) {
  CallHistory history;
  std::vector<std::pair<std::string, char>> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Without a "#" find answers npos and min keeps the whole line. A comment may also follow a
    // call and its letter.
    line = line.substr(0, std::min(line.size(), line.find('#')));
    const std::vector<std::string> words = Words(line);
    // Blank lines and pure comments are passed over before the count of damaged ones.
    if (words.empty()) continue;
    if (words.size() != 2 || !IsCall(words[0]) || words[1].size() != 1 || !IsLetter(words[1][0])) {
      ++history.damaged;
      continue;
    }
    lines.emplace_back(words[0], words[1][0]);
  }
  // Stable, so that of the lines for one call the last is the one kept.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& line : lines) {
    // Equal calls are neighbours after the sort, so a look at the last kept entry is enough:
    // "DL1ABC K" and later "DL1ABC M" leave one entry with M.
    if (!history.calls.empty() && history.calls.back().first == line.first)
      history.calls.back().second = line.second;
    else
      history.calls.push_back(std::move(line));
  }
  return history;
}

void HistoryBuilder::AddLog(std::string_view bytes) {
  ++logs_;
  for (size_t at = 0; at + kQsoRecordSize <= bytes.size(); at += kQsoRecordSize) {
    QsoRecord qso;
    // Copied out because bytes may start at any address, while a QsoRecord may need alignment.
    std::memcpy(&qso, bytes.data() + at, kQsoRecordSize);
    if (IsWiped(qso)) continue;
    // Only a call with its county letter after the one "/" says where the
    // station was; a portable or foreign call says nothing.
    const std::string_view call = qso.call.view();
    const size_t slash = call.find('/');
    // Exactly one character must follow the first slash: "DL1ABC/K" has it at 6 and a size of 8,
    // so it passes; "DL1ABC/MM" has a size of 9 and does not.
    if (slash == std::string_view::npos || slash + 2 != call.size()) continue;
    const std::string_view base = call.substr(0, slash);
    const char letter = Upper(call[slash + 1]);
    if (!IsCall(base) || !IsLetter(letter)) continue;
    const std::string_view date = qso.date.view();  // DDMMYY
    // Year, month and day are put in front so that comparing text compares time: "311299" becomes
    // "19991231" and "050124" becomes "20240105". Years below 80 count as 20xx.
    std::string when = date.size() == 6 ? std::string(date.substr(4, 2) < "80" ? "20" : "19") +
                                              std::string(date.substr(4, 2)) +
                                              std::string(date.substr(2, 2)) + std::string(date.substr(0, 2))
                                        : std::string();
    when += qso.time.view();
    // The size before the push is the entry's own index, which keeps the order across several
    // AddLog calls.
    seen_.push_back({std::string(base), letter, std::move(when), seen_.size()});
  }
}

std::string HistoryBuilder::Text() const {
  // Pointers are sorted instead of the entries, so seen_ keeps its order and the method can be
  // const.
  std::vector<const Latest*> order;
  order.reserve(seen_.size());
  for (const Latest& entry : seen_) order.push_back(&entry);
  std::sort(order.begin(), order.end(), [](const Latest* a, const Latest* b) {
    if (a->call != b->call) return a->call < b->call;
    if (a->when != b->when) return a->when < b->when;
    return a->order < b->order;
  });
  std::string lines;
  size_t count = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    // The last of a call's run is its latest QSO.
    if (i + 1 < order.size() && order[i + 1]->call == order[i]->call) continue;
    lines += order[i]->call + ' ' + order[i]->letter + '\n';
    ++count;
  }
  // The "#" lets ParseCallHistory skip this line when the file is read back. The count is of
  // different calls, not of QSOs.
  return "# varno call history: " + std::to_string(count) + " calls from " + std::to_string(logs_) +
         (logs_ == 1 ? " log\n" : " logs\n") + lines;
}

}  // namespace varno
