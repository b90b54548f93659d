// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/station_setup.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "keyer/keyer_state.h"
#include "platform/keys.h"
#include "screen/edit_line.h"
#include "system.h"

namespace varno {

namespace {

// Asks for the station's data on a full-screen form and, once Enter accepts it, sets the starting
// values and saves them. StationSetup calls the field editors and the choosers from top to bottom,
// and each puts its answer straight into the shared station or keyer state. A closing key other
// than Enter or Escape starts the form again with those answers still in place. The file is
// written as the last step, so leaving earlier changes memory alone.
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xBA;

// Each WriteChar moves the cursor on, so one GoTo is enough: the end characters land in columns 1
// and 79, where DrawScreen draws the sides.
void DrawRule(Console& c, int row, uint8_t left, uint8_t right) {
  c.GoTo(1, row);
  c.WriteChar(left);
  for (int column = 2; column <= 78; ++column) c.WriteChar(kHorizontal);
  c.WriteChar(right);
}

void DrawScreen(System& s) {
  Console& c = s.console;
  c.SetWindow(1, 1, 80, 25);
  c.TextBackground(0);
  c.ClearWindow();
  c.TextColor(1);
  DrawRule(c, 1, 0xC9, 0xBB);
  DrawRule(c, 3, 0xCC, 0xB9);
  DrawRule(c, 21, 0xC8, 0xBC);
  for (int row = 2; row <= 20; ++row) {
    if (row == 3) continue;
    c.GoTo(1, row);
    c.WriteChar(kVertical);
    c.GoTo(79, row);
    c.WriteChar(kVertical);
  }
  c.TextColor(11);
  c.GoTo(12, 2);
  c.Write("V A R N O  C O N T E S T   L O G   ver. 4.3\xE1");
  c.TextColor(15);
  static constexpr std::string_view kLabels[] = {
      "C  A  L  L      :", "VARNO CHAR      :", "OPERATOR        :",
      "HOME ADRESS     :", "PORTABLE ADRESS :", "C L A S S       :"};
  for (int i = 0; i < 6; ++i) {
    // The labels fall on rows 5, 7, 9, 11, 13 and 15. The editors and choosers use the same row
    // numbers, so a moved label needs its field moved too.
    c.GoTo(5, 5 + 2 * i);
    c.Write(kLabels[i]);
  }
  c.TextColor(12);
  c.GoTo(5, 20);
  c.Write("FILE NAME  :  " + s.log.log_file_name + "  &  " + s.log.parameter_file_name);
  c.TextColor(7);
}

// Leaving the setup with Escape: nothing has been written yet.
[[noreturn]] void Leave(System& s) {
  s.console.ClearWindow();
  Halt(0);
}

// The edit starts from the field's present text and works on a copy, which is stored back whatever
// key ended it, Escape included.
template <size_t N>
uint8_t EditField(System& s, int row, int width, CountedString<N>& field) {
  std::string text = field.str();
  const uint8_t exit = EditLine(s.console, s.popups, 26, row, width, text).exit;
  field = text;
  return exit;
}

// Operator and home address: Tab and Up stay in the field.
template <size_t N>
void EditAddressField(System& s, int row, CountedString<N>& field) {
  for (;;) {
    const uint8_t exit = EditField(s, row, 35, field);
    if (exit == line_exit::kEsc) Leave(s);
    if (exit != line_exit::kTab && exit != line_exit::kUp) return;
  }
}

void ChooseCounty(System& s) {
  Console& c = s.console;
  StationParameters& p = s.station;
  const std::string_view call = p.own_call.view();
  // These two prefixes settle the county by themselves, so no popup opens and the call gets no
  // suffix.
  if (call.starts_with("JW") || call.starts_with("JX")) {
    const bool svalbard = call.starts_with("JW");
    p.own_county_letter = svalbard ? "1" : "2";
    p.own_county_abbrev = svalbard ? "SVA" : "JAN";
    c.GoTo(26, 7);
    c.Write(p.own_county_letter.str() + " - " + p.own_county_abbrev.str());
    return;
  }
  // The popup starts on row 1 and must end on the screen: 23 counties.
  const int rows = std::min<int>(s.counties.count, 23);
  c.TextBackground(1);
  s.popups.OpenPopup(45, 1, 74, rows + 2, " VARNO ", 0x0E, 0x0F);
  if (rows > 0) c.ClearWindow();
  for (int i = 1; i <= rows; ++i) {
    const CountyEntry& county = s.counties.entries[i];
    c.GoTo(3, i);
    c.Write(county.letter.str() + county.name.str() + county.abbreviation.str());
  }
  const int chosen = s.popups.PickFromMenu(2, 1, 28, rows, 0, 0x40, "");
  // The menu counts from 0 and the table from 1. With no counties a choice of 0 fails this test,
  // and the letter and abbreviation stay as StationSetup cleared them.
  if (chosen + 1 <= rows) {
    const CountyEntry& county = s.counties.entries[chosen + 1];
    p.own_county_letter = county.letter.view();
    p.own_county_abbrev = county.abbreviation.view();
    p.own_call = p.own_call.str() + "/" + county.letter.str();
  }
  s.popups.ClosePopup();
  c.TextBackground(0);
  c.GoTo(26, 7);
  c.Write(p.own_county_letter.str() + "(" + p.own_county_abbrev.str() + ")");
}

void ChooseCategory(System& s) {
  Console& c = s.console;
  c.TextBackground(0);
  s.popups.OpenPopup(60, 5, 75, 10, " CATEGORY ", 0x0E, 0x0F);
  c.ClearWindow();
  for (int i = 0; i < 4; ++i) {
    c.GoTo(5, 1 + i);
    c.Write(std::string("* ") + static_cast<char>('A' + i) + " *");
  }
  const int chosen = s.popups.PickFromMenu(2, 1, 14, 4, 0, 0x20, "ABCD");
  s.station.station_class = std::string(1, static_cast<char>('A' + chosen));
  s.popups.ClosePopup();
  c.GoTo(26, 15);
  c.Write(s.station.station_class);
}

void ChoosePort(System& s) {
  Console& c = s.console;
  if (s.practice) {
    // No transmitter while practising: the port stays as it was.
    c.TextColor(14);
    c.GoTo(5, 17);
    c.Write("CW PORT         : SIM, practice keys no port");
    c.TextColor(7);
    // Back to the column just after the category's single letter, because StationSetup writes its
    // prompt wherever the cursor stands.
    c.GoTo(27, 15);
    return;
  }
  KeyerState& k = s.keyer;
  const int serial = k.serial_port_count, parallel = k.parallel_port_count;
  const int rows = serial + parallel;
  c.TextBackground(0);
  s.popups.OpenPopup(57, 10, 73, 11 + rows, " CW PORT ", 0x0E, 0x0F);
  if (rows > 0) c.ClearWindow();  // a frame without rows has no inside to clear
  std::string hot_keys;
  for (int n = 1; n <= rows; ++n) {
    c.GoTo(4, n);
    c.Write(n <= serial ? std::to_string(n) + ". COM" + std::to_string(n)
                        : std::to_string(n) + ". LPT" + std::to_string(n - serial));
    if (n <= 4) hot_keys += static_cast<char>('0' + n);
  }
  // The bar starts on the second row; a single port has none. A port
  // missing before the machine's last one keeps its row, but the bar never
  // starts on it.
  const auto present = [&s, serial](int n) {
    // Serial ports fill the first rows and parallel ones follow: with two serial ports, row 3 asks
    // for parallel port 1.
    return n <= serial ? s.pc.HostPortPresent(true, n) : s.pc.HostPortPresent(false, n - serial);
  };
  // Counted from 0: no port or a single one gives 0, two or more give 1.
  int default_row = std::clamp(rows - 1, 0, 1);
  if (rows > 0 && !present(default_row + 1))
    for (int n = 1; n <= rows; ++n)
      if (present(n)) {
        default_row = n - 1;
        break;
      }
  const int row = s.popups.PickFromMenu(2, 1, 21, rows, default_row, 0x20, hot_keys);
  const int chosen = row + 1;
  {
    // The menu has waited for its key outside the guard; only the store is inside it. The offsets
    // 4 and 2 must match those IdentifyKeyingPort compares with, or it would not find the port
    // again.
    KeyerGuard guard(s.pc, k);
    if (chosen >= 1 && chosen <= serial)
      k.keying_port = static_cast<uint16_t>(k.serial_ports[chosen] + 4);
    else if (chosen > serial && chosen <= rows)
      k.keying_port = static_cast<uint16_t>(k.parallel_ports[chosen - serial] + 2);
  }
  s.popups.ClosePopup();
}

// Needs the final call, so it runs after ChooseCounty, which may add the county letter. The index
// is the F key's number; messages 2 and 5 keep what they held.
void SetDefaultMessages(System& s) {
  const std::string call = s.station.own_call.str();
  KeyerGuard guard(s);
  auto& m = s.keyer.cw_messages;
  m[1] = "CQ TEST  " + call + " " + call;
  m[3] = "TU  " + call;
  m[4] = call;
  m[6] = "QRZ ? " + call;
  m[7] = "RST?";
  m[8] = "?";
  m[9] = "SRI QSO B4 ";
  m[10] = "%1 %4 %2 %3";
}

}  // namespace

void StationSetup(System& s) {
  StationParameters& p = s.station;
  p.own_county_letter.clear();
  p.own_county_abbrev.clear();
  for (;;) {
    DrawScreen(s);
    if (EditField(s, 5, 14, p.own_call) == line_exit::kEsc) Leave(s);
    ChooseCounty(s);
    EditAddressField(s, 9, p.operator_name);
    EditAddressField(s, 11, p.home_address);
    if (EditField(s, 13, 35, p.portable_address) == line_exit::kEsc) Leave(s);
    ChooseCategory(s);
    ChoosePort(s);
    s.console.Write("       Enter to accept,ESC to QUIT...");
    const uint8_t key = s.console.ReadKey();
    if (key == kEsc) Leave(s);
    // Keys still waiting are dropped, so that they do not run into the first field when the form
    // starts again.
    s.popups.FlushKeys();
    if (key == kEnter) break;
  }

  s.log[1].msg_sent = p.own_county_abbrev.view();
  SetDefaultMessages(s);
  {
    // WriteParameterFile takes the guard itself and saves what it finds in the state, so these
    // values are set, and this hold ended, before it runs.
    KeyerGuard guard(s);
    s.keyer.cw_speed = 32;
    s.keyer.cw_accel = 0;
  }
  SetActiveTicks(s, 0);
  s.station.check_calls = true;
  WriteParameterFile(s);
}

}  // namespace varno
