// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where everything stands on the main screen: its rectangles (absolute
// screen columns and rows from 1), the columns of the entry row (log window
// columns), and the places of the status panel's values (panel window
// positions). Code and tests name these instead of writing numbers.

#include <string_view>

#include "screen/clock_place.h"
#include "screen/console.h"

namespace varno::screen_map {

struct Rect {
  int left, top, right, bottom;
};

inline constexpr Rect kFullScreen{1, 1, 80, 25};
inline constexpr Rect kStatusPanel{2, 1, 60, 8};       // red, the settings
inline constexpr Rect kClockLine{62, 1, 80, 1};        // " TIME -" and the clock
inline constexpr Rect kScorePanel{62, 2, 80, 22};      // the score
inline constexpr Rect kKeyHints{62, 23, 80, 25};       // Alt-H, Alt-X
inline constexpr Rect kLogFrame{1, 9, 61, 17};         // the double box round the log
inline constexpr Rect kLogWindow{2, 10, 60, 16};       // QSO lines and the entry row
inline constexpr Rect kCheckArea{1, 18, 61, 25};       // check lists, messages, errors
inline constexpr Rect kDashRatioBox{35, 22, 60, 23};   // "Dot / dash ratio"
inline constexpr Rect kSpaceRatioBox{35, 24, 60, 25};  // "Dot / space ratio"

// Columns of the entry row inside the log window.
namespace entry_column {
inline constexpr int kNr = 3, kTime = 9, kCall = 14, kRstSent = 29, kMsgSent = 33, kRstRcvd = 37,
                     kMsgRcvd = 41, kBand = 45, kPoints = 49, kMult = 52, kPart = 55;
}  // namespace entry_column

// Widths of the entry row's fields, in log window columns.
namespace entry_width {
inline constexpr int kNr = 4, kTime = 4, kCall = 14, kRst = 3, kMsg = 3, kMult = 1;
// The received message is edited over one place more than the three it
// keeps.
inline constexpr int kMsgRcvdEdit = 4;
}  // namespace entry_width

// A place in a window: (column, row) from 1.
struct Place {
  int column, row;
};
// A value's place in the status panel window.
using PanelPlace = Place;

inline constexpr PanelPlace kPanelAccel{19, 6};   // "CW ACCEL. :", QRQ
inline constexpr PanelPlace kPanelPort{19, 7};    // "PORT CW   :", COM and LPT
inline constexpr PanelPlace kPanelRts{19, 8};     // "RTS STAT. :"
inline constexpr PanelPlace kPanelTone{46, 4};    // "CW TONE   :", SOUND
inline constexpr PanelPlace kPanelSpeed{46, 5};   // "SPEED     :", the speed keys
inline constexpr PanelPlace kPanelAbbrev{46, 6};  // "CW ABBREV :", ABBREV
inline constexpr PanelPlace kPanelCheck{46, 7};   // "CHK       :", CHK
inline constexpr PanelPlace kPanelLoop{46, 8};    // "F1 LOOP   :", CQCQ

// Makes rect the console window.
inline void UseRect(Console& console, const Rect& rect) {
  console.SetWindow(rect.left, rect.top, rect.right, rect.bottom);
}

// The log window with its green background, and the check area (not
// cleared): the two windows the entry line works in.
inline void UseLogWindow(Console& console) {
  UseRect(console, kLogWindow);
  console.TextBackground(2);
}
inline void UseCheckArea(Console& console) { UseRect(console, kCheckArea); }

// Writes a value into the status panel, white on red, without clearing it,
// and puts the window, the cursor and the colours back as they were.
inline void WritePanelValue(Console& console, PanelPlace place, std::string_view text) {
  const ScopedWindow kept(console);
  UseRect(console, kStatusPanel);
  console.TextBackground(4);
  console.TextColor(15);
  console.GoTo(place.column, place.row);
  console.Write(text);
}

// Inside the check area: the one-line error of the command words, the
// wider one of "MEM", the row of their confirmation messages, and the
// window of the multiplier check list.
inline constexpr Rect kErrorLine{3, 25, 37, 25};
inline constexpr Rect kWideErrorLine{3, 25, 38, 25};
inline constexpr int kCommandMessageRow = 18, kCommandMessageColumn = 14;
inline constexpr Rect kMultiplierList{1, 18, 60, 25};
// Also inside the check area: where the log's own line begins (a QSO not
// on disk, a damaged load, a full log), and the call error.
inline constexpr Place kLogNotice{2, 1};
inline constexpr Place kCallError{19, 1};

// Popups of the main screen.
inline constexpr Rect kHelpPopup{1, 1, 80, 25};
inline constexpr Rect kCountyListPopup{47, 2, 76, 24};

// The log frame's column header ("#==UTC==..."), on the frame's top edge
// from this screen column.
inline constexpr int kLogHeaderColumn = 7;

// The quit's question, and the popup that says which files the quit could
// not write; positions inside each popup's window.
inline constexpr Rect kQuitPopup{18, 22, 45, 24};
inline constexpr Place kQuitQuestion{2, 1};
inline constexpr Place kQuitAnswer{21, 1};  // where the cursor waits for Y or N
inline constexpr Rect kNotSavedPopup{8, 18, 72, 24};
namespace not_saved_popup {
inline constexpr int kColumn = 2, kWidth = 60;  // every line's
inline constexpr int kFirstFailureRow = 1;      // one row for each file
inline constexpr int kNotOnDiskRow = 4, kChoicesRow = 5;
}  // namespace not_saved_popup

// The status panel's title box and title (panel window positions).
inline constexpr Rect kPanelTitleBox{4, 1, 56, 3};
inline constexpr PanelPlace kPanelTitle{11, 2};

}  // namespace varno::screen_map
