// SPDX-License-Identifier: GPL-3.0-or-later
#include "contest/command_words.h"

#include <string>
#include <vector>

#include "contest/entry_loop.h"
#include "contest/practice_flow.h"
#include "contest/quit.h"
#include "keyer/keyer_state.h"
#include "keyer/keying.h"
#include "logbook/editors.h"
#include "logbook/time_dialogs.h"
#include "output/adif_export.h"
#include "output/cabrillo_log.h"
#include "output/contest_entry.h"
#include "screen/screen_map.h"
#include "setup/main_screen.h"
#include "setup/multiplier_lists.h"
#include "system.h"

namespace varno {

namespace {

using namespace command_outcome;
using screen_map::PanelPlace;

// How a word is recognised: the whole text, or its first characters (the
// rest carries a number or a port digit).
enum class Match { kExact, kPrefix };

constexpr uint8_t kRtsBit = 0x02;  // of a modem control register

std::string Capitals(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Characters from..from+count-1 (1-based) of the text, as far as it goes.
std::string_view Chars(std::string_view text, size_t from, size_t count) {
  if (text.size() < from) return {};
  return text.substr(from - 1, count);
}

// A new setting in the status panel; then back to the log window in green.
void ShowSetting(System& s, PanelPlace place, std::string_view text) {
  screen_map::WritePanelValue(s.console, place, text);
  screen_map::UseLogWindow(s.console);
}

// White on brown in the bottom row of the check area, cleared first.
void ShowErrorLine(System& s, const screen_map::Rect& line, std::string_view text) {
  Console& console = s.console;
  screen_map::UseRect(console, line);
  console.TextBackground(6);
  console.TextColor(15);
  console.ClearWindow();
  console.Write(text);
  screen_map::UseLogWindow(s.console);
}

std::string_view OnOff(bool on) { return on ? "ON " : "OFF"; }

uint8_t Quit(System& s, std::string_view) {
  ConfirmQuit(s);
  return kHandled;
}

// The F1 loop on or off, with its delay in seconds (3 when none is given).
uint8_t CqCq(System& s, std::string_view text) {
  const std::optional<int32_t> nn = ReadWordNumber(Chars(text, 5, 2));
  const int32_t product = nn ? *nn * 18 : 0;
  const int32_t interval = product > 0 ? product : 60;  // clock ticks
  KeyerState& k = s.keyer;
  bool on = false;
  {
    KeyerGuard guard(s.pc, k);
    k.cq_loop_on = !k.cq_loop_on;
    k.cq_loop_interval = interval;
    // The first F1 goes out a few ticks from now.
    k.cq_loop_counter = interval - 5;
    if (k.cq_loop_on) k.cq_loop_held = false;
    on = k.cq_loop_on;
  }
  ShowSetting(s, screen_map::kPanelLoop,
              on ? "ON " + std::to_string((interval + 9) / 18) + " sec." : "OFF      ");
  return s.entry.fix_la ? kRefillPrefix : kHandled;
}

uint8_t Adif(System& s, std::string_view) {
  ExportAdif(s);
  // A refused file is reported in the check area instead.
  if (s.output.refused.empty()) ShowCommandMessage(s, AdifDoneText(s));
  return kHandled;
}

uint8_t Abbrev(System& s, std::string_view) {
  bool on = false;
  {
    KeyerGuard guard(s);  // "%2" reads it in a tick
    s.keyer.abbrev_on = !s.keyer.abbrev_on;
    on = s.keyer.abbrev_on;
  }
  ShowSetting(s, screen_map::kPanelAbbrev, OnOff(on));
  return kHandled;
}

uint8_t Time(System& s, std::string_view) {
  ConfirmTime(s);
  return kHandled;
}

// The sidetone on or off; a number sets its pitch either way.
uint8_t Sound(System& s, std::string_view text) {
  const std::optional<int32_t> nnn = ReadWordNumber(Chars(text, 6, 3));
  KeyerState& k = s.keyer;
  bool on = false;
  uint16_t hz = 0;
  {
    KeyerGuard guard(s.pc, k);
    k.sidetone_on = !k.sidetone_on;
    if (nnn) k.sidetone_hz = static_cast<uint16_t>(*nnn);
    on = k.sidetone_on;
    hz = k.sidetone_hz;
  }
  ShowSetting(s, screen_map::kPanelTone, on ? std::to_string(hz) + " Hz  " : "OFF   ");
  return kHandled;
}

uint8_t Qrq(System& s, std::string_view text) {
  KeyerState& k = s.keyer;
  uint8_t accel = 0;
  {
    KeyerGuard guard(s.pc, k);  // "+" in a message reads it in a tick
    if (const std::optional<int32_t> nn = ReadWordNumber(Chars(text, 4, 2)))
      k.cw_accel = static_cast<uint8_t>(*nn);
    // The accelerated speed stays at 60 WPM or below; at a speed of 60 or
    // more there is nothing left to add.
    if (k.cw_speed + k.cw_accel > 60)
      k.cw_accel = static_cast<uint8_t>(k.cw_speed < 60 ? 60 - k.cw_speed : 0);
    accel = k.cw_accel;
  }
  ShowSetting(s, screen_map::kPanelAccel, std::to_string(accel) + " WPM ");
  return kHandled;
}

// The port named by the digit after "COM" or "LPT", 0 when the machine
// has no such port. A 0, a sign or nothing there names none either:
// binding the set of one port kind to the register of the other would key
// nothing, or key the wrong lines.
int PortNumber(std::string_view digit, uint8_t port_count) {
  if (digit.size() != 1 || digit[0] < '1' || digit[0] > '4') return 0;
  const int n = digit[0] - '0';
  return n <= port_count ? n : 0;
}

// No transmitter while practising: the port words are refused.
bool RefusedInPractice(System& s) {
  if (s.practice) ShowErrorLine(s, screen_map::kErrorLine, "  Practice: no port is keyed");
  return s.practice != nullptr;
}

uint8_t Com(System& s, std::string_view text) {
  if (RefusedInPractice(s)) return kHandled;
  DropDtrOut2(s);
  const std::string_view digit = Chars(text, 4, 1);
  const int n = PortNumber(digit, s.keyer.serial_port_count);
  if (n == 0) {
    ShowErrorLine(s, screen_map::kErrorLine, "  No COM" + std::string(digit) + "on this machine...");
    return kHandled;
  }
  // The modem control register holds DTR, the keying line.
  BindSerialKeying(s, static_cast<uint16_t>(s.keyer.serial_ports[static_cast<size_t>(n)] + 4));
  ShowSetting(s, screen_map::kPanelPort, text);
  return kHandled;
}

uint8_t Lpt(System& s, std::string_view text) {
  if (RefusedInPractice(s)) return kHandled;
  DropDtrRts(s);
  const std::string_view digit = Chars(text, 4, 1);
  const int n = PortNumber(digit, s.keyer.parallel_port_count);
  if (n == 0) {
    ShowErrorLine(s, screen_map::kErrorLine, "  No LPT" + std::string(digit) + "on this machine...");
    return kHandled;
  }
  // The control register holds Select-In, the keying line.
  BindParallelKeying(s, static_cast<uint16_t>(s.keyer.parallel_ports[static_cast<size_t>(n)] + 2));
  ShowSetting(s, screen_map::kPanelPort, text);
  return kHandled;
}

// The RTS line of the serial port in use, for an opto-coupled interface
// that draws its power from it; a parallel port has none.
uint8_t Rts(System& s, std::string_view) {
  if (RefusedInPractice(s)) return kHandled;
  KeyerState& k = s.keyer;
  if (PttOn(s)) {
    // The keyer raises and drops it around each transmission.
    ShowSetting(s, screen_map::kPanelRts, "PTT  ");
    ShowErrorLine(s, screen_map::kErrorLine, "  RTS is the PTT line...");
    return kHandled;
  }
  bool raised = false;
  {
    KeyerGuard guard(s.pc, k);  // no element tick between the read and the write
    bool serial = false;
    for (size_t n = 1; n <= 4; ++n)
      if (k.keying_port - 4 == k.serial_ports[n]) serial = true;
    if (!serial) return kHandled;
    const uint8_t mcr = s.pc.In(k.keying_port);
    raised = (mcr & kRtsBit) == 0;
    s.pc.Out(k.keying_port, static_cast<uint8_t>(raised ? mcr | kRtsBit : mcr & ~kRtsBit));
  }
  ShowSetting(s, screen_map::kPanelRts, raised ? "+12 V" : "0 V  ");
  return kHandled;
}

uint8_t Help(System& s, std::string_view) {
  ShowHelp(s);
  s.console.TextBackground(2);
  return kHandled;
}

uint8_t List(System& s, std::string_view) {
  ShowCountyList(s);
  s.popups.FlushKeys();
  s.popups.ClosePopup();
  ShowEditCursor(s);
  return kHandled;
}

uint8_t Check(System& s, std::string_view) {
  s.station.check_calls = !s.station.check_calls;
  ShowSetting(s, screen_map::kPanelCheck, OnOff(s.station.check_calls));
  return kHandled;
}

uint8_t PrintLog(System& s, std::string_view) {
  PrintContestLog(s);
  if (s.output.refused.empty()) ShowCommandMessage(s, PrintLogDoneText(s));
  return kHandled;
}

uint8_t Cabrillo(System& s, std::string_view) {
  ExportCabrillo(s);
  if (s.output.refused.empty()) ShowCommandMessage(s, CabrilloDoneText(s));
  return kHandled;
}

uint8_t Mult(System& s, std::string_view) {
  Console& console = s.console;
  screen_map::UseRect(console, screen_map::kMultiplierList);
  console.TextBackground(1);
  console.ClearWindow();
  ShowMultiplierChecklist(s);
  screen_map::UseLogWindow(s.console);
  console.TextColor(15);
  return kHandled;
}

uint8_t FixLa(System& s, std::string_view) {
  s.entry.fix_la = !s.entry.fix_la;
  // The QSOs still to come start with the prefix; logged ones keep theirs.
  for (uint32_t n = s.log.next_qso; n <= s.log.log_capacity; ++n) {
    if (s.entry.fix_la)
      s.log[n].call = "LA";
    else
      s.log[n].call.clear();
  }
  return kRefillPrefix;
}

// The practice's report at any time; no word outside a practice.
uint8_t Sim(System& s, std::string_view) {
  if (!s.practice) return kNotACommand;
  ShowPracticeReport(s, false);
  return kHandled;
}

uint8_t Memory(System& s, std::string_view) {
  const int free = s.log.log_capacity - s.log.next_qso + 1;
  ShowErrorLine(s, screen_map::kWideErrorLine, "  Memory available for " + std::to_string(free) + " QSO`s");
  return kHandled;
}

// The band as Alt-F1 and Alt-F2 set it, for a console or a desktop that
// keeps those keys for itself.
template <uint8_t band>
uint8_t BandWord(System& s, std::string_view) {
  SetBand(s, band);
  return kHandled;
}

struct Word {
  std::string_view word;
  Match match;
  uint8_t (*run)(System& s, std::string_view text);
};

// In the order they are tested; no text matches two of them.
// clang-format off
constexpr Word kWords[] = {
    {"QUIT",     Match::kExact,  Quit},
    {"CQCQ",     Match::kPrefix, CqCq},    // delay in characters 5-6
    {"ADIF",     Match::kExact,  Adif},
    {"ABBREV",   Match::kExact,  Abbrev},
    {"TIME",     Match::kExact,  Time},
    {"SOUND",    Match::kPrefix, Sound},   // pitch in characters 6-8
    {"QRQ",      Match::kPrefix, Qrq},     // acceleration in characters 4-5
    {"COM",      Match::kPrefix, Com},     // port digit in character 4
    {"LPT",      Match::kPrefix, Lpt},     // port digit in character 4
    {"RTS",      Match::kExact,  Rts},
    {"HELP",     Match::kExact,  Help},
    {"LIST",     Match::kExact,  List},
    {"CHK",      Match::kExact,  Check},
    {"PRINTLOG", Match::kExact,  PrintLog},
    {"CABRILLO", Match::kExact,  Cabrillo},
    {"MULT",     Match::kExact,  Mult},
    {"FIXLA",    Match::kExact,  FixLa},
    {"MEM",      Match::kExact,  Memory},
    {"80",       Match::kExact,  BandWord<1>},
    {"40",       Match::kExact,  BandWord<2>},
    {"SIM",      Match::kExact,  Sim},
};
// clang-format on

}  // namespace

uint8_t RunCommandWord(System& s, std::string_view text) {
  text = text.substr(0, 14);
  if (text.empty()) return kHandled;
  uint8_t outcome = kNotACommand;
  for (const Word& w : kWords) {
    const bool matches = w.match == Match::kExact ? text == w.word : text.starts_with(w.word);
    if (matches) outcome = w.run(s, text);
  }
  return outcome;
}

std::vector<std::string_view> CommandWords() {
  std::vector<std::string_view> words;
  for (const Word& w : kWords) words.push_back(w.word);
  return words;
}

void ShowCommandMessage(System& s, std::string_view text) {
  text = text.substr(0, 35);
  const int n = static_cast<int>(text.size());
  Console& console = s.console;
  const int column = screen_map::kCommandMessageColumn, row = screen_map::kCommandMessageRow;
  console.SetWindow(column, row, n + column + 1, row);
  console.TextBackground(5);
  console.TextColor(15);
  console.ClearWindow();
  console.Write(" " + Capitals(text));
  screen_map::UseLogWindow(s.console);
}

std::string AdifDoneText(const System& s) { return "Conversion OK -> " + s.log.log_name + ".ADI !"; }

std::string PrintLogDoneText(const System& s) { return "Contest log OK -> " + s.log.log_name + ".FIL"; }

std::string CabrilloDoneText(const System& s) { return "Cabrillo log OK -> " + CabrilloFileName(s); }

std::optional<int32_t> ReadWordNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > INT32_MAX) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace varno
