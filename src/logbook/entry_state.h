// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the operator is on the entry line: the row, how the last field was
// left, and what the call's evaluation found for the QSO there.

#include <cstdint>

#include "base/counted_string.h"

namespace varno {

// Exit codes of the field editors: how a field was left, which the entry
// loop turns into its next step.
enum class EditExit : uint8_t {
  kEnter = 0,
  kTab = 1,
  kSpace = 2,
  // The row to draw again for the QSO now current: browsing, a dialog, an
  // edited message text, Home in an exchange field.
  kRedraw = 3,
  // A message queued (or, in the call field, the help shown): the call field
  // goes on, an exchange field is left.
  kStay = 4,
  // Keyboard sending ended (or, in an exchange field, a speed key).
  kKeyboardSent = 5,
  // The call to evaluate now, the cursor staying in it: a band or part
  // change, Alt-P.
  kEvaluate = 6,
  // No key gives 7: both editors end on it and each step of the loop takes
  // it as any code it does not name. Kept free for a command to come.
  kReserved = 7,
  kPage = 8,  // a page turned in the call field
  kWiped = 9,
  kPlus = 10,  // "+" in an exchange field: log, then the F3 text
  // Esc on an older QSO with nothing being sent: the new QSO's call field.
  kNewQso = 11,
  kQuit = 254,     // Alt-X
  kNothing = 255,  // nothing yet: the editor goes on
};

// Enter, Tab or Space: the entry loop goes on to the field they name.
constexpr bool MovesToField(EditExit exit) {
  return exit == EditExit::kEnter || exit == EditExit::kTab || exit == EditExit::kSpace;
}

struct EntryState {
  uint8_t log_row = 1;  // row of the entry line in the log window, 1-7
  EditExit edit_exit = EditExit::kNothing;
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
  uint16_t marked_qso = 0;  // the older QSO named on the log frame, 0: none
  // The QSO whose call took its county letter from the call history, and
  // the call as proposed (0: none), so the commit knows an exchange that
  // names another county overrules the history and not the operator.
  uint16_t history_qso = 0;
  CountedString<14> history_call{};
};

}  // namespace varno
