#pragma once
// The keyer's state that the rest of the system reads and writes: the send
// buffer, the message texts, speed, the keying port and the machine's port
// tables.

#include <array>
#include <cstdint>
#include <string_view>

#include "base/counted_string.h"

namespace varno {

struct System;

struct KeyerState {
  CountedString<255> send_buffer{};                 // shared with the interrupt side
  std::array<CountedString<35>, 11> cw_messages{};  // F1 .. F10 at 1 .. 10
  uint8_t cw_speed = 32;
  uint8_t cw_accel = 0;
  uint16_t keying_port = 0x2EC;
  uint8_t serial_port_count = 0;
  std::array<uint16_t, 5> serial_ports{};  // 1 .. 4
  uint8_t parallel_port_count = 0;
  std::array<uint16_t, 5> parallel_ports{};  // 1 .. 4
};

// Fills the port tables from the BIOS data area.
void ReadPortTables(System& s);
// Appends text to the send buffer in one step as the interrupt side sees
// it; the buffer keeps at most 255 characters.
void AppendToSendBuffer(System& s, std::string_view text);

}  // namespace varno
