// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/cw_messages.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/qso.h"
#include "keyer/keyer_desk.h"
#include "keyer/keyer_state.h"
#include "keyer/keying.h"
#include "keyer/speed.h"
#include "keyer/tick/keying_lines.h"
#include "keyer/tick/send_buffer.h"
#include "platform/keys.h"
#include "screen/console.h"
#include "screen/popup.h"

namespace varno {

namespace {

constexpr size_t kMessageRoom = 35;
constexpr uint8_t kDupeAnswer = 9;  // F9: "SRI QSO B4 "
constexpr uint8_t kExchange = 10;   // F10: "%1 %4 %2 %3"

uint8_t MessageNumber(uint8_t scan_code) { return static_cast<uint8_t>(scan_code - scan::kF1 + 1); }

// Capitals, as the keyer sends them; ø is keyed as Ø, the one Norwegian
// letter Morse has.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (static_cast<uint8_t>(c) == 0x9B) c = static_cast<char>(0x9D);
  }
  return text;
}

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out.push_back(c);
  return out;
}

bool SendableFromKeyboard(KeyCode key) {
  return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == '/' || key == '?' || key == '=' ||
         key == ' ' || key == 0x9D;
}

}  // namespace

bool SendMessageKey(KeyerDesk& s, uint8_t scan_code, bool dupe) {
  KeyerState& k = s.keyer;
  k.nr_text = NrTextOf(s.log[s.log.current_qso].nr.view());
  KeyerGuard guard(s.pc, k);
  // A CQ of the loop is queued or being sent: it is cut short at once.
  const size_t queued = k.send_buffer.size();
  if (queued != 0 && k.send_buffer.data[queued - 1] == kCqEndMark) StopSendingLocked(k, s.pc);
  if (k.cq_loop_on) k.cq_loop_held = true;
  k.queue_source = scan_code == scan::kIns ? TapSource::kIns : FunctionKeySource(MessageNumber(scan_code));
  if (scan_code == scan::kF1) {
    if (k.cq_loop_held) {
      k.cq_loop_held = false;
      k.cq_loop_counter = k.cq_loop_interval - 5;
    }
    AppendLocked(k, k.cw_messages[1].view());
    AppendLocked(k, std::string_view(&kCqEndMark, 1));
  } else if (scan_code > scan::kF1 && scan_code <= scan::kF1 + 9) {
    AppendLocked(k, k.cw_messages[MessageNumber(scan_code)].view());
    AppendLocked(k, " ");
  } else if (scan_code == scan::kIns) {
    if (dupe) {
      // The F9 text starts with its first element.
      StopSendingLocked(k, s.pc);
      ReplaceLocked(k, k.cw_messages[kDupeAnswer].view());
    } else {
      // A second exchange behind one still queued is a word of its own.
      SeparateWordLocked(k);
      AppendLocked(k, k.cw_messages[kExchange].view());
    }
    return true;
  }
  return false;
}

void DupeInterrupt(KeyerDesk& s) {
  KeyerState& k = s.keyer;
  KeyerGuard guard(s.pc, k);
  if (k.send_buffer.empty()) return;
  StopSendingLocked(k, s.pc);
  k.queue_source = FunctionKeySource(kDupeAnswer);
  ReplaceLocked(k, "  ");
  AppendLocked(k, k.cw_messages[kDupeAnswer].view());
}

CountedString<3> NrTextOf(std::string_view nr) {
  std::string digits = WithoutBlanks(nr).substr(0, 3);
  digits.insert(0, 3 - digits.size(), '0');
  return MakeCounted<3>(digits);
}

void ShowMacroHelp(KeyerDesk& s) {
  s.popups.OpenPopup(53, 17, 78, 24, " MACRO HELP ", 0x0A, 0x0C);
  s.console.ClearWindow();
  constexpr std::string_view kLines[] = {"  %1  =  his_call", "  %2  =  rst_send",   "  %3  =  message_sent",
                                         "  %4  =  GM/GA/GE", "  +   =  acceler ON", "  -   =  acceler OFF"};
  // Each at its own row: a line end after the last would scroll the box.
  int row = 1;
  for (std::string_view line : kLines) {
    s.console.GoTo(1, row++);
    s.console.Write(line);
  }
}

void EditMessage(KeyerDesk& s, uint8_t scan_code) {
  KeyerState& k = s.keyer;
  const uint8_t n = static_cast<uint8_t>(scan_code - scan::kShiftF1 + 1);
  const std::string number = std::to_string(n);
  ShowMacroHelp(s);
  s.popups.OpenPopup(13, 19, 50, 21, " Current F" + number + " text", 0x0A, 0x0C);
  s.console.ClearWindow();
  s.console.Write(CwMessage(s, n).view());
  s.popups.OpenPopup(13, 22, 50, 24, " New F" + number + " text", 0x0A, 0x0C);
  s.console.ClearWindow();
  s.popups.HideCursor();
  AssertNoGuardHeld(k);
  std::string text = Upper(s.popups.ReadField(1, 1, kMessageRoom, ""));
  if (text.size() > kMessageRoom) text.resize(kMessageRoom);
  s.popups.ShowCursor();
  if (!text.empty()) {
    // The engine's loop reads F1; the parameter file keeps the change at
    // quit.
    KeyerGuard guard(s.pc, k);
    k.cw_messages[n] = text;
  }
  for (int i = 0; i < 3; ++i) s.popups.ClosePopup();
}

void CenteredBox(KeyerDesk& s, int c, int r, std::string_view text, uint8_t a) {
  const int h = std::min(static_cast<int>(text.size() + 1) / 2 + 2, 39);
  s.popups.OpenPopup(c - h, r, c + h, r + 2, "", 0x4F, 0x4E);
  const uint8_t before = s.console.Attribute();
  s.console.SetAttribute(a);
  s.console.ClearWindow();
  s.console.WriteStringAt(3, 1, text, a);
  s.console.SetAttribute(before);
}

void KeyboardSending(KeyerDesk& s) {
  KeyerState& k = s.keyer;
  s.pc.SetCursorShape(0x20, 0x20);
  StopSending(s);
  CenteredBox(s, 32, 20, "CW = KEYBOARD", 0x8B);  // blinking light cyan on black
  for (;;) {
    AssertNoGuardHeld(k);
    ShowLineFault(s);
    ShowDeviceFault(s);
    TakePaddleBreakIn(s);
    ShowPaddleUntilSent(s);
    // A device failing or its paddle taken wakes the wait as a key would;
    // all such news is taken above, so the loop rests again.
    if (!s.pc.WaitKeyOrNews()) continue;
    KeyCode key = s.popups.GetKey();
    if (key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 'a' + 'A');
    if (key == 0x9B) key = 0x9D;  // ø is sent as Ø
    if (key == kEsc) {
      bool was_empty = false;
      {
        // The first Esc stops what is queued and leaves its blank; the next
        // one, once that has gone, leaves.
        KeyerGuard guard(s.pc, k);
        was_empty = k.send_buffer.empty();
        if (!was_empty) {
          k.send_buffer.clear();
          StopSendingLocked(k, s.pc);
        }
      }
      if (was_empty) break;
      continue;
    }
    if (!IsExtended(key)) {
      if (SendableFromKeyboard(key)) {
        const char ch = static_cast<char>(key);
        AppendToSendBuffer(s, std::string_view(&ch, 1));
      }
      continue;
    }
    const uint8_t sc = ScanCode(key);
    const QsoRecord& qso = s.log[s.log.current_qso];
    if (sc == scan::kAltK || sc == scan::kAltX) break;
    const TapSource key_source = FunctionKeySource(MessageNumber(sc));
    if (sc == scan::kF1) {
      AppendToSendBuffer(s, CwMessage(s, 1).view(), key_source);  // no end mark: the loop's delay runs on
    } else if (sc == scan::kF1 + 1) {
      AppendToSendBuffer(s, "5NN " + k.nr_text.str() + " ", key_source);
    } else if (sc == scan::kF1 + 4) {
      AppendToSendBuffer(s, WithoutBlanks(qso.call.view()), key_source);
    } else if (sc > scan::kF1 + 1 && sc <= scan::kF1 + 9) {
      AppendToSendBuffer(s, CwMessage(s, MessageNumber(sc)).view(), key_source);
    } else if (sc == scan::kIns) {
      AppendToSendBuffer(s, "+" + qso.call.str() + " 5NN -" + qso.msg_rcvd.str() + " ", TapSource::kIns);
    } else if (sc == scan::kCtrlLeft || sc == scan::kCtrlRight ||
               (sc >= scan::kCtrlPgDn && sc <= scan::kCtrlPgUp)) {
      SpeedKey(s, sc, false);
    }
  }
  s.console.TextColor(15);
  s.popups.ClosePopup();
}

}  // namespace varno
