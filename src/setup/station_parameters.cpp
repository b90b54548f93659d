// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/station_parameters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyer/keying.h"
#include "keyer/speed.h"
#include "system.h"

namespace varno {

namespace {

constexpr int kLineCount = 22;

// Beyond every range of the file: a longer number stays at this, so it is
// out of range rather than a number that wrapped.
constexpr int64_t kHuge = 1'000'000'000'000'000;

// A decimal number as the line starts with it: blanks first, then an
// optional sign and digits, ended by the end of the line or a blank.
std::optional<int64_t> ParseNumberLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  const size_t first_digit = i;
  int64_t value = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    value = value < kHuge ? value * 10 + (line[i] - '0') : kHuge;
    ++i;
  }
  if (i == first_digit) return std::nullopt;
  if (i < line.size() && line[i] != ' ' && line[i] != '\t') return std::nullopt;
  return negative ? -value : value;
}

// What each number line may hold: what its setting can take, so that no
// value wraps into another one.
struct NumberRange {
  int line;
  int64_t low, high;
};
constexpr NumberRange kNumberRanges[] = {
    {8, 0, 0xFFFF},  // an I/O address
    {19, 0, 0xFF},   // WPM; brought into the keyer's range once read
    // The score panel shows at most 99 HOUR 59 MIN; a run from there
    // would count for years before the counter could wrap.
    {20, 0, 100 * 65535 - 1},
    {21, 0, 0xFF},
};

}  // namespace

std::string ParameterFileText(System& s) {
  const StationParameters& p = s.station;
  std::string data;
  auto line = [&data](std::string_view text) {
    data.append(text);
    data.append("\r\n");
  };
  line(p.own_call);
  line(p.own_county_letter);
  line(p.own_county_abbrev);
  line(p.operator_name);
  line(p.home_address);
  line(p.portable_address);
  line(p.station_class);
  uint16_t keying_port = 0;
  std::array<CountedString<35>, 11> messages{};
  uint8_t speed = 0, accel = 0;
  uint32_t active_ticks = 0;
  {
    // The keyer's settings as one hold of the guard leaves them.
    KeyerGuard guard(s);
    keying_port = s.keyer.keying_port;
    messages = s.keyer.cw_messages;
    speed = s.keyer.cw_speed;
    accel = s.keyer.cw_accel;
    active_ticks = s.keyer.active_ticks;
  }
  line(std::to_string(keying_port));
  for (int f = 1; f <= 10; ++f) line(messages[f]);
  line(std::to_string(speed));
  line(std::to_string(active_ticks));
  line(std::to_string(accel));
  line(s.station.check_calls ? "TRUE" : "FALSE");
  return data;
}

void WriteParameterFile(System& s) { s.files.WriteFile(s.log.parameter_file_name, ParameterFileText(s)); }

void ReadParameterFile(System& s) {
  const std::string& name = s.log.parameter_file_name;
  const std::vector<std::string> lines = s.files.ReadTextLines(name);
  StationParameters& p = s.station;
  // A short file (cut off, or from a hand) leaves the missing values as
  // they are.
  const int count = std::min<int>(static_cast<int>(lines.size()), kLineCount);
  auto number = [&](int n) -> int64_t {
    const std::string& text = lines[static_cast<size_t>(n - 1)];
    const std::optional<int64_t> value = ParseNumberLine(text);
    const std::string where =
        "reading " + s.files.ResolveFileName(name) + " line " + std::to_string(n) + ": \"" + text + "\"";
    if (!value) RunError(runtime_error::kInvalidNumericFormat, where + " is not a number");
    for (const NumberRange& range : kNumberRanges)
      if (range.line == n && (*value < range.low || *value > range.high))
        RunError(runtime_error::kRangeCheckError, where + " is out of range (" + std::to_string(range.low) +
                                                      " to " + std::to_string(range.high) + ")");
    return *value;
  };
  // The keyer's settings are shared with the interrupt side.
  KeyerGuard guard(s);
  for (int n = 1; n <= count; ++n) {
    const std::string& text = lines[static_cast<size_t>(n - 1)];
    switch (n) {
      case 1:
        p.own_call = text;
        break;
      case 2:
        p.own_county_letter = text;
        break;
      case 3:
        p.own_county_abbrev = text;
        break;
      case 4:
        p.operator_name = text;
        break;
      case 5:
        p.home_address = text;
        break;
      case 6:
        p.portable_address = text;
        break;
      case 7:
        p.station_class = text;
        break;
      case 8:
        s.keyer.keying_port = static_cast<uint16_t>(number(n));
        break;
      case 19:
        s.keyer.cw_speed = static_cast<uint8_t>(number(n));
        break;
      case 20:
        s.keyer.active_ticks = static_cast<uint32_t>(number(n));
        break;
      case 21:
        s.keyer.cw_accel = static_cast<uint8_t>(number(n));
        break;
      case 22:
        s.station.check_calls = std::string_view(text).substr(0, 6) != "FALSE";
        break;
      default:
        s.keyer.cw_messages[static_cast<size_t>(n - 8)] = text;
        break;  // lines 9-18: F1-F10
    }
  }
  BringStoredSpeedsIntoRange(s);
}

std::string IdentifyKeyingPort(System& s) {
  // A practice keys no transmitter: no device is taken.
  if (s.practice) return "SIM";
  KeyerState& k = s.keyer;
  uint16_t port = 0;
  {
    KeyerGuard guard(s.pc, k);
    port = k.keying_port;
  }
  // The device is taken outside the guard: opening it may wait.
  std::string name;
  for (int n = 1; n <= k.serial_port_count; ++n) {
    if (port != static_cast<uint16_t>(k.serial_ports[n] + 4)) continue;
    name = "COM" + std::to_string(n);
    BindSerialKeying(s, port);
  }
  for (int n = 1; n <= k.parallel_port_count; ++n) {
    if (port != static_cast<uint16_t>(k.parallel_ports[n] + 2)) continue;
    name = "LPT" + std::to_string(n);
    BindParallelKeying(s, port);
  }
  return name;
}

}  // namespace varno
