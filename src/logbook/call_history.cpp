// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/call_history.h"

#include <algorithm>
#include <cstring>

#include "logbook/qso_record.h"
#include "scoring/county_table.h"

namespace varno {

namespace {

// A call and its "/X" fit the 14 places of the call field.
constexpr size_t kLongestCall = 12;
constexpr size_t kCallField = 14;

// Code page 865's capitals of the three Norwegian letters.
constexpr char kAe = '\x92', kOslash = '\x9D', kAring = '\x8F';

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNorwegian(char c) { return c == kAe || c == kOslash || c == kAring; }

// Only capitals and digits pass, so small letters must be folded before the test; a "/" fails too.
bool IsCall(std::string_view call) {
  if (call.size() < 3 || call.size() > kLongestCall) return false;
  return std::all_of(call.begin(), call.end(), [](char c) { return IsLetter(c) || IsDigit(c); });
}

// A call with a "/" that says no county ("OH0/LA1ABC", "LA1ABC/QRP"):
// the partial checks may list it, and nothing is proposed for it.
bool IsOtherCall(std::string_view call) {
  if (call.size() < 3 || call.size() > kCallField || call.front() == '/' || call.back() == '/' ||
      call.find("//") != std::string_view::npos)
    return false;
  return std::all_of(call.begin(), call.end(), [](char c) { return IsLetter(c) || IsDigit(c) || c == '/'; });
}

// Æ, Ø and Å come as UTF-8, Latin-1 or code page 865, in either case; all
// become code page 865 capitals. Any other byte above ASCII becomes 0, which
// no call or county holds.
char Norwegian(unsigned char c) {
  switch (c) {
    case 0xC6:
    case 0xE6:
    case 0x92:
    case 0x91:
      return kAe;
    case 0xD8:
    case 0xF8:
    case 0x9D:
    case 0x9B:
      return kOslash;
    case 0xC5:
    case 0xE5:
    case 0x8F:
    case 0x86:
      return kAring;
    default:
      return 0;
  }
}

std::string Capitals(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (c < 0x80) {
      out += Upper(static_cast<char>(c));
    } else if (c == 0xC3 && i + 1 < field.size() &&
               (static_cast<unsigned char>(field[i + 1]) & 0xC0) == 0x80) {
      // UTF-8: the second byte of Æ Ø Å (and æ ø å) is Latin-1's less 40h.
      out += Norwegian(static_cast<unsigned char>(field[++i]) + 0x40);
    } else {
      out += Norwegian(c);
    }
  }
  return out;
}

// A county as an exchange: one letter, or a county's abbreviation of two
// to four letters ("OSL", "TRØ", "TROE" with OE for Ø).
bool IsCountyText(std::string_view text) {
  if (text.size() == 1) return IsLetter(text[0]);
  if (text.size() < 2 || text.size() > 4) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return IsLetter(c) || IsNorwegian(c); });
}

// The fields of one line, in capitals: separated by commas or semicolons
// when it has any (so an empty column keeps its place), else by blanks.
// Trailing empty fields are dropped.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  const bool separated = line.find_first_of(",;") != std::string_view::npos;
  size_t i = 0;
  while (i <= line.size()) {
    if (!separated)
      while (i < line.size() && IsBlank(line[i])) ++i;
    if (!separated && i == line.size()) break;
    size_t end = i;
    while (end < line.size() && (separated ? line[end] != ',' && line[end] != ';' : !IsBlank(line[end])))
      ++end;
    std::string_view field = line.substr(i, end - i);
    while (!field.empty() && IsBlank(field.front())) field.remove_prefix(1);
    while (!field.empty() && IsBlank(field.back())) field.remove_suffix(1);
    // A spreadsheet's quotes around a field.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
      field = field.substr(1, field.size() - 2);
    fields.push_back(Capitals(field));
    i = end + 1;
  }
  while (!fields.empty() && fields.back().empty()) fields.pop_back();
  return fields;
}

// Where a line's call and county stand: the first two fields, unless an
// "!!Order!!" line named the columns.
struct Columns {
  size_t call = 0, county = 1;
  size_t most = 2;  // more fields than this, without an order line, is a fault
};

Columns OrderOf(const std::vector<std::string>& header) {
  Columns columns{std::string::npos, std::string::npos, std::string::npos};
  for (size_t i = 1; i < header.size(); ++i) {
    if (header[i] == "CALL" && columns.call == std::string::npos) columns.call = i - 1;
    if (header[i] == "EXCH1" && columns.county == std::string::npos) columns.county = i - 1;
  }
  return columns;
}

// The county table's abbreviation in the capitals of Capitals().
std::string TableCapitals(std::string_view abbreviation) {
  std::string out;
  for (char c : abbreviation) {
    const char n =
        static_cast<unsigned char>(c) >= 0x80 ? Norwegian(static_cast<unsigned char>(c)) : Upper(c);
    out += n != 0 ? n : c;
  }
  return out;
}

std::string Grouped(size_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, " ");
  return digits;
}

}  // namespace

char CallHistory::LetterOf(std::string_view call, const CountyTable& counties) const {
  const size_t found = calls.LowerBound(call);
  if (found == calls.size() || calls[found].first != call) return 0;
  const std::string_view county = calls[found].second;
  if (county.size() == 1) return county[0];
  if (county.empty()) return 0;
  for (int i = 1; i <= counties.count; ++i) {
    const CountyEntry& entry = counties.entries[i];
    if (entry.letter.view().size() != 1) continue;
    const std::string own = TableCapitals(entry.abbreviation.view());
    std::string spelt;  // with OE for Ø, as an ASCII keyboard writes it
    for (char c : own) spelt += c == kOslash ? std::string("OE") : std::string(1, c);
    if (county == own || county == spelt) return entry.letter.view()[0];
  }
  return 0;
}

std::pair<size_t, size_t> CallHistory::Beginning(std::string_view prefix) const {
  const size_t first = calls.LowerBound(prefix);
  size_t last = first;
  while (last != calls.size() && calls[last].first.starts_with(prefix)) ++last;
  return {first, last};
}

std::string CallHistory::Notice() const {
  std::string notice = "History: " + Grouped(calls.size()) + (calls.size() == 1 ? " call, " : " calls, ") +
                       Grouped(with_county) + " with a county";
  if (skipped > 0) notice += ", " + Grouped(skipped) + (skipped == 1 ? " line skipped" : " lines skipped");
  return notice;
}

CallHistory ParseCallHistory(std::string_view text, const std::atomic<bool>* stop) {
  CallHistory history;
  // A byte order mark an editor put first is no part of the first call.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Each line with its place in the file, in a block given back whole:
  // the later of two lines for one call wins.
  struct Line {
    std::string call;
    std::string county;
    size_t order;
  };
  std::vector<Line, MappedAllocator<Line>> lines;
  Columns columns;
  size_t start = 0;
  while (start < text.size()) {
    if (stop && stop->load(std::memory_order_relaxed)) return history;
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    line = line.substr(0, std::min(line.size(), line.find('#')));
    const std::vector<std::string> fields = Fields(line);
    if (fields.empty()) continue;
    if (fields[0] == "!!ORDER!!") {
      columns = OrderOf(fields);
      continue;
    }
    if (columns.call >= fields.size() || fields.size() > columns.most) {
      ++history.skipped;
      continue;
    }
    std::string call = fields[columns.call];
    std::string county = columns.county < fields.size() ? fields[columns.county] : std::string();
    if (!county.empty() && !IsCountyText(county)) {
      ++history.skipped;
      continue;
    }
    // "LA1K/A": the call and its county letter; the exchange, when there
    // is one, is what the station sent and wins.
    const size_t slash = call.rfind('/');
    if (slash != std::string::npos && slash + 2 == call.size() && IsCall(call.substr(0, slash)) &&
        IsLetter(call.back())) {
      if (county.empty()) county = call.substr(slash + 1);
      call.resize(slash);
    } else if (!IsCall(call) && !(IsOtherCall(call) && county.empty())) {
      ++history.skipped;
      continue;
    }
    lines.push_back({std::move(call), std::move(county), lines.size()});
  }
  if (stop && stop->load(std::memory_order_relaxed)) return history;
  // In place (a stable sort would take a buffer of the heap as large as
  // the table): of the lines for one call the last is the one kept.
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return a.call != b.call ? a.call < b.call : a.order < b.order;
  });
  auto kept = [&lines](size_t i) { return i + 1 == lines.size() || lines[i + 1].call != lines[i].call; };
  size_t calls = 0, bytes = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (kept(i)) {
      ++calls;
      bytes += lines[i].call.size() + lines[i].county.size();
    }
  history.calls.Reserve(calls, bytes);
  for (size_t i = 0; i < lines.size(); ++i)
    if (kept(i)) {
      history.calls.Add(lines[i].call, lines[i].county);
      if (!lines[i].county.empty()) ++history.with_county;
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
