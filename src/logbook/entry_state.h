// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the operator is on the entry line: the row, how the last field was
// left, and what the call's evaluation found for the QSO there.

#include <cstdint>

#include "base/counted_string.h"

namespace varno {

// Exit codes of the field editors: what the loop does next.
namespace edit_exit {
inline constexpr uint8_t kEnter = 0;
inline constexpr uint8_t kTab = 1;
inline constexpr uint8_t kSpace = 2;
inline constexpr uint8_t kRedraw = 3;
inline constexpr uint8_t kStay = 4;
inline constexpr uint8_t kKeyboardSent = 5;
inline constexpr uint8_t kEvaluate = 6;
inline constexpr uint8_t kPage = 8;
inline constexpr uint8_t kWiped = 9;
inline constexpr uint8_t kPlus = 10;
// Esc on an older QSO with nothing being sent: the new QSO's call field.
inline constexpr uint8_t kNewQso = 11;
inline constexpr uint8_t kQuit = 254;
inline constexpr uint8_t kNothing = 255;
}  // namespace edit_exit

struct EntryState {
  uint8_t log_row = 1;  // row of the entry line in the log window, 1-7
  uint8_t edit_exit = edit_exit::kNothing;
  bool dupe_flag = false;
  // Which QSO the dupe flag, the pending mark and the points were found for
  // (0: none), and the log's change count then.
  uint16_t evaluated_qso = 0;
  uint32_t evaluated_changes = 0;
  CountedString<1> pending_county = MakeCounted<1>("0");
  CountedString<1> pending_mult{};
  bool fix_la = false;
  bool call_sent = false;
  bool call_changed = false;
  bool send_tu_after_commit = false;
  bool insert_mode = false;
  bool call_edited = false;
  bool check_calls = false;
  bool line_edited = false;
  uint16_t marked_qso = 0;  // the older QSO named on the log frame, 0: none
};

}  // namespace varno
