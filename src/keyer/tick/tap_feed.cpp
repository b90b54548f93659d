// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/tick/tap_feed.h"

namespace varno {

namespace {

// The rate the keyer runs the timer at (divisor 1745h), whatever it runs
// at while it is not installed.
constexpr uint32_t kKeyerDivisor = 0x1745;

void Push(Pc& pc, const TapEntry& entry) {
  // A full ring counts what it drops; the listener sees the count.
  if (CharTap* tap = pc.Tap()) tap->Push(entry);
}

}  // namespace

uint32_t EngineTicksUs(uint32_t n, uint32_t divisor) {
  // 1193182 Hz input, every eleventh IRQ0 chained to the BIOS.
  return static_cast<uint32_t>(uint64_t{n} * divisor * 11'000'000u / 11'931'820u);
}

void TapCharStartLocked(KeyerState& k, Pc& pc, uint8_t ch, TapSource source) {
  if (k.tap_message_start) TapSpeedLocked(k, pc, true);
  k.tap_message_start = false;
  k.tap_char_open = true;
  k.tap_char = ch;
  k.tap_char_source = source;
  TapEntry e;
  e.kind = TapEntry::Kind::kCharStart;
  e.ch = ch;
  e.source = source;
  e.tick = pc.Irq0Count();
  Push(pc, e);
}

void TapCharEndLocked(KeyerState& k, Pc& pc, bool cut) {
  if (!k.tap_char_open) return;
  k.tap_char_open = false;
  TapEntry e;
  e.kind = TapEntry::Kind::kCharEnd;
  e.ch = k.tap_char;
  e.source = k.tap_char_source;
  e.cut = cut;
  e.tick = pc.Irq0Count();
  Push(pc, e);
}

void TapStopLocked(KeyerState& k, Pc& pc) {
  TapCharEndLocked(k, pc, true);
  k.tap_message_start = true;
  TapEntry e;
  e.kind = TapEntry::Kind::kStop;
  e.tick = pc.Irq0Count();
  Push(pc, e);
}

void TapSpeedLocked(KeyerState& k, Pc& pc, bool always) {
  const bool same = k.tap_dot_ticks == k.dot_ticks && k.tap_dash_ticks == k.dash_ticks &&
                    k.tap_gap_ticks == k.element_gap_ticks && k.tap_speed == k.timing_speed;
  if (same && !always) return;
  k.tap_dot_ticks = k.dot_ticks;
  k.tap_dash_ticks = k.dash_ticks;
  k.tap_gap_ticks = k.element_gap_ticks;
  k.tap_speed = k.timing_speed;
  const uint32_t divisor = kKeyerDivisor;
  TapEntry e;
  e.kind = TapEntry::Kind::kSpeed;
  e.tick = pc.Irq0Count();
  // As the line keys them: a dot or a dash is down that many ticks, the
  // gap between two elements two ticks longer than its count.
  e.dot_us = EngineTicksUs(k.dot_ticks, divisor);
  e.dash_us = EngineTicksUs(k.dash_ticks, divisor);
  e.gap_us = EngineTicksUs(k.element_gap_ticks + 2u, divisor);
  e.speed = k.cw_speed;
  e.accelerated = k.timing_speed != k.cw_speed;
  Push(pc, e);
}

}  // namespace varno
