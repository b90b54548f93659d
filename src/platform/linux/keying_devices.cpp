// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/keying_devices.h"

#include <cctype>
#include <charconv>

#include "platform/linux/parallel_line.h"
#include "platform/linux/rig_keyer.h"
#include "platform/linux/serial_line.h"
#include "platform/linux/winkeyer.h"

namespace varno {

namespace {

// A line device is keyed through Write, so of the context only the ioctl seam is passed on.
std::unique_ptr<KeyingDevice> MakeSerialKeying(const KeyingDeviceContext& context) {
  return std::make_unique<SerialKeying>(context.io);
}

std::unique_ptr<KeyingDevice> MakeParallelKeying(const KeyingDeviceContext& context) {
  return std::make_unique<ParallelKeying>(context.io);
}

struct Row {
  std::string_view kind;
  // Must be in lower case: StartsWithFolded folds the value's side only.
  std::string_view word;  // the value's start ("winkey:") or the whole value ("rigctld")
  bool whole;             // the word is the whole value, no path follows
  bool serial_only;
  KeyingDeviceFactory make;
};

// The radio's keyer (rig_keyer.h).
constexpr KeyingDeviceFactory kRigKeyer = &MakeRigKeyer;

constexpr Row kRows[] = {
    {"winkey", "winkey:", false, true, &MakeWinkeyer},
    {"rigctld", "rigctld", true, true, kRigKeyer},
};

bool StartsWithFolded(std::string_view value, std::string_view word) {
  if (value.size() < word.size()) return false;
  // The cast matters: std::tolower on a negative char is undefined, and a path may hold bytes
  // above 127.
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(value[i])) != word[i]) return false;
  return true;
}

}  // namespace

KeyingDeviceChoice ChooseKeyingDevice(std::string_view value, bool serial) {
  KeyingDeviceChoice choice;
  for (const Row& row : kRows) {
    // A whole word must match in length too: "RIGCTLD" takes the row, while "rigctld2" falls
    // through and is taken as a line device's path.
    if (!StartsWithFolded(value, row.word) || (row.whole && value.size() != row.word.size())) continue;
    choice.kind = row.kind;
    choice.path = std::string(value.substr(row.word.size()));
    // The port type is checked before the path, so a bare "winkey:" on an LPT port is told about
    // the COM port, not the absent path.
    if (row.serial_only && !serial) {
      choice.error = std::string(row.word) + " is for a COM port";
    } else if (!row.make) {
      choice.error = "no " + std::string(row.kind) + " keying in this build";
    } else if (!row.whole && choice.path.empty()) {
      choice.error = std::string(row.word) + " names no device";
    } else {
      choice.make = row.make;
    }
    // The first matching row decides, even with an error: a refused keyword is never tried as a
    // device path.
    return choice;
  }
  choice.kind = "line";
  choice.path = std::string(value);
  choice.make = serial ? &MakeSerialKeying : &MakeParallelKeying;
  return choice;
}

PttSetting ParsePtt(const char* value) {
  // Neither times nor error, which sets an unset value apart from an unreadable one.
  if (!value || !*value) return {};
  const std::string_view text(value);
  const size_t comma = text.find(',');
  uint16_t times[2] = {0, 0};
  bool good = comma != std::string_view::npos;
  for (int i = 0; good && i < 2; ++i) {
    const std::string_view part = i == 0 ? text.substr(0, comma) : text.substr(comma + 1);
    unsigned number = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), number);
    // The number must fill its part: "10,20,30" splits into "10" and "20,30", where parsing stops
    // at the second comma and the value is refused. Signs and leading spaces fail as well.
    good = !part.empty() && ec == std::errc() && end == part.data() + part.size() && number <= 1000;
    times[i] = static_cast<uint16_t>(number);
  }
  if (!good)
    return {std::nullopt,
            "VARNO_PTT is LEAD,TAIL in ms (0-1000 each), not " + std::string(text) + ": no PTT"};
  return {PttTimes{true, times[0], times[1]}, {}};
}

}  // namespace varno
