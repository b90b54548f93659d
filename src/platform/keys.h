// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PC's key codes and their names. A key is a KeyCode as GetKey gives
// it: an ordinary key is its character code (1-255), an extended key its
// scan code times 256. Names read like "<f1>", "<a-x>", "<c-left>",
// "<s-f3>", "<enter>"; ParseKeys and KeyName round-trip.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace varno {

namespace scan {
inline constexpr uint8_t kAltW = 0x11, kAltE = 0x12, kAltT = 0x14, kAltI = 0x17, kAltP = 0x19, kAltF = 0x21,
                         kAltH = 0x23, kAltK = 0x25, kAltX = 0x2D, kAltB = 0x30, kAltM = 0x32;
inline constexpr uint8_t kF1 = 0x3B;  // F1..F10: 3Bh..44h
inline constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F,
                         kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
inline constexpr uint8_t kShiftF1 = 0x54;  // Shift-F1..F10: 54h..5Dh
inline constexpr uint8_t kCtrlF1 = 0x5E;   // Ctrl-F1..F10: 5Eh..67h
inline constexpr uint8_t kAltF1 = 0x68;    // Alt-F1..F10: 68h..71h
inline constexpr uint8_t kCtrlLeft = 0x73, kCtrlRight = 0x74, kCtrlEnd = 0x75, kCtrlPgDn = 0x76,
                         kCtrlHome = 0x77;
inline constexpr uint8_t kAlt1 = 0x78;  // Alt-1..Alt-9, Alt-0: 78h..81h
inline constexpr uint8_t kCtrlPgUp = 0x84;
}  // namespace scan

constexpr KeyCode Extended(uint8_t scan_code) { return static_cast<KeyCode>(scan_code << 8); }
constexpr bool IsExtended(KeyCode key) { return key >= 256; }
constexpr uint8_t ScanCode(KeyCode key) { return static_cast<uint8_t>(key >> 8); }

inline constexpr KeyCode kEnter = 13, kEsc = 27, kTab = 9, kBackspace = 8;

// Alt with a letter (A-Z) or digit (0-9); 0 when the PC has no such key.
KeyCode AltKey(char c);

// The name of one key, "<f1>", "<a-x>", "A", "<0x9b>" ...
std::string KeyName(KeyCode key);
// Names of a whole sequence, for failure messages.
std::string KeyNames(const std::vector<KeyCode>& keys);

// Parses text into keys: plain characters stand for themselves (bytes of
// code page 865), "<name>" for a named key. nullopt on an unknown name.
std::optional<std::vector<KeyCode>> ParseKeys(std::string_view text);

}  // namespace varno
