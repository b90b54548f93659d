#include "setup/command_words.h"

#include <string>

#include "logbook/editors.h"
#include "logbook/entry_loop.h"
#include "logbook/quit.h"
#include "logbook/time_dialogs.h"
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
  UseLogWindow(s);
}

// White on brown in the bottom row of the check area, cleared first.
void ShowErrorLine(System& s, const screen_map::Rect& line, std::string_view text) {
  Console& console = s.console;
  screen_map::UseRect(console, line);
  console.TextBackground(6);
  console.TextColor(15);
  console.ClearWindow();
  console.Write(text);
  UseLogWindow(s);
}

std::string_view OnOff(bool on) { return on ? "ON " : "OFF"; }

uint8_t Quit(System& s, std::string_view) {
  ConfirmQuit(s);
  return kHandled;
}

uint8_t Adif(System& s, std::string_view) {
  // The ADIF export comes with the log outputs; then this line becomes
  // ExportAdif(s) and ShowCommandMessage(s, AdifDoneText(s)).
  ShowErrorLine(s, screen_map::kWideErrorLine, "  ADIF export is not built yet");
  return kHandled;
}

uint8_t Time(System& s, std::string_view) {
  ConfirmTime(s);
  return kHandled;
}

uint8_t Qrq(System& s, std::string_view text) {
  KeyerState& k = s.keyer;
  {
    InterruptsOff cli(s.pc);  // "+" in a message reads it in a tick
    if (const std::optional<int32_t> nn = ReadWordNumber(Chars(text, 4, 2)))
      k.cw_accel = static_cast<uint8_t>(*nn);
    // The accelerated speed stays at 60 WPM or below; at a speed of 60 or
    // more there is nothing left to add.
    if (k.cw_speed + k.cw_accel > 60)
      k.cw_accel = static_cast<uint8_t>(k.cw_speed < 60 ? 60 - k.cw_speed : 0);
  }
  ShowSetting(s, screen_map::kPanelAccel, std::to_string(k.cw_accel) + " WPM ");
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
  s.entry.check_calls = !s.entry.check_calls;
  ShowSetting(s, screen_map::kPanelCheck, OnOff(s.entry.check_calls));
  return kHandled;
}

uint8_t PrintLog(System& s, std::string_view) {
  // The printed contest log comes with the log outputs; then this line
  // becomes PrintContestLog(s) and ShowCommandMessage(s, PrintLogDoneText(s)).
  ShowErrorLine(s, screen_map::kWideErrorLine, "  Contest log print is not built yet");
  return kHandled;
}

uint8_t Mult(System& s, std::string_view) {
  Console& console = s.console;
  screen_map::UseRect(console, screen_map::kMultiplierList);
  console.TextBackground(1);
  console.ClearWindow();
  ShowMultiplierChecklist(s);
  UseLogWindow(s);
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

uint8_t Memory(System& s, std::string_view) {
  const int free = s.log.log_capacity - s.log.next_qso + 1;
  ShowErrorLine(s, screen_map::kWideErrorLine, "  Memory available for " + std::to_string(free) + " QSO`s");
  return kHandled;
}

struct Word {
  std::string_view word;
  Match match;
  uint8_t (*run)(System& s, std::string_view text);
};

// In the order they are tested; no text matches two of them.
constexpr Word kWords[] = {
    {"QUIT", Match::kExact, Quit},   {"ADIF", Match::kExact, Adif},         {"TIME", Match::kExact, Time},
    {"QRQ", Match::kPrefix, Qrq},    {"HELP", Match::kExact, Help},         {"LIST", Match::kExact, List},
    {"CHK", Match::kExact, Check},   {"PRINTLOG", Match::kExact, PrintLog}, {"MULT", Match::kExact, Mult},
    {"FIXLA", Match::kExact, FixLa}, {"MEM", Match::kExact, Memory},
};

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
  UseLogWindow(s);
}

std::string AdifDoneText(const System& s) { return "Conversion OK -> " + s.log.log_name + ".ADI !"; }

std::string PrintLogDoneText(const System& s) { return "Contest log OK -> " + s.log.log_name + ".FIL"; }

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
