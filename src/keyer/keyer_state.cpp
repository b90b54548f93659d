// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/keyer_state.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/qso.h"
#include "keyer/keyer_desk.h"
#include "keyer/keyer_engine.h"
#include "keyer/tick/keying_lines.h"
#include "keyer/tick/send_buffer.h"
#include "keyer/tick/tap_feed.h"
#include "keyer/tick/timing.h"

namespace varno {

// The guard's own body: the Pc's hold stands for the keyer's.
KeyerGuard::KeyerGuard(Pc& pc, KeyerState& k) NO_THREAD_SAFETY_ANALYSIS : off_(pc), k_(k) {
  ++k_.guard_depth;
}

KeyerGuard::~KeyerGuard() NO_THREAD_SAFETY_ANALYSIS { --k_.guard_depth; }

void AssertNoGuardHeld([[maybe_unused]] const KeyerState& k) {
  assert(k.guard_depth == 0 && "waiting for a key or sleeping while holding the keyer guard");
}

void SetKeyerDefaults(KeyerDesk& s) {
  KeyerState& k = s.keyer;
  KeyerGuard guard(s.pc, k);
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
  SetTimingLocked(k, s.pc, 32);
  k.keying_port = 0x2EC;
  k.sidetone_hz = 500;
}

void ReadPortTables(KeyerDesk& s) {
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

void AppendToSendBuffer(KeyerDesk& s, std::string_view text, TapSource source) {
  KeyerState& k = s.keyer;
  KeyerGuard guard(s.pc, k);
  k.queue_source = source;
  AppendLocked(k, text);
}

void ReplaceSendBuffer(KeyerDesk& s, std::string_view text) {
  KeyerState& k = s.keyer;
  KeyerGuard guard(s.pc, k);
  // What was begun goes no further: a listener hears it cut and the
  // queue dropped.
  if (k.tap_char_open) TapStopLocked(k, s.pc);
  ReplaceLocked(k, text);
}

bool CwQueued(KeyerDesk& s) {
  KeyerGuard guard(s);
  const CountedString<255> b = s.keyer.send_buffer;
  return std::any_of(b.data.begin(), b.data.begin() + b.size(), [](char c) { return c != ' '; });
}

namespace {

void CopyFields(const QsoRecord& qso, PublishedQso& p) {
  p.nr = qso.nr.view();
  p.call = qso.call.view();
  p.rst_sent = qso.rst_sent.view();
  p.msg_sent = qso.msg_sent.view();
  p.msg_rcvd = qso.msg_rcvd.view();
}

// Which bound_qsos entries the queued characters read.
std::array<bool, kBoundQsos> BindingsInUse(const KeyerState& k) REQUIRES(k.interrupts) {
  std::array<bool, kBoundQsos> used{};
  for (size_t i = 0; i < k.send_buffer.size(); ++i)
    if (k.send_owner[i] < kBoundQsos) used[k.send_owner[i]] = true;
  return used;
}

// The bound_qsos entry of QSO `slot`, taken when it has none: one no
// queued character reads, other than `keep`; -1 when every one is read,
// which only a send buffer that is full leaves. Guard held.
int BindingFor(const KeyerState& k, uint16_t slot, size_t keep) REQUIRES(k.interrupts) {
  for (size_t i = 0; i < kBoundQsos; ++i)
    if (k.bound_qsos[i].slot == slot) return static_cast<int>(i);
  const std::array<bool, kBoundQsos> used = BindingsInUse(k);
  for (size_t i = 0; i < kBoundQsos; ++i)
    if (!used[i] && i != keep) return static_cast<int>(i);
  return -1;
}

// Every entry that queued text still reads follows its QSO as the log
// holds it now: a QSO corrected after its message was queued is sent as
// corrected.
void RefreshBound(KeyerState& k, const QsoLog& log) REQUIRES(k.interrupts) {
  const std::array<bool, kBoundQsos> used = BindingsInUse(k);
  for (size_t i = 0; i < kBoundQsos; ++i) {
    BoundQso& bound = k.bound_qsos[i];
    if ((used[i] || i == k.queue_for) && bound.slot != 0 && bound.slot < log.slots.size())
      CopyFields(log[bound.slot], bound.fields);
  }
}

}  // namespace

void AppendWordForQso(KeyerDesk& s, uint16_t slot, std::string_view text, TapSource source) {
  if (slot >= s.log.slots.size()) return;
  KeyerState& k = s.keyer;
  KeyerGuard guard(s.pc, k);
  const uint8_t entry_line = k.queue_for;
  const int found = BindingFor(k, slot, entry_line);
  if (found < 0) return;  // the buffer could take no word of it
  const auto owner = static_cast<uint8_t>(found);
  k.bound_qsos[owner].slot = slot;
  CopyFields(s.log[slot], k.bound_qsos[owner].fields);
  k.queue_for = owner;
  k.queue_source = source;
  SeparateWordLocked(k);
  AppendLocked(k, text);
  k.queue_for = entry_line;
}

void PublishCurrentQso(KeyerDesk& s) {
  if (s.log.current_qso >= s.log.slots.size()) return;  // no slots yet
  KeyerState& k = s.keyer;
  KeyerGuard guard(s.pc, k);
  const int found = BindingFor(k, s.log.current_qso, kBoundQsos);
  if (found >= 0) {
    // With none free the buffer is full and takes nothing for the entry
    // line: it keeps the binding it had until a character goes out.
    k.bound_qsos[static_cast<size_t>(found)].slot = s.log.current_qso;
    k.queue_for = static_cast<uint8_t>(found);
  }
  RefreshBound(k, s.log);
}

void SetActiveTimeRunning(KeyerDesk& s, bool running) {
  KeyerGuard guard(s);
  s.keyer.active_time_running = running;
}

uint32_t ActiveTicks(KeyerDesk& s) {
  KeyerGuard guard(s);
  return s.keyer.active_ticks;
}

void SetActiveTicks(KeyerDesk& s, uint32_t ticks) {
  KeyerGuard guard(s);
  s.keyer.active_ticks = ticks;
}

uint8_t CwSpeed(KeyerDesk& s) {
  KeyerGuard guard(s);
  return s.keyer.cw_speed;
}

CountedString<35> CwMessage(KeyerDesk& s, size_t n) {
  KeyerGuard guard(s);
  return s.keyer.cw_messages[n];
}

void SetPtt(KeyerDesk& s, bool on, uint16_t lead_ms, uint16_t tail_ms) {
  // Whole IRQ0 periods at the keyer's rate (about 5 ms), rounded up: an
  // engine tick is never shorter than one, so the lead and the tail are
  // never shorter than asked.
  const auto ticks = [](uint16_t ms) {
    const uint64_t ns = uint64_t{std::min<uint16_t>(ms, 1000)} * 1'000'000;
    const uint64_t period_ns = uint64_t{0x1745} * 1'000'000'000 / 1'193'182;
    return static_cast<uint16_t>((ns + period_ns - 1) / period_ns);
  };
  KeyerState& k = s.keyer;
  KeyerGuard guard(s.pc, k);
  k.ptt_on = on;
  k.ptt_lead_ticks = on ? ticks(lead_ms) : 0;
  k.ptt_tail_ticks = on ? ticks(tail_ms) : 0;
}

bool PttOn(KeyerDesk& s) {
  KeyerGuard guard(s);
  return s.keyer.ptt_on && PttKeys(s.keyer);
}

void SetSidetoneOn(KeyerDesk& s, bool on) {
  KeyerGuard guard(s);
  s.keyer.sidetone_on = on;
}

}  // namespace varno
