// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/editors.h"

#include <algorithm>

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
#include "setup/main_screen.h"
#include "system.h"

namespace varno {

namespace {

bool IsLetterOrDigit(KeyCode key) { return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'); }

void WriteField(System& s, int column, int row, std::string_view text) {
  s.console.GoTo(column, row);
  s.console.Write(text);
}

void Blanks(System& s, int column, int row, int count) {
  s.console.GoTo(column, row);
  s.console.Write(std::string(static_cast<size_t>(std::max(count, 0)), ' '));
}

// Replaces (overwrite) or inserts at the 1-based position pos; a position
// beyond the end adds at the end, and the text keeps at most room bytes.
std::string PutChar(std::string text, size_t pos, char ch, bool overwrite, size_t room) {
  if (overwrite && pos <= text.size()) text.erase(pos - 1, 1);
  text.insert(std::min(pos - 1, text.size()), 1, ch);
  if (text.size() > room) text.resize(room);
  return text;
}

std::string EraseAt(std::string text, size_t pos) {
  if (pos >= 1 && pos <= text.size()) text.erase(pos - 1, 1);
  return text;
}

bool IsSpeedKey(uint8_t scan) {
  return scan == scan::kCtrlPgUp || scan == scan::kCtrlPgDn ||
         (scan >= scan::kCtrlF1 && scan <= scan::kCtrlF1 + 3) || scan == scan::kCtrlLeft ||
         scan == scan::kCtrlRight;
}

bool IsMessageKey(uint8_t scan) { return scan >= scan::kF1 && scan <= scan::kF1 + 9; }

// No key gives 7, but it leaves an editor like the codes around it.
constexpr uint8_t kUnnamedExit = 7;

// The keyer's keys; keyboard sending leaves its own cursor, so the field's
// shape comes back here.
KeyerAnswer KeyerKey(System& s, KeyCode key, KeyerField field) {
  const KeyerAnswer answer = HandleKeyerKey(s, key, field);
  if (answer == KeyerAnswer::kKeyboardEnded) ShowEditCursor(s);
  return answer;
}

// What a keyer key leaves the call field with; the keys that leave no code
// keep the one it has.

uint8_t CallFieldExit(KeyerAnswer answer, uint8_t exit) {
  switch (answer) {
    case KeyerAnswer::kSent:
      return edit_exit::kStay;
    case KeyerAnswer::kKeyboardEnded:
      return edit_exit::kKeyboardSent;
    case KeyerAnswer::kMessageEdited:
      return edit_exit::kRedraw;
    default:
      return exit;
  }
}

// Esc ends any CW being sent. With nothing being sent it also takes an
// older QSO off the entry line: the operator pressing Esc out of habit and
// typing the next station's call must find the new QSO there, not the old
// one's call to append to.
uint8_t EscapeKey(System& s, KeyerField field, uint8_t exit) {
  const bool sending = CwQueued(s);
  HandleKeyerKey(s, kEsc, field);
  if (sending || s.log.current_qso == s.log.next_qso) return exit;
  BackToNewQso(s);
  return edit_exit::kNewQso;
}

uint8_t ExchangeFieldExit(KeyerAnswer answer, uint8_t exit) {
  switch (answer) {
    case KeyerAnswer::kSent:
      return edit_exit::kStay;
    case KeyerAnswer::kKeyboardEnded:
    case KeyerAnswer::kSpeedChanged:
      return edit_exit::kKeyboardSent;
    default:
      return exit;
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
  e.edit_exit = edit_exit::kNothing;
  size_t pos = 1;
  if (!call.empty()) {
    pos = call.size() + 1;
    const int blanks = width - static_cast<int>(call.size()) - 2;
    WriteField(s, column, row, call.str() + std::string(static_cast<size_t>(blanks < 1 ? 1 : blanks), ' '));
  } else {
    Blanks(s, column, row, width);
  }
  const auto place_cursor = [&] { s.console.GoTo(column + static_cast<int>(pos) - 1, row); };
  place_cursor();
  const auto done = [&e] {
    switch (e.edit_exit) {
      case edit_exit::kEnter:
      case edit_exit::kTab:
      case edit_exit::kSpace:
      case edit_exit::kRedraw:
      case edit_exit::kKeyboardSent:
      case edit_exit::kEvaluate:
      case kUnnamedExit:
      case edit_exit::kPage:
      case edit_exit::kWiped:
      case edit_exit::kNewQso:
      case edit_exit::kQuit:
        return true;
      default:
        return false;
    }
  };
  const uint16_t& current = s.log.current_qso;
  const uint16_t& next = s.log.next_qso;
  while (!done()) {
    KeyerBetweenKeys(s);
    AwaitCallFieldKey(s);
    const KeyCode key = ReadUpperKey(s.popups);
    if (!IsExtended(key)) {
      if (key == kEsc) {
        e.edit_exit = EscapeKey(s, KeyerField::kCall, e.edit_exit);
      } else if (key == kEnter) {
        e.edit_exit = edit_exit::kEnter;
      } else if (IsLetterOrDigit(key) || key == '/' || key == '-') {
        if (static_cast<int>(call.size()) < width) {
          e.call_edited = true;
          call = PutChar(call.str(), pos, key == '-' ? '/' : static_cast<char>(key), !e.insert_mode, 14);
          WriteField(s, column, row, call.view());
          ++pos;
          place_cursor();
          if (e.call_sent) e.call_changed = true;
        }
      } else if (key == kBackspace) {
        e.call_edited = true;
        std::string text = call.str();
        if (!text.empty()) text.pop_back();
        call = text;
        Blanks(s, column, row, width);
        WriteField(s, column, row, call.view());
        pos = call.size() + 1;
        place_cursor();
        if (e.call_sent) e.call_changed = true;
      } else if (key == kTab) {
        e.edit_exit = edit_exit::kTab;
      } else if (key == ' ') {
        e.edit_exit = edit_exit::kSpace;
      }
    } else {
      const uint8_t sc = ScanCode(key);
      switch (sc) {
        case scan::kAltE:
          ToEndOfLog(s);
          e.edit_exit = edit_exit::kRedraw;
          break;
        case scan::kAltT:
          ConfirmTime(s);
          e.edit_exit = edit_exit::kRedraw;
          break;
        case scan::kAltB:
          ToBeginningOfLog(s);
          e.edit_exit = edit_exit::kRedraw;
          break;
        case scan::kAltF1:
        case scan::kAltF1 + 1:
          SetBand(s, static_cast<uint8_t>(sc - scan::kAltF1 + 1));
          e.edit_exit = edit_exit::kEvaluate;
          break;
        case scan::kAlt1:
        case scan::kAlt1 + 1:
        case scan::kAlt1 + 2:
        case scan::kAlt1 + 3:
          SetPart(s, static_cast<uint8_t>(sc - scan::kAlt1 + 1));
          e.edit_exit = edit_exit::kEvaluate;
          break;
        case scan::kAlt1 + 4:  // Alt-5
          JumpToQso(s);
          e.edit_exit = edit_exit::kRedraw;
          break;
        case scan::kAltP:
          e.edit_exit = edit_exit::kEvaluate;
          break;
        case scan::kAltF:
          if (current < next) {
            EditQsoTime(s);
            s.console.TextBackground(2);
            e.edit_exit = edit_exit::kRedraw;
          }
          break;
        case scan::kHome:
          pos = 1;
          place_cursor();
          break;
        case scan::kAltI:
          e.insert_mode = !e.insert_mode;
          ShowEditCursor(s);
          break;
        case scan::kAltH:
          ShowHelp(s);
          s.console.TextBackground(2);
          e.edit_exit = edit_exit::kStay;
          break;
        case scan::kAltK:
          e.edit_exit = CallFieldExit(KeyerKey(s, key, KeyerField::kCall), e.edit_exit);
          break;
        case scan::kAltX:
          e.edit_exit = edit_exit::kQuit;
          break;
        case scan::kAltM:
          RunScreenSaver(s);
          break;
        case scan::kPgDn:
          if (current < next) {
            PageDown(s);
            e.edit_exit = edit_exit::kPage;
          }
          break;
        case scan::kIns: {
          const int cursor_column = s.pc.CursorColumn(), cursor_row = s.pc.CursorRow();
          const QsoRecord& qso = s.log[current];
          // Ins answers a dupe with the F9 text itself.
          e.dupe_flag = CheckDupe(s, call.view(), qso.part, qso.band, DupeAnswer::kQuiet);
          // The exchange message depends on the dupe flag just set.
          KeyerKey(s, key, KeyerField::kCall);
          s.pc.SetCursorPosition(cursor_column, cursor_row);
          e.edit_exit = edit_exit::kStay;
          break;
        }
        case scan::kPgUp:
          if (current > 1) {
            PageUp(s);
            e.edit_exit = edit_exit::kPage;
          }
          break;
        case scan::kDel:
          e.call_edited = true;
          call = EraseAt(call.str(), pos);
          WriteField(s, column, row, call.str() + " ");
          place_cursor();
          break;
        case scan::kLeft:
          if (pos > 1) --pos;
          place_cursor();
          break;
        case scan::kRight:
          if (pos < call.size() + 1) ++pos;
          place_cursor();
          break;
        case scan::kUp:
          if (current > 1) {
            StepToPreviousQso(s);
            e.edit_exit = edit_exit::kRedraw;
          }
          break;
        case scan::kEnd:
          pos = call.size() + 1;
          place_cursor();
          break;
        case scan::kDown:
          if (current < next) {
            StepToNextQso(s);
            e.edit_exit = edit_exit::kRedraw;
          }
          break;
        case scan::kCtrlEnd:
          if (current < next) {
            RunToNewestQso(s);
            e.edit_exit = edit_exit::kRedraw;
          }
          break;
        case scan::kCtrlHome:
          if (current > 1) {
            RunToFirstQso(s);
            e.edit_exit = edit_exit::kRedraw;
          }
          break;
        case scan::kAltW:
        case scan::kAltF1 + 7:  // Alt-F8
          WipeQso(s, current);
          e.edit_exit = edit_exit::kWiped;
          break;
        default:
          // F1-F10 send their messages, Shift-F1 to Shift-F10 edit them, and
          // the Ctrl keys change speed and ratio.
          e.edit_exit = CallFieldExit(KeyerKey(s, key, KeyerField::kCall), e.edit_exit);
          break;
      }
    }
    if (e.call_edited && e.check_calls && (next > 1 || LoadedHistory(s))) ShowMatchingCalls(s, call.view());
    e.call_edited = false;
  }
}

void EditExchange(System& s, int column, uint8_t& row, int width, CountedString<3>& field) {
  EntryState& e = s.entry;
  e.edit_exit = edit_exit::kNothing;
  size_t pos = 1;
  if (field.empty())
    Blanks(s, column, row, width);
  else
    WriteField(s, column, row, field.view());
  const auto place_cursor = [&] { s.console.GoTo(column + static_cast<int>(pos) - 1, row); };
  place_cursor();
  const auto done = [&e] {
    return e.edit_exit <= kUnnamedExit || e.edit_exit == edit_exit::kWiped ||
           e.edit_exit == edit_exit::kPlus || e.edit_exit == edit_exit::kNewQso ||
           e.edit_exit == edit_exit::kQuit;
  };
  const uint16_t& current = s.log.current_qso;
  const uint16_t& next = s.log.next_qso;
  while (!done()) {
    KeyerBetweenKeys(s);
    AwaitExchangeFieldKey(s);
    const KeyCode key = ReadUpperKey(s.popups);
    if (!IsExtended(key)) {
      if (key == kEsc) {
        e.edit_exit = EscapeKey(s, KeyerField::kExchange, e.edit_exit);
      } else if (key == kEnter) {
        e.edit_exit = edit_exit::kEnter;
      } else if (IsLetterOrDigit(key) || key == 0x9D || key == 0x9B) {
        if (static_cast<int>(pos) <= width) {
          const char ch = static_cast<char>(key == 0x9B ? 0x9D : key);
          field = PutChar(field.str(), pos, ch, !e.insert_mode, 3);
          WriteField(s, column, row, field.view());
          ++pos;
          place_cursor();
        }
      } else if (key == kBackspace) {
        std::string text = field.str();
        if (!text.empty()) text.pop_back();
        field = text;
        Blanks(s, column, row, width);
        WriteField(s, column, row, field.view());
        pos = field.size() + 1;
        place_cursor();
      } else if (key == kTab) {
        e.edit_exit = edit_exit::kTab;
      } else if (key == ' ') {
        e.edit_exit = edit_exit::kSpace;
      } else if (key == '+') {
        e.edit_exit = edit_exit::kPlus;
      }
      continue;
    }
    const uint8_t sc = ScanCode(key);
    if (IsMessageKey(sc) || sc == scan::kIns || IsSpeedKey(sc)) {
      // Ins sends the exchange by the dupe flag as last set.
      e.edit_exit = ExchangeFieldExit(KeyerKey(s, key, KeyerField::kExchange), e.edit_exit);
      continue;
    }
    switch (sc) {
      case scan::kAltI:
        e.insert_mode = !e.insert_mode;
        ShowEditCursor(s);
        break;
      case scan::kAltK:
        e.edit_exit = ExchangeFieldExit(KeyerKey(s, key, KeyerField::kExchange), e.edit_exit);
        break;
      case scan::kAltX:
        e.edit_exit = edit_exit::kQuit;
        break;
      case scan::kDel:
        field = EraseAt(field.str(), pos);
        WriteField(s, column, row, field.str() + " ");
        place_cursor();
        break;
      case scan::kLeft:
        if (pos > 1) --pos;
        place_cursor();
        break;
      case scan::kRight:
        if (static_cast<int>(pos) < width) ++pos;
        place_cursor();
        break;
      case scan::kHome:
        pos = 1;
        place_cursor();
        e.edit_exit = edit_exit::kRedraw;
        break;
      case scan::kEnd:
        pos = field.empty() ? 1 : field.size();
        place_cursor();
        break;
      case scan::kUp:
      case scan::kPgUp:
      case scan::kCtrlHome:
        if (current > 1) {
          if (sc == scan::kUp)
            StepToPreviousQso(s);
          else if (sc == scan::kPgUp)
            PageUp(s);
          else
            RunToFirstQso(s);
          e.edit_exit = edit_exit::kRedraw;
        }
        break;
      case scan::kDown:
      case scan::kPgDn:
      case scan::kCtrlEnd:
        if (current < next) {
          if (sc == scan::kDown)
            StepToNextQso(s);
          else if (sc == scan::kPgDn)
            PageDown(s);
          else
            RunToNewestQso(s);
          e.edit_exit = edit_exit::kRedraw;
        }
        break;
      case scan::kAltW:
      case scan::kAltF1 + 7:  // Alt-F8
        // Only the QSO being entered can be wiped from here.
        if (current == next) {
          WipeQso(s, current);
          e.edit_exit = edit_exit::kWiped;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace varno
