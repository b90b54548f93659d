// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main flow's operations on the keyer's state: defaults, the port
// tables, the send buffer, the published QSO, speed, sidetone and PTT. The
// state itself is in keyer/keyer_shared.h, so that what composes it does not
// rebuild when these change.

#include <cstdint>
#include <string_view>

#include "base/counted_string.h"
#include "keyer/keyer_shared.h"
#include "platform/pc.h"

namespace varno {

struct KeyerDesk;

// Start-up: the engine's vector and every keyer default.
void SetKeyerDefaults(KeyerDesk& s);
// Fills the port tables from the BIOS data area.
void ReadPortTables(KeyerDesk& s);
// Appends text to the send buffer in one step as the interrupt side sees
// it; the buffer keeps at most 255 characters. Its marks read the QSO on
// the entry line as last published; `source` is the key that queued it.
void AppendToSendBuffer(KeyerDesk& s, std::string_view text, TapSource source = TapSource::kKeyboard);
// Text that belongs to QSO `slot` (the F3 text after a commit belongs to
// the QSO just logged, not to the next one), as a word of its own: a blank
// goes first when the text queued before it does not end in one.
void AppendWordForQso(KeyerDesk& s, uint16_t slot, std::string_view text,
                      TapSource source = TapSource::kAutoF3);
// Replaces the send buffer in one step.
void ReplaceSendBuffer(KeyerDesk& s, std::string_view text);
// True while CW is queued or going out; the word space a stop leaves is
// not sending.
bool CwQueued(KeyerDesk& s);
// Copies the current QSO's number, call, RSTs and messages for the macros,
// and refreshes every other QSO that still has text queued from the log.
// Cheap and idempotent: call it whenever they may have changed.
void PublishCurrentQso(KeyerDesk& s);
void SetActiveTimeRunning(KeyerDesk& s, bool running);
uint32_t ActiveTicks(KeyerDesk& s);
void SetActiveTicks(KeyerDesk& s, uint32_t ticks);
void SetSidetoneOn(KeyerDesk& s, bool on);
uint8_t CwSpeed(KeyerDesk& s);
// PTT on the RTS line of a keying serial port, lead_ms before the first
// key-down and tail_ms after the last key-up (0 .. 1000 each); off unless
// set.
void SetPtt(KeyerDesk& s, bool on, uint16_t lead_ms, uint16_t tail_ms);
// PTT is on and the port keyed now is a serial port whose DTR is the key.
bool PttOn(KeyerDesk& s);
// The text of F1 .. F10 (n from 1) as the engine would send it now.
CountedString<35> CwMessage(KeyerDesk& s, size_t n);

}  // namespace varno
