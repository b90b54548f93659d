// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/tick/keyer_tick.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <string_view>

#include "base/bios_clock.h"
#include "keyer/tick/keying_lines.h"
#include "keyer/tick/macros.h"
#include "keyer/tick/morse.h"
#include "keyer/tick/send_buffer.h"
#include "keyer/tick/tap_feed.h"
#include "keyer/tick/timing.h"
#include "screen/clock_place.h"

namespace varno {

namespace {

constexpr uint8_t kUserTickVector = 0x1C;
constexpr uint16_t kPic = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint16_t kChainEvery = 11;  // the eleventh IRQ0 goes to the BIOS

void TwoDigits(char* at, unsigned value) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

constexpr int kClockCell = (screen_map::kClockRow - 1) * Pc::kColumns + screen_map::kClockColumn - 1;

void WriteClock(Pc& pc) {
  const std::array<char, 8> text = ClockText(pc.BiosTicks());
  // Character bytes only: the caption's colours stay.
  for (int i = 0; i < 8; ++i) pc.PokeScreen((kClockCell + i) * 2, static_cast<uint8_t>(text[i]));
}

// Whether the screen shows this text where the clock is written.
bool ClockShows(const Pc& pc, const std::array<char, 8>& text) {
  for (int i = 0; i < 8; ++i)
    if (pc.PeekScreen((kClockCell + i) * 2) != static_cast<uint8_t>(text[i])) return false;
  return true;
}

// What n user ticks count: the CQ loop, the active time, and the clock
// divider, which starts again from 0 at each tick that writes the clock
// (the one that takes it past 5). True when the last of them writes it.
bool CountUserTicks(KeyerState& k, uint32_t n) REQUIRES(k.interrupts) {
  if (k.cq_loop_on && !k.cq_loop_held) k.cq_loop_counter += static_cast<int32_t>(n);
  if (k.active_time_running) k.active_ticks += n;
  const uint32_t to_write = k.clock_divider < 6 ? 6u - k.clock_divider : 1u;
  if (n < to_write) {
    k.clock_divider = static_cast<uint8_t>(k.clock_divider + n);
    return false;
  }
  k.clock_divider = static_cast<uint8_t>((n - to_write) % 6);
  return k.clock_divider == 0;
}

// Where a tick's hold of the interrupt lock meets the analysis: IRQ0
// delivery took it, so from here on the keyer's fields are the tick's.
void AssertHeld(const KeyerState& k, const Pc& pc) ASSERT_CAPABILITY(k.interrupts) {
  (void)k;
  assert(pc.InterruptsDisabledHere() && "a keyer handler called without the interrupt lock");
  (void)pc;
}

// Clock writes looked ahead at most: about two seconds at 18.2 user ticks
// a second, so a clock that stands still costs a wake-up now and then.
constexpr uint32_t kClockWritesAhead = 6;

// How many of the coming user ticks would only count, with nothing to send:
// every one before the one that reloads the loop (CqLoopCounter past
// CqLoopInterval, not held) or writes the clock (ClockDivider past 5) with
// a text the screen does not show. `first` IRQ0s come before the first user
// tick, then one in eleven is one.
uint32_t QuietUserTicks(const KeyerState& k, Pc& pc, uint32_t first) REQUIRES(k.interrupts) {
  int64_t quiet = INT64_MAX;
  if (!k.cq_loop_held) {
    const int64_t to_reload = int64_t{k.cq_loop_interval} - k.cq_loop_counter;
    if (k.cq_loop_on)
      quiet = std::max<int64_t>(to_reload, 0);
    else if (to_reload < 0)  // the counter stands still, and the test is made all the same
      quiet = 0;
  }
  // The clock's writes, as the program's clock will read at their IRQ0s'
  // deadlines: one that changes nothing on the screen (two in three, the
  // seconds changing once a second) is as quiet as any. Two periods more
  // cover a timer that wakes late.
  const uint32_t first_write = k.clock_divider < 6 ? 5u - k.clock_divider : 0u;
  for (uint32_t m = 0; m < kClockWritesAhead; ++m) {
    const uint32_t tick = first_write + 6 * m;
    if (tick >= quiet) break;
    const uint32_t irq0 = first + kChainEvery * tick;
    if (!ClockShows(pc, ClockText(pc.BiosTicksAtIrq0(irq0))) ||
        !ClockShows(pc, ClockText(pc.BiosTicksAtIrq0(irq0 + 2))))
      return tick;
    if (m + 1 == kClockWritesAhead) quiet = std::min<int64_t>(quiet, tick + 6);
  }
  return static_cast<uint32_t>(quiet);
}

uint32_t SkippableIrq0s(const KeyerState& k, Pc& pc, bool chained_ticks_ours) REQUIRES(k.interrupts) {
  // The PTT tail and a device still keying a CQ are watched tick by tick.
  if (!k.send_buffer.empty() || k.ptt_raised || k.cq_waits_for_device) return 0;
  const uint32_t engine_ticks = k.tick_divider < kChainEvery - 1 ? kChainEvery - 1 - k.tick_divider : 0;
  if (!chained_ticks_ours) return engine_ticks;
  // Each quiet user tick brings the ten engine ticks after it.
  return engine_ticks + kChainEvery * QuietUserTicks(k, pc, engine_ticks);
}

void SkipIrq0s(KeyerState& k, uint32_t n) REQUIRES(k.interrupts) {
  const uint32_t total = k.tick_divider + n;
  const uint32_t user_ticks = total / kChainEvery;
  k.tick_divider = static_cast<uint16_t>(total % kChainEvery);
  if (user_ticks == 0) return;
  // What UserTick counts, as often as the BIOS handler would have called
  // it; nothing else happened in them (that is what Skippable promised:
  // the clock writes among them wrote what the screen shows).
  CountUserTicks(k, user_ticks);
}

}  // namespace

void KeyerTick(KeyerState& k, Pc& pc) {
  ++k.tick_divider;
  if (k.tick_divider < kChainEvery) {
    pc.SoftwareInterrupt(k.engine_vector);
    pc.Out(kPic, kEndOfInterrupt);
    return;
  }
  k.tick_divider = 0;
  if (!k.saved_timer.empty()) k.saved_timer.entry(k.saved_timer.context);
}

void KeyerEngine(KeyerState& k, Pc& pc) {
  if (k.cq_waits_for_device) {
    // The loop's delay runs from the end of the device's keying.
    k.cq_loop_counter = 0;
    if (!pc.TextDeviceBusy()) k.cq_waits_for_device = false;
  }
  if (k.send_buffer.empty()) {
    PttAfterTickLocked(k, pc);
    return;
  }
  uint8_t ch = static_cast<uint8_t>(k.send_buffer.data[0]);
  if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
  if (ch == ' ' || !MorsePattern(ch).empty()) {
    const bool begins = k.element_step == 0 && k.element_ticks == 0;
    // The first element waits for the lead of PTT.
    if (begins && ch != ' ' && PttLeadHoldsLocked(k, pc)) return;
    if (begins) TapCharStartLocked(k, pc, ch, k.send_source[0]);
    if (StepCharacter(k, pc, ch)) TapCharEndLocked(k, pc, false);
  } else {
    switch (ch) {
      case '+':
        SetTimingLocked(k, pc, static_cast<uint8_t>(k.cw_speed + k.cw_accel));
        break;
      case '-':
        SetTimingLocked(k, pc, k.cw_speed);
        break;
      case '%':
        ExpandMacro(k, pc);  // takes the mark away itself
        break;
      case static_cast<uint8_t>(kCqEndMark):
        // The loop's delay runs from the end of each CQ: for a device that
        // times its own elements, from the end of its keying.
        k.cq_loop_counter = 0;
        k.cq_waits_for_device = k.dry_run && pc.TextDeviceBusy();
        break;
      default:
        break;  // nothing to key, a tick of silence
    }
    if (ch != '%') RemoveFirstLocked(k);
  }
  if (k.send_buffer.empty()) k.tap_message_start = true;
  PttAfterTickLocked(k, pc);
}

void UserTick(KeyerState& k, Pc& pc) {
  const bool write_clock = CountUserTicks(k, 1);
  // No test of CqLoopOn: while the loop is off the counter stands still,
  // and every switch of the loop sets it 5 below the interval.
  if (k.cq_loop_counter > k.cq_loop_interval && k.send_buffer.empty() && !k.cq_loop_held) {
    k.element_ticks = 0;
    k.element_step = 0;
    const TapSource queued_by = k.queue_source;
    k.queue_source = FunctionKeySource(1);
    ReplaceLocked(k, k.cw_messages[1].view());
    AppendLocked(k, std::string_view(&kCqEndMark, 1));
    k.queue_source = queued_by;
  }
  if (write_clock) WriteClock(pc);
}

std::array<char, 8> ClockText(uint32_t bios_ticks) {
  const BiosTimeOfDay time = TimeOfDayOfTicks(bios_ticks);
  std::array<char, 8> text{};
  TwoDigits(&text[0], time.hour);
  text[2] = ':';
  TwoDigits(&text[3], time.minute);
  text[5] = ':';
  TwoDigits(&text[6], time.second);
  return text;
}

void TimerEntry(void* context) {
  TickContext& tick = *static_cast<TickContext*>(context);
  AssertHeld(tick.k, tick.pc);
  KeyerTick(tick.k, tick.pc);
}

void EngineEntry(void* context) {
  TickContext& tick = *static_cast<TickContext*>(context);
  AssertHeld(tick.k, tick.pc);
  KeyerEngine(tick.k, tick.pc);
}

void UserTickEntry(void* context) {
  TickContext& tick = *static_cast<TickContext*>(context);
  AssertHeld(tick.k, tick.pc);
  UserTick(tick.k, tick.pc);
}

bool KeyerIdleIrq0s::ChainedTicksAreOurs() const {
  return tick_.k.saved_timer == tick_.pc.BiosTimerHandler() &&
         tick_.pc.GetVector(kUserTickVector) == Vector{&UserTickEntry, &tick_};
}

uint32_t KeyerIdleIrq0s::Skippable() {
  AssertHeld(tick_.k, tick_.pc);
  return SkippableIrq0s(tick_.k, tick_.pc, ChainedTicksAreOurs());
}

void KeyerIdleIrq0s::Skip(uint32_t n) {
  AssertHeld(tick_.k, tick_.pc);
  SkipIrq0s(tick_.k, n);
}

}  // namespace varno
