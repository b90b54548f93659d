// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/tick/send_buffer.h"

#include <algorithm>
#include <cstring>

namespace varno {

// Edits the queue of characters to be keyed, held as text with an owner and a source per character
// in parallel arrays. Additions and removals change all three alike, so an index means the same
// character in each. Text beyond the 255 places is cut off at the end.
void AppendLocked(KeyerState& k, std::string_view text) {
  CountedString<255>& b = k.send_buffer;
  const size_t n = std::min(text.size(), b.data.size() - b.size());
  std::memmove(b.data.data() + b.size(), text.data(), n);
  std::fill_n(k.send_owner.begin() + static_cast<ptrdiff_t>(b.size()), n, k.queue_for);
  std::fill_n(k.send_source.begin() + static_cast<ptrdiff_t>(b.size()), n, k.queue_source);
  b.length = static_cast<uint8_t>(b.size() + n);
}

// The old text shifts before the new is copied in, so text must not point into the buffer. With
// 250 queued and 14 inserted, 241 are kept and the last 9 lost.
void PrependLocked(KeyerState& k, std::string_view text, uint8_t owner, TapSource source) {
  CountedString<255>& b = k.send_buffer;
  const size_t room = b.data.size();
  const size_t front = std::min(text.size(), room);
  const size_t kept = std::min(b.size(), room - front);  // the end is lost
  std::memmove(b.data.data() + front, b.data.data(), kept);
  std::memmove(k.send_owner.data() + front, k.send_owner.data(), kept);
  std::memmove(k.send_source.data() + front, k.send_source.data(), kept);
  std::memmove(b.data.data(), text.data(), front);
  std::fill_n(k.send_owner.begin(), front, owner);
  std::fill_n(k.send_source.begin(), front, source);
  b.length = static_cast<uint8_t>(front + kept);
}

// Leaves element_step and element_ticks alone; StopSendingLocked zeroes them itself.
void ReplaceLocked(KeyerState& k, std::string_view text) {
  k.send_buffer.clear();
  AppendLocked(k, text);
}

void SeparateWordLocked(KeyerState& k) {
  const size_t n = k.send_buffer.size();
  if (n != 0 && k.send_buffer.data[n - 1] != ' ') AppendLocked(k, " ");
}

void RemoveFirstLocked(KeyerState& k, size_t n) {
  CountedString<255>& b = k.send_buffer;
  n = std::min(n, b.size());
  std::memmove(b.data.data(), b.data.data() + n, b.size() - n);
  std::memmove(k.send_owner.data(), k.send_owner.data() + n, b.size() - n);
  std::memmove(k.send_source.data(), k.send_source.data() + n, (b.size() - n) * sizeof(TapSource));
  // Shortened last, since the three moves above count from the old length.
  b.length = static_cast<uint8_t>(b.size() - n);
  k.element_step = 0;
  k.element_ticks = 0;
}

const PublishedQso& FrontQso(const KeyerState& k) {
  // An owner outside bound_qsos falls back to entry 0.
  const uint8_t owner = k.send_buffer.empty() ? k.queue_for : k.send_owner[0];
  return k.bound_qsos[owner < kBoundQsos ? owner : 0].fields;
}

}  // namespace varno
