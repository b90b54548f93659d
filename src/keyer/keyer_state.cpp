#include "keyer/keyer_state.h"

#include <algorithm>
#include <string>

#include "system.h"

namespace varno {

void ReadPortTables(System& s) {
  KeyerState& k = s.keyer;
  // The high byte of the equipment word: serial count in bits 1-3,
  // parallel count in bits 6-7. The BIOS keeps four addresses of each.
  const uint8_t equipment = s.pc.BdaByte(0x11);
  k.serial_port_count = static_cast<uint8_t>(std::min((equipment & 0x0E) >> 1, 4));
  k.parallel_port_count = static_cast<uint8_t>(std::min((equipment & 0xC0) >> 6, 4));
  k.serial_ports.fill(0);
  k.parallel_ports.fill(0);
  for (int n = 1; n <= k.serial_port_count; ++n)
    k.serial_ports[n] = s.pc.BdaWord(static_cast<uint16_t>(2 * n - 2));
  for (int n = 1; n <= k.parallel_port_count; ++n)
    k.parallel_ports[n] = s.pc.BdaWord(static_cast<uint16_t>(2 * n + 6));
}

void AppendToSendBuffer(System& s, std::string_view text) {
  InterruptsOff cli(s.pc);
  std::string joined = s.keyer.send_buffer.str();
  joined.append(text);
  s.keyer.send_buffer = joined;  // cut at 255
}

}  // namespace varno
