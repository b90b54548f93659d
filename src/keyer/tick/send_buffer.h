// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The send buffer's edits for the interrupt side and for a main flow that
// holds the guard: fixed storage, no allocation, no waiting.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "keyer/keyer_shared.h"

namespace varno {

// Appended text belongs to the QSO of queue_for and the key of
// queue_source, text put in front to the bound_qsos entry `owner` and the
// key `source`; the buffer keeps at most 255 characters.
void AppendLocked(KeyerState& k, std::string_view text) REQUIRES(k.interrupts);
void PrependLocked(KeyerState& k, std::string_view text, uint8_t owner, TapSource source)
    REQUIRES(k.interrupts);
// Replaces the whole buffer with text for the QSO of queue_for.
void ReplaceLocked(KeyerState& k, std::string_view text) REQUIRES(k.interrupts);
// A blank behind queued text that does not end in one, so that what is
// appended next goes out as a word of its own.
void SeparateWordLocked(KeyerState& k) REQUIRES(k.interrupts);
// Deletes the first n characters; the next one starts from step 0.
void RemoveFirstLocked(KeyerState& k, size_t n = 1) REQUIRES(k.interrupts);
// The fields the marks at the front of the buffer read.
const PublishedQso& FrontQso(const KeyerState& k) REQUIRES(k.interrupts);

}  // namespace varno
