// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/call_match.h"

#include <algorithm>
#include <vector>

namespace varno {

// Keeps one row of the table: after pass i, row[j] is the distance from the first i characters of
// a to the first j of b.
int EditDistance(std::string_view a, std::string_view b) {
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, since the next column needs the previous row's value as
      // its diagonal.
      const int above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

namespace {

std::string_view BaseCall(std::string_view call) {
  const size_t slash = call.find('/');
  return slash == std::string_view::npos ? call : call.substr(0, slash);
}

// The pieces between the "?"s must stand in the call in their order; a
// pattern of "?" alone fits nobody in particular.
bool Fits(std::string_view pattern, std::string_view call) {
  size_t at = 0;
  bool any = false;
  while (!pattern.empty()) {
    const size_t mark = pattern.find('?');
    const std::string_view piece = pattern.substr(0, mark);
    pattern = mark == std::string_view::npos ? std::string_view() : pattern.substr(mark + 1);
    // A leading, trailing or doubled "?" leaves an empty piece, which proves nothing.
    if (piece.empty()) continue;
    any = true;
    const size_t found = call.find(piece, at);
    if (found == std::string_view::npos) return false;
    // Pieces may not overlap: "Q?Q" fits LA3QQ but not a call with a single Q.
    at = found + piece.size();
  }
  return any;
}

}  // namespace

CallMatch MatchCall(std::string_view keyed, std::string_view own) {
  if (keyed.empty()) return CallMatch::kNone;
  if (keyed.find('?') != std::string_view::npos)
    return Fits(keyed, own) ? CallMatch::kPartial : CallMatch::kNone;
  // Sent without the county letter it is still the station's call.
  if (keyed == own || (keyed.find('/') == std::string_view::npos && keyed == BaseCall(own)))
    return CallMatch::kFull;
  // LA3QQ/F allows 3 errors, JW5XX 2; the cast keeps an empty call from wrapping round.
  const int limit = (static_cast<int>(own.size()) - 1) / 2;
  if (EditDistance(keyed, own) <= limit || EditDistance(keyed, BaseCall(own)) <= limit)
    return CallMatch::kAlmost;
  // Catches fragments too short for the limit: "Q/F" is 4 edits from LA3QQ/F but stands in it.
  if (keyed.size() >= 3 && own.find(keyed) != std::string_view::npos) return CallMatch::kAlmost;
  return CallMatch::kNone;
}

}  // namespace varno
