// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/editors.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "keyer/keyer_keys.h"
#include "keyer/keyer_state.h"
#include "logbook/history_entry.h"
#include "logbook/log_window.h"
#include "logbook/radio_band.h"
#include "logbook/screen_saver.h"
#include "logbook/time_dialogs.h"
#include "platform/keys.h"
#include "scoring/dupe_check.h"
#include "scoring/score.h"
#include "screen/edit_line.h"
#include "screen/field_cursor.h"
#include "setup/main_screen.h"
#include "system.h"

namespace varno {

namespace {

struct FieldEdit;

// A key of a field: what it does and the exit it leaves with. An act
// answers whether the key applied: one that did not (Up on the first QSO)
// leaves the exit as it was, and so does the exit kNothing. A row without
// an act only leaves.
struct FieldKey {
  KeyCode key;
  bool (*act)(FieldEdit&);
  EditExit exit;
};

// The exit a keyer's answer leaves a field with; answers without a row
// leave the exit as it was.
struct KeyerExit {
  KeyerAnswer answer;
  EditExit exit;
};

// A field of the entry line: which it is for the keyer, how much it keeps
// and how far typing and the cursor go, the wait for its next key, the
// characters it takes and how, a row a key of its own (before the keys
// both fields share), and for every other extended key the keyer's keys as
// the fallback, by its answer.
struct EntryField {
  KeyerField keyer;
  size_t room;
  FieldRules::Typing typing;
  FieldRules::Reach reach;
  void (*await)(System&);
  std::optional<char> (*character)(KeyCode key);  // what a typed key stores
  void (*type)(FieldEdit&, char);
  std::span<const FieldKey> own;
  std::span<const KeyerExit> keyer_exits;
};

// One field being edited: its cursor and place, the record's text that
// follows every edit, and the key at hand. The cursor overwrites or
// inserts by the entry line's mode.
struct FieldEdit {
  FieldEdit(System& system, const EntryField& entry_field, std::string_view text, int column, int row,
            int width, std::function<void(std::string_view)> keep_text)
      : s(system),
        field(entry_field),
        cursor(text, {entry_field.room, width, entry_field.typing, entry_field.reach},
               !system.entry.insert_mode),
        view{system.console, column, row},
        keep(std::move(keep_text)) {}

  System& s;
  const EntryField& field;
  FieldCursor cursor;
  FieldView view;
  std::function<void(std::string_view)> keep;
  KeyCode key = 0;

  void Show(Redraw redraw) {
    view.Show(cursor, redraw);
    if (TextChanged(redraw)) keep(cursor.text());
  }
};

constexpr KeyCode AltDigit(int n) { return Extended(static_cast<uint8_t>(scan::kAlt1 + n - 1)); }
constexpr KeyCode AltF(int n) { return Extended(static_cast<uint8_t>(scan::kAltF1 + n - 1)); }

// The keyer's keys, by the dupe flag as last set; keyboard sending leaves
// its own cursor, so the field's shape comes back here. The call sent is
// the entry line's to know: a later change of it is sent again.
KeyerAnswer KeyerKey(System& s, KeyCode key, KeyerField field) {
  KeyerAnswer answer = HandleKeyerKey(s, key, field, s.entry.dupe_flag);
  if (answer == KeyerAnswer::kCallSent) {
    s.entry.call_sent = true;
    answer = KeyerAnswer::kSent;
  }
  if (answer == KeyerAnswer::kKeyboardEnded) ShowEditCursor(s);
  return answer;
}

// --- What the keys of both fields do. A row's act is a function of the
// field; these adapters make one of a cursor edit or a log operation.

// A cursor edit, shown and kept in the record.
template <Redraw (FieldCursor::*edit)()>
bool Cursor(FieldEdit& f) {
  f.Show((f.cursor.*edit)());
  return true;
}

// An operation on the log or the screen that always applies.
template <auto operation>
bool Always(FieldEdit& f) {
  operation(f.s);
  return true;
}

// Only when the entry line holds a QSO after the first: browsing back.
template <void (*operation)(System&)>
bool PastFirstQso(FieldEdit& f) {
  if (f.s.log.current_qso <= 1) return false;
  operation(f.s);
  return true;
}

// Only when the entry line holds a logged QSO, not the new one: browsing
// forward, its time.
template <void (*operation)(System&)>
bool OnOlderQso(FieldEdit& f) {
  if (f.s.log.current_qso >= f.s.log.next_qso) return false;
  operation(f.s);
  return true;
}

bool ToggleInsertMode(FieldEdit& f) {
  EntryState& e = f.s.entry;
  e.insert_mode = !e.insert_mode;
  f.cursor.SetOverwrite(!e.insert_mode);
  ShowEditCursor(f.s);
  return true;
}

// Esc ends any CW being sent. With nothing being sent it also takes an
// older QSO off the entry line: the operator pressing Esc out of habit and
// typing the next station's call must find the new QSO there, not the old
// one's call to append to. True when it did.
bool StopOrLeaveOlderQso(FieldEdit& f) {
  System& s = f.s;
  const bool sending = CwQueued(s);
  HandleKeyerKey(s, kEsc, f.field.keyer, s.entry.dupe_flag);
  if (sending || s.log.current_qso == s.log.next_qso) return false;
  BackToNewQso(s);
  return true;
}

// The keys both fields take alike.
constexpr FieldKey kEntryLineKeys[] = {
    {kEnter, nullptr, EditExit::kEnter},
    {kTab, nullptr, EditExit::kTab},
    {' ', nullptr, EditExit::kSpace},
    {kEsc, StopOrLeaveOlderQso, EditExit::kNewQso},
    {Extended(scan::kLeft), Cursor<&FieldCursor::Left>, EditExit::kNothing},
    {Extended(scan::kRight), Cursor<&FieldCursor::Right>, EditExit::kNothing},
    {Extended(scan::kAltI), ToggleInsertMode, EditExit::kNothing},
    {Extended(scan::kUp), PastFirstQso<StepToPreviousQso>, EditExit::kRedraw},
    {Extended(scan::kDown), OnOlderQso<StepToNextQso>, EditExit::kRedraw},
    {Extended(scan::kCtrlHome), PastFirstQso<RunToFirstQso>, EditExit::kRedraw},
    {Extended(scan::kCtrlEnd), OnOlderQso<RunToNewestQso>, EditExit::kRedraw},
    {Extended(scan::kAltX), nullptr, EditExit::kQuit},
};

// The row of key in rows, if it has one.
const FieldKey* RowOf(std::span<const FieldKey> rows, KeyCode key) {
  for (const FieldKey& row : rows)
    if (row.key == key) return &row;
  return nullptr;
}

// Acts on one key that is not typed into the field.
void Dispatch(FieldEdit& f) {
  EditExit& exit = f.s.entry.edit_exit;
  const FieldKey* row = RowOf(f.field.own, f.key);
  if (row == nullptr) row = RowOf(kEntryLineKeys, f.key);
  if (row != nullptr) {
    if ((row->act == nullptr || row->act(f)) && row->exit != EditExit::kNothing) exit = row->exit;
    return;
  }
  // Ordinary keys without a row are ignored.
  if (!IsExtended(f.key)) return;
  const KeyerAnswer answer = KeyerKey(f.s, f.key, f.field.keyer);
  for (const KeyerExit& answer_row : f.field.keyer_exits)
    if (answer_row.answer == answer) exit = answer_row.exit;
}

// The keyer's turn between keys, the wait, and the next key typed into the
// field or acted on.
void TakeKey(FieldEdit& f) {
  KeyerBetweenKeys(f.s);
  f.field.await(f.s);
  f.key = ReadUpperKey(f.s.popups);
  if (const std::optional<char> ch = f.field.character(f.key))
    f.field.type(f, *ch);
  else
    Dispatch(f);
}

// --- The call field.

// What a typed key puts in the call: digits, capitals and the slash; a
// dash stands for the slash.
std::optional<char> CallCharacter(KeyCode key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || key == '/') return static_cast<char>(key);
  if (key == '-') return '/';
  return std::nullopt;
}

// A change of the call after it was sent is sent again with the F3 text.
void MarkCallChanged(System& s) {
  if (s.entry.call_sent) s.entry.call_changed = true;
}

void TypeInCall(FieldEdit& f, char ch) {
  const Redraw redraw = f.cursor.Type(ch);
  if (redraw == Redraw::kNothing) return;
  f.s.entry.call_edited = true;
  f.Show(redraw);
  MarkCallChanged(f.s);
}

bool EraseLastOfCall(FieldEdit& f) {
  f.s.entry.call_edited = true;
  Cursor<&FieldCursor::Backspace>(f);
  MarkCallChanged(f.s);
  return true;
}

// Del changes the call but not what was sent of it.
bool DeleteInCall(FieldEdit& f) {
  f.s.entry.call_edited = true;
  return Cursor<&FieldCursor::Del>(f);
}

template <uint8_t band>
void BandTo(System& s) {
  SetBand(s, band);
}

template <uint8_t part>
void PartTo(System& s) {
  SetPart(s, part);
}

// The dialogs leave their own background; the log window's is green.
void QsoTimeDialog(System& s) {
  EditQsoTime(s);
  s.console.TextBackground(2);
}

void HelpPages(System& s) {
  ShowHelp(s);
  s.console.TextBackground(2);
}

// Ins answers a dupe with the F9 text itself: the exchange message the
// keyer sends depends on the dupe flag just set. The cursor stays put.
bool CheckAndSendExchange(FieldEdit& f) {
  System& s = f.s;
  const int cursor_column = s.pc.CursorColumn(), cursor_row = s.pc.CursorRow();
  const QsoRecord& qso = s.log[s.log.current_qso];
  s.entry.dupe_flag = CheckDupe(s, f.cursor.text(), qso.part, qso.band, s.entry.log_row, DupeAnswer::kQuiet);
  KeyerKey(s, f.key, f.field.keyer);
  s.pc.SetCursorPosition(cursor_column, cursor_row);
  return true;
}

void WipeCurrentQso(System& s) { WipeQso(s, s.log.current_qso); }

// F1 to F10 send their messages, Shift-F1 to Shift-F10 edit them, Alt-K
// sends from the keyboard, and the Ctrl keys change speed and ratio.
constexpr KeyerExit kCallKeyerExits[] = {
    {KeyerAnswer::kSent, EditExit::kStay},
    {KeyerAnswer::kKeyboardEnded, EditExit::kKeyboardSent},
    {KeyerAnswer::kMessageEdited, EditExit::kRedraw},
};

// Alt-1 .. Alt-n, one for each part: the new QSO's part, or an older one's.
template <size_t... index>
constexpr std::array<FieldKey, sizeof...(index)> PartKeys(std::index_sequence<index...>) {
  return {{{AltDigit(static_cast<int>(index) + 1), Always<PartTo<static_cast<uint8_t>(index + 1)>>,
            EditExit::kEvaluate}...}};
}

template <size_t N, size_t M>
constexpr std::array<FieldKey, N + M> Joined(const std::array<FieldKey, N>& first,
                                             const std::array<FieldKey, M>& second) {
  std::array<FieldKey, N + M> rows{};
  for (size_t i = 0; i < N; ++i) rows[i] = first[i];
  for (size_t i = 0; i < M; ++i) rows[N + i] = second[i];
  return rows;
}

// A key with two rows would do only what the first says.
template <size_t N>
constexpr bool KeysDistinct(const std::array<FieldKey, N>& rows) {
  for (size_t i = 0; i < N; ++i)
    for (size_t j = i + 1; j < N; ++j)
      if (rows[i].key == rows[j].key) return false;
  return true;
}

constexpr FieldKey kCallOwnKeys[] = {
    {kBackspace, EraseLastOfCall, EditExit::kNothing},
    {Extended(scan::kDel), DeleteInCall, EditExit::kNothing},
    {Extended(scan::kHome), Cursor<&FieldCursor::Home>, EditExit::kNothing},
    {Extended(scan::kEnd), Cursor<&FieldCursor::End>, EditExit::kNothing},
    {Extended(scan::kPgUp), PastFirstQso<PageUp>, EditExit::kPage},
    {Extended(scan::kPgDn), OnOlderQso<PageDown>, EditExit::kPage},
    // Alt-B and Alt-E redraw the row even when the log is too short to move.
    {Extended(scan::kAltB), Always<ToBeginningOfLog>, EditExit::kRedraw},
    {Extended(scan::kAltE), Always<ToEndOfLog>, EditExit::kRedraw},
    {AltDigit(5), Always<JumpToQso>, EditExit::kRedraw},
    {Extended(scan::kAltT), Always<ConfirmTime>, EditExit::kRedraw},
    // The time of an older QSO; the one being entered is stamped when logged.
    {Extended(scan::kAltF), OnOlderQso<QsoTimeDialog>, EditExit::kRedraw},
    {AltF(1), Always<BandTo<1>>, EditExit::kEvaluate},
    {AltF(2), Always<BandTo<2>>, EditExit::kEvaluate},
    {Extended(scan::kAltP), nullptr, EditExit::kEvaluate},  // the call evaluated as it stands
    {Extended(scan::kIns), CheckAndSendExchange, EditExit::kStay},
    {Extended(scan::kAltH), Always<HelpPages>, EditExit::kStay},
    {Extended(scan::kAltM), Always<RunScreenSaver>, EditExit::kNothing},
    {Extended(scan::kAltW), Always<WipeCurrentQso>, EditExit::kWiped},
    {AltF(8), Always<WipeCurrentQso>, EditExit::kWiped},
};

constexpr auto kCallKeys = Joined(std::to_array(kCallOwnKeys), PartKeys(std::make_index_sequence<kParts>{}));
static_assert(KeysDistinct(kCallKeys), "a part's Alt digit is taken by another key of the call field");

constexpr EntryField kCallField{.keyer = KeyerField::kCall,
                                .room = 14,
                                .typing = FieldRules::Typing::kWhileTextShort,
                                .reach = FieldRules::Reach::kBehindText,
                                .await = AwaitCallFieldKey,
                                .character = CallCharacter,
                                .type = TypeInCall,
                                .own = kCallKeys,
                                .keyer_exits = kCallKeyerExits};

bool LeavesCallField(EditExit exit) {
  switch (exit) {
    case EditExit::kEnter:
    case EditExit::kTab:
    case EditExit::kSpace:
    case EditExit::kRedraw:
    case EditExit::kKeyboardSent:
    case EditExit::kEvaluate:
    case EditExit::kReserved:
    case EditExit::kPage:
    case EditExit::kWiped:
    case EditExit::kNewQso:
    case EditExit::kQuit:
      return true;
    default:  // kStay and kNothing
      return false;
  }
}

// --- The RST and message fields.

// What a typed key puts in an exchange field: digits, capitals and the
// capital o with stroke, which the small one stands for.
std::optional<char> ExchangeCharacter(KeyCode key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || key == 0x9D) return static_cast<char>(key);
  if (key == 0x9B) return static_cast<char>(0x9D);
  return std::nullopt;
}

void TypeInExchange(FieldEdit& f, char ch) { f.Show(f.cursor.Type(ch)); }

// Only the QSO being entered can be wiped from here.
bool WipeNewQso(FieldEdit& f) {
  if (f.s.log.current_qso != f.s.log.next_qso) return false;
  WipeQso(f.s, f.s.log.current_qso);
  return true;
}

// F1 to F10 and Ins (by the dupe flag as last set) leave the field once
// queued; keyboard sending and the speed keys leave it to be drawn again.
constexpr KeyerExit kExchangeKeyerExits[] = {
    {KeyerAnswer::kSent, EditExit::kStay},
    {KeyerAnswer::kKeyboardEnded, EditExit::kKeyboardSent},
    {KeyerAnswer::kSpeedChanged, EditExit::kKeyboardSent},
};

constexpr FieldKey kExchangeKeys[] = {
    {'+', nullptr, EditExit::kPlus},
    {kBackspace, Cursor<&FieldCursor::Backspace>, EditExit::kNothing},
    {Extended(scan::kDel), Cursor<&FieldCursor::Del>, EditExit::kNothing},
    // Home leaves the field, whose return puts the cursor on the first place.
    {Extended(scan::kHome), Cursor<&FieldCursor::Home>, EditExit::kRedraw},
    // End stops on the last character, not behind it.
    {Extended(scan::kEnd), Cursor<&FieldCursor::Last>, EditExit::kNothing},
    {Extended(scan::kPgUp), PastFirstQso<PageUp>, EditExit::kRedraw},
    {Extended(scan::kPgDn), OnOlderQso<PageDown>, EditExit::kRedraw},
    {Extended(scan::kAltW), WipeNewQso, EditExit::kWiped},
    {AltF(8), WipeNewQso, EditExit::kWiped},
};

constexpr EntryField kExchangeField{.keyer = KeyerField::kExchange,
                                    .room = 3,
                                    .typing = FieldRules::Typing::kWhileCursorInside,
                                    .reach = FieldRules::Reach::kWidth,
                                    .await = AwaitExchangeFieldKey,
                                    .character = ExchangeCharacter,
                                    .type = TypeInExchange,
                                    .own = kExchangeKeys,
                                    .keyer_exits = kExchangeKeyerExits};

// Unlike the call field, an exchange field is left when a message is
// queued, and a page turns only in the call field.
bool LeavesExchangeField(EditExit exit) {
  switch (exit) {
    case EditExit::kEnter:
    case EditExit::kTab:
    case EditExit::kSpace:
    case EditExit::kRedraw:
    case EditExit::kStay:
    case EditExit::kKeyboardSent:
    case EditExit::kEvaluate:
    case EditExit::kReserved:
    case EditExit::kWiped:
    case EditExit::kPlus:
    case EditExit::kNewQso:
    case EditExit::kQuit:
      return true;
    default:  // kPage and kNothing
      return false;
  }
}

}  // namespace

void ShowEditCursor(System& s) {
  if (s.entry.insert_mode)
    s.pc.SetCursorShape(0x00, 0x1F);
  else
    s.pc.SetCursorShape(0x1E, 0x1F);
}

void SetBand(System& s, uint8_t band) {
  if (s.log.current_qso == s.log.next_qso) {
    s.log.new_band = band;
    DrawScorePanel(s);
  } else {
    s.log[s.log.current_qso].band = band;
  }
}

void SetPart(System& s, uint8_t part) {
  if (s.log.current_qso == s.log.next_qso) {
    s.log.new_part = part;
    DrawScorePanel(s);
  } else {
    s.log[s.log.current_qso].part = part;
  }
}

void EditCall(System& s, int column, uint8_t& row, int width, CountedString<14>& call) {
  EntryState& e = s.entry;
  e.dupe_flag = false;
  e.evaluated_qso = 0;  // the flag no longer tells: leaving the field evaluates again
  e.edit_exit = EditExit::kNothing;
  FieldEdit f(s, kCallField, call.view(), column, row, width,
              [&call](std::string_view text) { call = text; });
  // The cursor starts behind the call, which stands before the rest of the
  // field blanked.
  f.cursor.End();
  if (call.empty()) {
    f.view.Blank(width);
  } else {
    const int blanks = width - static_cast<int>(call.size()) - 2;
    s.console.WriteFrom(column, row,
                        call.str() + std::string(static_cast<size_t>(blanks < 1 ? 1 : blanks), ' '));
  }
  f.view.PlaceCursor(f.cursor);
  while (!LeavesCallField(e.edit_exit)) {
    TakeKey(f);
    if (e.call_edited && s.station.check_calls && (s.log.next_qso > 1 || LoadedHistory(s)))
      ShowMatchingCalls(s, call.view());
    e.call_edited = false;
  }
}

void EditExchange(System& s, int column, uint8_t& row, int width, CountedString<3>& field) {
  EntryState& e = s.entry;
  e.edit_exit = EditExit::kNothing;
  FieldEdit f(s, kExchangeField, field.view(), column, row, width,
              [&field](std::string_view text) { field = text; });
  f.view.Start(f.cursor);
  while (!LeavesExchangeField(e.edit_exit)) {
    TakeKey(f);
  }
}

}  // namespace varno
