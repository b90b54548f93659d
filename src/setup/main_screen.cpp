// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/main_screen.h"

#include <string>

#include "keyer/keying.h"
#include "platform/keys.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

// Paints the fixed parts of the operating screen and runs the scrolling help popup. DrawMainScreen
// fills three windows in turn, copies the keyer's settings, then writes captions and values from
// one table of places and texts. ShowHelp keeps a single number, the index of the first line on
// view, and DrawHelpPage repaints the page from it before each key is read. Both work through the
// console's current window, colours and cursor, so the order of the calls that set them matters.
static_assert(kParts == 4, "the help names Alt-1..4 for the parts");

// clang-format off
const std::array<std::string_view, kHelpLineCount> HelpLines = {
    "  C O M M A N D S                                 \x18,\x19,PgUp,PgDn",
    " =================",
    "SOUNDnnn,/SOUND -  CW sidetone ON/OFF (nnn = freq.)",
    "COM1..4,LPT1..2 -  redirect CW out to COM1..4,LPT1..2)",
    "ABBREV          -  CW abbreviation ON/OFF",
    "RTS             -  toggle RTS HIGH / LOW (for opto-interface)",
    "QRQnn           -  CW acceleration (nn = WPM))",
    "CQCQnn          -  F1 (CQ) loop ON/OFF(nn = delay;default = 3sec)",
    "MEM             -  memory available",
    "CHK             -  instant call checking ON / OFF",
    "LIST            -  show varno`s list",
    "FIXLA           -  enable/disable \"LA\"-prefix constant",
    "PRINTLOG        -  log-print procedure",
    "ADIF            -  log-print in ADIF format (for AUTO-EXPORT)",
    "CABRILLO        -  log in CABRILLO format (for the log checker)",
    "HELP (Alt-H)    -  help",
    "QUIT (Alt-X)    -  save log and quit",
    "Command QRQnn sets CW-acceleriation speed for \"+\" marked parts",
    "of the CW buffers. Command CQCQnn enable/disable F1 loop with nn ",
    "delay, until char key is pressed. F1 activates lopp again after",
    "temporary stop. PRINTLOG procedure creates file with the same name",
    "but with FIL ext.(i.e  KVAD99.FIL ).",
    "  K E Y S",
    " =========",
    "PgUp,PgDn          -  page  UP / DOWN",
    "F1..F10            -  send CW buffer F1..F10",
    "Ctr-PgUp,Ctr-PgDn  -  CW speed UP / DOWN by 10 LPM",
    "Ctr-ArR,Ctr_ArL    -  CW speed UP / DOWN by 2 LPM",
    "Alt-F1,Alt-F1      -  change band to 3.5 / 7 MHz",
    "Alt-F3,Alt-F4      -  change mode to SSB/CW",
    "Sft-F1..Sft-F10    -  set CW buffers",
    "Alt-I              -  write mode (INSERT/OVERWRITE)",
    "Alt-K              -  CW from KEYBOARD ON / OFF",
    "Alt-F / Alt-T      -  DATE and TIME edit / set sys TIME /DATE",
    "Alt-F8             -  wipe QSO or mark as \"unvalid\"",
    "Alt-D              -  search DBase",
    "Ctr-Home,Ctr-End   -  cursor scroll to BEGINING / END of the log",
    "Home,End           -  cursor jump to BEGINING / END of the field",
    "SPACE              -  cursor jump from CALL <-> NRR and back again",
    "Alt-P              -  partial call check",
    "Alt-B,Alt-E        -  jump to BEGINING / END of the log",
    "Alt-1..4           -  change part",
    "Alt-5              -  jump to #QSO",
    "Ctr-F1..Ctr-F4     -  set CW dot/dash/space ratio",
    "Tab                -  back to the previous field",
    "Alt-S              -  search CALL and LOC field in the log",
    "Alt-M              -  scren save",
    "+ (at line end)    -  write QSO + send F3",
    "",
    "Esc leaves the help.  varno keeps the log on disk after every QSO.",
};
// clang-format on

namespace {

using screen_map::PanelPlace;

// Where each caption of the status panel starts: its value follows it at
// the value's own place.
struct Caption {
  PanelPlace at;
  std::string text;
};

// Both words are three characters wide, so that one written over the other leaves no letter
// behind.
std::string OnOff(bool on) { return on ? "ON " : "OFF"; }

// Sets neither window nor colours: the caller must have chosen both before.
void WriteAt(Console& console, PanelPlace at, std::string_view text) {
  console.GoTo(at.column, at.row);
  console.Write(text);
}

// top must lie between 0 and kHelpLineCount - kHelpRows, which is 27, or the loop would read past
// the table. At 27, row 23 shows entry 27 + 23 - 1 = 49, the last. ShowHelp keeps top in that
// range.
void DrawHelpPage(System& s, int top) {
  Console& console = s.console;
  console.ClearWindow();
  for (int r = 1; r <= kHelpRows; ++r) {
    const std::string_view line = HelpLines[static_cast<size_t>(top + r - 1)];
    // Headings start with a blank.
    console.TextColor(!line.empty() && line[0] == ' ' ? 11 : 14);
    console.GoTo(6, r);
    console.Write(line);
  }
}

}  // namespace

void DrawMainScreen(System& s, std::string_view port_name) {
  Console& console = s.console;
  console.TextBackground(3);
  screen_map::UseRect(console, screen_map::kKeyHints);
  console.ClearWindow();
  console.WriteLine("    Alt-H   HELP");
  console.WriteLine("    Alt-X   QUIT");
  console.Write("  varno for Linux");

  screen_map::UseRect(console, screen_map::kClockLine);
  console.ClearWindow();
  console.Write(" TIME -");

  // The background changes only after the hints and the clock line are cleared, since those two
  // take colour 3 and the panel takes 4.
  console.TextBackground(4);
  screen_map::UseRect(console, screen_map::kStatusPanel);
  console.ClearWindow();
  const screen_map::Rect& box = screen_map::kPanelTitleBox;
  s.popups.DrawDoubleBox(box.left, box.top, box.right, box.bottom, 15);
  WriteAt(console, screen_map::kPanelTitle, "V A R N O S  T E S T   L O G  ver 4.3\xE1");

  console.TextColor(15);
  // Upper case is made on a copy, so the log's own name stays as it is. Only a to z change;
  // digits, dots and other bytes pass through.
  std::string log_name = s.log.log_name;
  for (char& c : log_name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  uint8_t accel = 0, speed = 0;
  uint16_t tone_hz = 0;
  bool abbrev_on = false;
  {
    // These settings are shared with the interrupt side, so they are copied together in one hold
    // of the guard. The block ends that hold before the text is built and written.
    KeyerGuard guard(s);
    accel = s.keyer.cw_accel;
    speed = s.keyer.cw_speed;
    tone_hz = s.keyer.sidetone_hz;
    abbrev_on = s.keyer.abbrev_on;
  }
  // std::to_string takes the byte values as integers, so an accel of 25 gives "25" and not a
  // character. The RTS and F1 LOOP values are fixed texts, read from no state.
  const Caption captions[] = {
      {{5, 4}, "F I L E   :   " + log_name},
      {{5, 5}, "C A L L   :   " + s.station.own_call.str()},
      {{5, 6}, "CW ACCEL. :   " + std::to_string(accel) + " WPM"},
      {{5, 7}, "PORT CW   :   " + std::string(port_name)},
      {{5, 8}, "RTS STAT. :   0 V"},
      {{33, 4}, "CW TONE   :  " + std::to_string(tone_hz) + " Hz"},
      {{33, 5}, "SPEED     :  " + std::to_string(speed) + " WPM"},
      {{33, 6}, "CW ABBREV :  " + OnOff(abbrev_on)},
      {{33, 7}, "CHK       :  " + OnOff(s.station.check_calls)},
      {{33, 8}, "F1 LOOP   :  OFF"},
  };
  for (const Caption& caption : captions) WriteAt(console, caption.at, caption.text);
}

// Each turn of the loop repaints the whole page and then waits for a key, so a key with no meaning
// here just draws the same page again.
void ShowHelp(System& s) {
  Console& console = s.console;
  console.TextBackground(1);
  const screen_map::Rect& r = screen_map::kHelpPopup;
  s.popups.OpenPopup(r.left, r.top, r.right, r.bottom, " H E L P ", 0x0B, 0x0C);
  console.ClearWindow();
  int top = 0;
  for (;;) {
    DrawHelpPage(s, top);
    const KeyCode key = s.popups.GetKey();
    // Leaves the loop, not the function, so that ClosePopup still runs.
    if (key == kEsc) break;
    if (key == Extended(scan::kUp) || key == Extended(scan::kPgUp)) {
      if (top > 0) --top;
    } else if (key == Extended(scan::kDown) || key == Extended(scan::kPgDn)) {
      // Stops once the last line is on the bottom row: at top 26, 26 + 23 = 49 is below 50 and top
      // becomes 27; there the sum is 50 and top stays.
      if (top + kHelpRows < kHelpLineCount) ++top;
    }
  }
  s.popups.ClosePopup();
}

}  // namespace varno
