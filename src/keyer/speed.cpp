// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/speed.h"

#include <algorithm>
#include <string>

#include "keyer/keyer_desk.h"
#include "keyer/keyer_state.h"
#include "keyer/tick/timing.h"
#include "platform/keys.h"
#include "screen/console.h"
#include "screen/popup.h"
#include "screen/screen_map.h"

namespace varno {

namespace {

// The speed keys test against these bounds. BringStoredSpeedsIntoRange does not, so a stored speed
// of 15 or 99 stands until a key changes it.
constexpr uint8_t kLowestSpeed = 20, kHighestSpeed = 60;

// Leaves the box's window and colours selected, so the caller holds a ScopedWindow around the
// call.
void ShowRatio(Console& console, const screen_map::Rect& box, int background, std::string_view caption,
               double ratio) {
  screen_map::UseRect(console, box);
  console.TextBackground(background);
  console.TextColor(15);
  console.ClearWindow();
  console.WriteLine(caption);
  console.Write("          1 : " + Console::FixedText(ratio, 4, 2));
}

}  // namespace

void SetTiming(KeyerDesk& s, uint8_t speed) {
  KeyerGuard guard(s);
  SetTimingLocked(s.keyer, s.pc, speed);
}

// The ratio keys count too. The range test relies on Ctrl-F1 to Ctrl-F4 having consecutive scan
// codes.
bool IsSpeedKey(uint8_t scan_code) {
  return scan_code == scan::kCtrlPgUp || scan_code == scan::kCtrlPgDn ||
         (scan_code >= scan::kCtrlF1 && scan_code <= scan::kCtrlF1 + 3) || scan_code == scan::kCtrlLeft ||
         scan_code == scan::kCtrlRight;
}

// Works on copies taken under the guard, which is released before the screen is written and before
// SetTiming takes it again. Any other scan code changes no value, but the lengths are still
// recomputed and the keys flushed.
void SpeedKey(KeyerDesk& s, uint8_t scan_code, bool show) {
  KeyerState& k = s.keyer;
  Console& console = s.console;
  uint8_t speed = 0;
  uint16_t dash_factor = 0;
  uint8_t space_ratio = 0;
  {
    KeyerGuard guard(s.pc, k);
    speed = k.cw_speed;
    dash_factor = k.dash_factor;
    space_ratio = k.space_ratio;
  }
  // Steps of 2 keep an odd stored speed odd: 33 goes to 35 and 31.
  switch (scan_code) {
    case scan::kCtrlRight:
      if (speed < kHighestSpeed) speed = static_cast<uint8_t>(speed + 2);
      break;
    case scan::kCtrlLeft:
      if (speed > kLowestSpeed) speed = static_cast<uint8_t>(speed - 2);
      break;
    case scan::kCtrlPgUp:
      // 45 goes to 55, and 51 stops at 60; a stored 99 comes down to 60.
      speed = speed <= 50 ? static_cast<uint8_t>(speed + 10) : kHighestSpeed;
      break;
    case scan::kCtrlPgDn:
      // Testing before subtracting keeps the 8-bit value from wrapping: 25 goes to 20, and a
      // stored 5 is raised to 20.
      speed = speed >= 30 ? static_cast<uint8_t>(speed - 10) : kLowestSpeed;
      break;
    case scan::kCtrlF1:
      // Held in 300ths: 900 shows as 3.00 and one step more, 950, as 3.17. The keys stop at 600
      // (2.00) and 1500 (5.00).
      if (dash_factor < 1500) dash_factor = static_cast<uint16_t>(dash_factor + 50);
      break;
    case scan::kCtrlF1 + 1:
      if (dash_factor > 600) dash_factor = static_cast<uint16_t>(dash_factor - 50);
      break;
    case scan::kCtrlF1 + 2:
      if (space_ratio < 15) ++space_ratio;
      break;
    case scan::kCtrlF1 + 3:
      // Held in tenths: the last step down is from 6 to 5, shown as 0.50.
      if (space_ratio >= 6) --space_ratio;
      break;
    default:
      break;
  }
  {
    // Stored before SetTiming runs, because it is passed only the speed and takes the ratios from
    // the state.
    KeyerGuard guard(s.pc, k);
    k.cw_speed = speed;
    k.dash_factor = dash_factor;
    k.space_ratio = space_ratio;
  }
  if (show) {
    const ScopedWindow kept(console);
    if (scan_code == scan::kCtrlPgUp || scan_code == scan::kCtrlPgDn || scan_code == scan::kCtrlLeft ||
        scan_code == scan::kCtrlRight) {
      // The panel's " WPM" stays behind the blank.
      screen_map::WritePanelValue(console, screen_map::kPanelSpeed, std::to_string(speed) + " ");
    } else if (scan_code == scan::kCtrlF1 + 2 || scan_code == scan::kCtrlF1 + 3) {
      ShowRatio(console, screen_map::kSpaceRatioBox, 7, " Dot / space ratio   :", space_ratio / 10.0);
    } else if (scan_code == scan::kCtrlF1 || scan_code == scan::kCtrlF1 + 1) {
      ShowRatio(console, screen_map::kDashRatioBox, 6, " Dot / dash ratio    :", dash_factor / 300.0);
    }
  }
  // The plain speed, also inside an accelerated part: a speed key ends it.
  SetTiming(s, speed);
  // A held-down speed key stops the moment it is released.
  s.popups.FlushKeys();
}

void BringStoredSpeedsIntoRange(KeyerDesk& s) {
  KeyerState& k = s.keyer;
  KeyerGuard guard(s.pc, k);
  // The speed is clamped first because the next limit derives from it: a stored 200 becomes 99,
  // leaving at most 156 for cw_accel. The engine casts their sum to 8 bits at a '+', where a
  // larger one would wrap.
  k.cw_speed = std::clamp<uint8_t>(k.cw_speed, 1, 99);
  k.cw_accel = std::min<uint8_t>(k.cw_accel, static_cast<uint8_t>(255 - k.cw_speed));
}

}  // namespace varno
