#include "keyer/keyer_state.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "keyer/keyer_engine.h"
#include "keyer/speed.h"
#include "system.h"

namespace varno {

KeyerGuard::KeyerGuard(System& s) : KeyerGuard(s.pc, s.keyer) {}

KeyerGuard::KeyerGuard(Pc& pc, KeyerState& k) : off_(pc), k_(k) { ++k_.guard_depth; }

KeyerGuard::~KeyerGuard() { --k_.guard_depth; }

void AssertNoGuardHeld([[maybe_unused]] const KeyerState& k) {
  assert(k.guard_depth == 0 && "waiting for a key or sleeping while holding the keyer guard");
}

void SetKeyerDefaults(System& s) {
  KeyerGuard guard(s);
  KeyerState& k = s.keyer;
  k.engine_vector = FindFreeVector(s.pc);
  k.tick_divider = 0;
  k.cq_loop_held = false;
  k.cq_loop_counter = 0;
  k.cq_loop_interval = 0;
  k.cq_loop_on = false;
  k.active_time_running = true;
  k.cw_accel = 0;
  k.abbrev_on = true;
  k.element_ticks = 0;
  k.element_step = 0;
  k.cw_speed = 32;
  k.space_ratio = 10;
  k.dash_factor = 900;
  SetTimingLocked(k, 32);
  k.keying_port = 0x2EC;
  k.sidetone_hz = 500;
}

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

void AppendLocked(KeyerState& k, std::string_view text) {
  CountedString<255>& b = k.send_buffer;
  const size_t n = std::min(text.size(), b.data.size() - b.size());
  std::memmove(b.data.data() + b.size(), text.data(), n);
  b.length = static_cast<uint8_t>(b.size() + n);
}

void PrependLocked(KeyerState& k, std::string_view text) {
  CountedString<255>& b = k.send_buffer;
  const size_t room = b.data.size();
  const size_t front = std::min(text.size(), room);
  const size_t kept = std::min(b.size(), room - front);  // the end is lost
  std::memmove(b.data.data() + front, b.data.data(), kept);
  std::memmove(b.data.data(), text.data(), front);
  b.length = static_cast<uint8_t>(front + kept);
}

void RemoveFirstLocked(KeyerState& k) {
  CountedString<255>& b = k.send_buffer;
  if (!b.empty()) {
    std::memmove(b.data.data(), b.data.data() + 1, b.size() - 1);
    b.length = static_cast<uint8_t>(b.size() - 1);
  }
  k.element_step = 0;
  k.element_ticks = 0;
}

void AppendToSendBuffer(System& s, std::string_view text) {
  KeyerGuard guard(s);
  AppendLocked(s.keyer, text);
}

void ReplaceSendBuffer(System& s, std::string_view text) {
  KeyerGuard guard(s);
  s.keyer.send_buffer = text;
}

void PublishCurrentQso(System& s) {
  if (s.log.current_qso >= s.log.slots.size()) return;  // no slots yet
  const QsoRecord& qso = s.log[s.log.current_qso];
  KeyerGuard guard(s);
  PublishedQso& p = s.keyer.qso;
  p.nr = qso.nr.view();
  p.call = qso.call.view();
  p.rst_sent = qso.rst_sent.view();
  p.msg_sent = qso.msg_sent.view();
  p.msg_rcvd = qso.msg_rcvd.view();
}

void SetActiveTimeRunning(System& s, bool running) {
  KeyerGuard guard(s);
  s.keyer.active_time_running = running;
}

uint32_t ActiveTicks(System& s) {
  KeyerGuard guard(s);
  return s.keyer.active_ticks;
}

void SetActiveTicks(System& s, uint32_t ticks) {
  KeyerGuard guard(s);
  s.keyer.active_ticks = ticks;
}

void SetSidetoneOn(System& s, bool on) {
  KeyerGuard guard(s);
  s.keyer.sidetone_on = on;
}

}  // namespace varno
