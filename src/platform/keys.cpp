// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keys.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace varno {

namespace {

// Converts key codes to text names and back through one shared table. NamedKeys builds it on first
// use; KeyName searches it by code and ParseKeys by name, each taking the first match, so order
// matters if entries ever share a code or name. Codes without an entry are written as a plain
// character or in a hex form.
struct NamedKey {
  std::string name;
  KeyCode code;
};

// Alt-letter scan codes follow the keyboard rows, not the alphabet.
constexpr std::array<uint8_t, 26> kAltLetterScan = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

const std::vector<NamedKey>& NamedKeys() {
  // Built once, on the first call, and kept for the rest of the process, so the returned reference
  // stays valid.
  static const std::vector<NamedKey> keys = [] {
    std::vector<NamedKey> k = {
        {"enter", kEnter},
        {"esc", kEsc},
        {"tab", kTab},
        {"bs", kBackspace},
        {"space", ' '},
        {"lt", '<'},
        {"home", Extended(scan::kHome)},
        {"end", Extended(scan::kEnd)},
        {"up", Extended(scan::kUp)},
        {"down", Extended(scan::kDown)},
        {"left", Extended(scan::kLeft)},
        {"right", Extended(scan::kRight)},
        {"pgup", Extended(scan::kPgUp)},
        {"pgdn", Extended(scan::kPgDn)},
        {"ins", Extended(scan::kIns)},
        {"del", Extended(scan::kDel)},
        {"c-left", Extended(scan::kCtrlLeft)},
        {"c-right", Extended(scan::kCtrlRight)},
        {"c-home", Extended(scan::kCtrlHome)},
        {"c-end", Extended(scan::kCtrlEnd)},
        {"c-pgup", Extended(scan::kCtrlPgUp)},
        {"c-pgdn", Extended(scan::kCtrlPgDn)},
    };
    auto add = [&](std::string name, KeyCode code) { k.push_back({std::move(name), code}); };
    // The scan codes of each group are consecutive: i = 0 gives "f1" at 3Bh and i = 9 gives "f10"
    // at 44h.
    for (int i = 0; i < 10; ++i) {
      add("f" + std::to_string(i + 1), Extended(static_cast<uint8_t>(scan::kF1 + i)));
      add("s-f" + std::to_string(i + 1), Extended(static_cast<uint8_t>(scan::kShiftF1 + i)));
      add("c-f" + std::to_string(i + 1), Extended(static_cast<uint8_t>(scan::kCtrlF1 + i)));
      add("a-f" + std::to_string(i + 1), Extended(static_cast<uint8_t>(scan::kAltF1 + i)));
    }
    for (char c = 'a'; c <= 'z'; ++c) add(std::string("a-") + c, AltKey(c));
    for (char c = '0'; c <= '9'; ++c) add(std::string("a-") + c, AltKey(c));
    return k;
  }();
  return keys;
}

}  // namespace

KeyCode AltKey(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The table is indexed from 'A': 'x' becomes 'X', index 23, scan code 2Dh, key 2D00h.
  if (c >= 'A' && c <= 'Z') return Extended(kAltLetterScan[c - 'A']);
  if (c >= '1' && c <= '9') return Extended(static_cast<uint8_t>(scan::kAlt1 + (c - '1')));
  // 0 follows 9 in scan code order, so it is 78h + 9 = 81h rather than coming before 1.
  if (c == '0') return Extended(static_cast<uint8_t>(scan::kAlt1 + 9));
  return 0;
}

std::string KeyName(KeyCode key) {
  for (const NamedKey& named : NamedKeys())
    if (named.code == key && named.name != "space") return "<" + named.name + ">";
  char buffer[16];
  if (!IsExtended(key) && key >= 0x20 && key < 0x7F && key != '<')
    return std::string(1, static_cast<char>(key));
  // A character code outside printable ASCII, such as 9Bh, gives "<0x9b>", which ParseKeys reads
  // back.
  std::snprintf(buffer, sizeof buffer, IsExtended(key) ? "<scan-%02x>" : "<0x%02x>",
                IsExtended(key) ? ScanCode(key) : key);
  return buffer;
}

std::string KeyNames(const std::vector<KeyCode>& keys) {
  std::string out;
  for (KeyCode key : keys) out += KeyName(key);
  return out;
}

std::optional<std::vector<KeyCode>> ParseKeys(std::string_view text) {
  std::vector<KeyCode> keys;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    const size_t close = text.find('>', i);
    // A '<' with no '>' after it, or directly followed by one, is an ordinary character: "a<b" is
    // three keys, but "a<b>" fails because "b" is no name.
    if (byte != '<' || close == std::string_view::npos || close == i + 1) {
      keys.push_back(byte);
      continue;
    }
    const std::string_view name = text.substr(i + 1, close - i - 1);
    bool found = false;
    for (const NamedKey& named : NamedKeys()) {
      if (name == named.name) {
        keys.push_back(named.code);
        found = true;
        break;
      }
    }
    if (!found && name.size() == 4 && name.substr(0, 2) == "0x") {
      unsigned value = 0;
      // sscanf needs a terminated string, which a string_view does not promise, hence the copy.
      // Zero is refused because character codes start at 1.
      if (std::sscanf(std::string(name).c_str(), "0x%2x", &value) == 1 && value > 0) {
        keys.push_back(static_cast<KeyCode>(value));
        found = true;
      }
    }
    // One unknown name discards the whole sequence, including keys already parsed.
    if (!found) return std::nullopt;
    // Leaves i on the '>', and the loop's own increment steps past it.
    i = close;
  }
  return keys;
}

}  // namespace varno
