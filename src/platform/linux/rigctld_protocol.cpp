// SPDX-License-Identifier: GPL-3.0-or-later
// What the daemon's address and answers read as: shared by the frequency
// poller and the radio's keyer, and free of the Pc, so the keyer's probe
// program links without it.
#include <string>
#include <string_view>

#include "platform/linux/rigctld_client.h"

namespace varno {

namespace {

std::optional<uint16_t> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<uint32_t>(c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

}  // namespace

std::string RigctldAddress::Text() const {
  const std::string port_text = std::to_string(port);
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port_text;
  return host + ":" + port_text;
}

std::optional<RigctldAddress> ParseRigctldAddress(std::string_view text) {
  RigctldAddress address;
  std::string_view port_text;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    address.host = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port_text = rest.substr(1);
      if (port_text.empty()) return std::nullopt;
    }
  } else if (std::count(text.begin(), text.end(), ':') == 1) {
    const size_t colon = text.find(':');
    address.host = std::string(text.substr(0, colon));
    port_text = text.substr(colon + 1);
    if (port_text.empty()) return std::nullopt;
  } else {
    address.host = std::string(text);  // a name, or a bare IPv6 address
  }
  if (address.host.empty()) return std::nullopt;
  if (!port_text.empty()) {
    const std::optional<uint16_t> port = ParsePort(port_text);
    if (!port) return std::nullopt;
    address.port = *port;
  }
  return address;
}

std::optional<uint64_t> ParseFrequencyReply(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Hertz, perhaps with decimals: a whole number of them is enough here.
  const size_t point = line.find('.');
  const std::string_view whole = line.substr(0, point);
  const std::string_view decimals =
      point == std::string_view::npos ? std::string_view() : line.substr(point + 1);
  // Up to 100 THz, far above any radio, and never an overflow.
  if (whole.empty() || whole.size() > 14) return std::nullopt;
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!std::all_of(whole.begin(), whole.end(), is_digit)) return std::nullopt;
  if (!std::all_of(decimals.begin(), decimals.end(), is_digit)) return std::nullopt;
  uint64_t hz = 0;
  for (char c : whole) hz = hz * 10 + static_cast<uint64_t>(c - '0');
  return hz;
}

std::optional<std::string> ParseModeReply(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.size() > 16 || line.front() < 'A' || line.front() > 'Z') return std::nullopt;
  const auto is_name = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (!std::all_of(line.begin(), line.end(), is_name)) return std::nullopt;
  return std::string(line);
}

bool IsCwMode(std::string_view mode) { return mode == "CW" || mode == "CWR"; }

std::string RadioModeText(std::string_view mode) { return "Radio: in " + std::string(mode) + ", not in CW"; }

std::string RadioFaultText(const RigctldAddress& address) {
  return "Radio: no answer from rigctld at " + address.Text();
}

}  // namespace varno
