// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_ports.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace varno {

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be read gives an empty string, not an error. The callers rely
// on that: no console names, no UART present, no console flag.
std::string ReadFirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The tty names the console writes to, e.g. "tty0 ttyS0".
std::set<std::string> ConsoleDevices(const fs::path& tty_class) {
  std::istringstream words(ReadFirstLine(tty_class / "console" / "active"));
  std::set<std::string> names;
  for (std::string name; words >> name;) names.insert(name);
  return names;
}

// The number after `prefix` when the whole name is prefix and digits.
std::optional<unsigned long> DeviceNumber(std::string_view name, std::string_view prefix) {
  // A bare prefix such as "ttyS" has no number and is refused here, so digits below is never
  // empty.
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  // Six digits at most keep std::stoul from throwing on a value out of range.
  if (digits.size() > 6 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoul(std::string(digits));
}

// Names in /sys/class/tty of the form prefix + number, in numeric order.
std::vector<std::string> NumberedTtys(const fs::path& tty_class, std::string_view prefix) {
  // The number comes first in the pair so that the sort is numeric: ttyS2 goes before ttyS10,
  // which plain string order would reverse.
  std::vector<std::pair<unsigned long, std::string>> found;
  std::error_code ec;
  // The error_code forms keep a missing directory from throwing: the list is then empty, and an
  // error midway ends the walk with the names found so far.
  for (fs::directory_iterator it(tty_class, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (auto number = DeviceNumber(name, prefix)) found.emplace_back(*number, name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [number, name] : found) names.push_back(std::move(name));
  return names;
}

// The 8250 driver makes ttyS0-3 whether or not a UART answers; an absent
// one has type 0 (PORT_UNKNOWN).
bool UartPresent(const fs::path& tty_dir) {
  const std::string type = ReadFirstLine(tty_dir / "type");
  // std::stoul throws on text without digits and on overflow, so the checks before it must stay
  // first, and the cut to six characters bounds the value.
  return !type.empty() && type.find_first_not_of("0123456789") == std::string::npos &&
         std::stoul(type.substr(0, 6)) != 0;
}

// A serial port the kernel writes its console to also says so itself
// (newer kernels); /sys/class/tty/console/active covers the older ones.
bool IsConsole(const fs::path& tty_class, const std::string& name, const std::set<std::string>& console) {
  return console.count(name) || ReadFirstLine(tty_class / name / "console") == "Y";
}

std::optional<std::string> Lookup(const PortEnvironment& environment, const std::string& name) {
  // A lookup that is supplied replaces the process environment entirely: when it finds nothing,
  // std::getenv is not tried.
  if (environment.getenv) return environment.getenv(name);
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

void ApplyOverride(const PortEnvironment& environment, const std::string& name, std::string& slot) {
  const std::optional<std::string> value = Lookup(environment, name);
  if (!value || value->empty()) return;
  std::string lower = *value;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Lower case serves only the comparison, so "None" also empties the slot, while a path is stored
  // with its case as given.
  slot = lower == "none" ? std::string() : *value;
}

}  // namespace

HostPorts ListHostPorts(const PortEnvironment& environment) {
  const fs::path tty_class = fs::path(environment.sys_root) / "class" / "tty";
  const fs::path dev = environment.dev_root;
  const std::set<std::string> console = ConsoleDevices(tty_class);

  std::vector<std::string> serial;
  for (const std::string& name : NumberedTtys(tty_class, "ttyS"))
    if (!IsConsole(tty_class, name, console) && UartPresent(tty_class / name)) serial.push_back(name);
  // USB adapters skip the UART type test, which is applied to ttyS names only.
  for (std::string_view prefix : {"ttyUSB", "ttyACM"})
    for (const std::string& name : NumberedTtys(tty_class, prefix))
      if (!IsConsole(tty_class, name, console)) serial.push_back(name);

  HostPorts ports;
  // Slots fill without gaps: ttyS0, ttyS4 and ttyUSB0 become COM1, COM2 and COM3. Devices beyond
  // the last slot are dropped, and slots left over stay empty.
  for (size_t i = 0; i < ports.com.size() && i < serial.size(); ++i)
    ports.com[i] = (dev / serial[i]).string();
  // Unlike the COM slots, these keep the device's own number: with only parport1 present, LPT2 is
  // set and LPT1 stays empty.
  for (size_t i = 0; i < ports.lpt.size(); ++i) {
    const fs::path node = dev / ("parport" + std::to_string(i));
    std::error_code ec;
    if (fs::exists(node, ec)) ports.lpt[i] = node.string();
  }

  // Overrides come last, so they win over what was found and shift nothing: emptying COM1 leaves
  // COM2 on its device.
  for (size_t i = 0; i < ports.com.size(); ++i)
    ApplyOverride(environment, "VARNO_COM" + std::to_string(i + 1), ports.com[i]);
  for (size_t i = 0; i < ports.lpt.size(); ++i)
    ApplyOverride(environment, "VARNO_LPT" + std::to_string(i + 1), ports.lpt[i]);
  return ports;
}

}  // namespace varno
