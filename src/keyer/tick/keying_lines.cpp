// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/tick/keying_lines.h"

#include "keyer/tick/morse.h"
#include "keyer/tick/send_buffer.h"
#include "keyer/tick/tap_feed.h"
#include "keyer/tick/timing.h"

namespace varno {

namespace {

// Register bits: DTR and RTS of a modem control register, OUT2; Strobe,
// Auto-feed and Select-In of a parallel control register.
constexpr uint8_t kDtr = 0x01, kRts = 0x02, kOut2 = 0x08;
constexpr uint8_t kStrobe = 0x01, kAutoFeed = 0x02, kSelectIn = 0x08;

// Every write is a read of the register, one bit changed, and a write back.
void SetBit(Pc& pc, uint16_t port, uint8_t bit) { pc.Out(port, static_cast<uint8_t>(pc.In(port) | bit)); }
void ClearBit(Pc& pc, uint16_t port, uint8_t bit) { pc.Out(port, static_cast<uint8_t>(pc.In(port) & ~bit)); }

// The set whose lines the engine writes: none in a dry run.
KeyingSet KeyedSet(const KeyerState& k) REQUIRES(k.interrupts) {
  return k.dry_run ? KeyingSet::kNone : k.keying_set;
}

void KeyDown(KeyerState& k, Pc& pc) REQUIRES(k.interrupts) {
  k.key_down = true;
  k.ptt_tail_left = k.ptt_tail_ticks;  // the tail counts from the last key-up
  if (KeyedSet(k) == KeyingSet::kSerial) SetBit(pc, k.keying_port, kDtr);
  // Select-In is inverted by the port: clear is pin 17 high, key down.
  if (KeyedSet(k) == KeyingSet::kParallel) ClearBit(pc, k.keying_port, kSelectIn);
}

void KeyUp(KeyerState& k, Pc& pc) REQUIRES(k.interrupts) {
  k.key_down = false;
  if (KeyedSet(k) == KeyingSet::kSerial) ClearBit(pc, k.keying_port, kDtr);
  if (KeyedSet(k) == KeyingSet::kParallel) SetBit(pc, k.keying_port, kSelectIn);
}

// RTS down, when PTT put it up.
void DropPtt(KeyerState& k, Pc& pc) REQUIRES(k.interrupts) {
  if (!k.ptt_raised) return;
  k.ptt_raised = false;
  k.ptt_lead_left = 0;
  if (k.keying_set == KeyingSet::kSerial) ClearBit(pc, k.keying_port, kRts);
}

// Whether a character may key something: a letter of the table, or a mark
// that may be filled with some.
bool MayKey(uint8_t ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '?' ||
         ch == '=' || ch == '/' || ch == 0x9D || ch == '%';
}

// Something still to be keyed: an element of the front character not yet
// begun, or a character behind it that may key. Blanks and the marks that
// key nothing do not hold PTT up.
bool MoreToKey(const KeyerState& k) REQUIRES(k.interrupts) {
  const size_t n = k.send_buffer.size();
  if (n == 0) return false;
  uint8_t front = static_cast<uint8_t>(k.send_buffer.data[0]);
  if (front >= 'a' && front <= 'z') front = static_cast<uint8_t>(front - 'a' + 'A');
  const size_t elements = MorsePattern(front).size();
  if (front == '%' || (elements != 0 && k.element_step + 1u < 2 * elements)) return true;
  for (size_t i = 1; i < n; ++i)
    if (MayKey(static_cast<uint8_t>(k.send_buffer.data[i]))) return true;
  return false;
}

// Both happen on every tick of the element; the end of every element puts
// the key up and stops the tone, whatever SidetoneOn says by then.
void ElementTick(KeyerState& k, Pc& pc, uint16_t length) REQUIRES(k.interrupts) {
  KeyDown(k, pc);
  if (k.sidetone_on) pc.ToneOn(k.sidetone_hz);
  if (k.element_ticks < length) {
    ++k.element_ticks;
  } else {
    k.element_ticks = 0;
    ++k.element_step;
    KeyUp(k, pc);
    pc.ToneOff();
  }
}

}  // namespace

void KeyDot(KeyerState& k, Pc& pc) { ElementTick(k, pc, k.dot_ticks); }

void KeyDash(KeyerState& k, Pc& pc) { ElementTick(k, pc, k.dash_ticks); }

void StopSendingLocked(KeyerState& k, Pc& pc) {
  k.key_down = false;
  if (KeyedSet(k) == KeyingSet::kSerial) ClearBit(pc, k.keying_port, kDtr);
  if (KeyedSet(k) == KeyingSet::kParallel) {
    SetBit(pc, k.keying_port, kSelectIn);
    SetBit(pc, k.keying_port, kStrobe);
  }
  // A stop releases the transmitter at once: no tail.
  DropPtt(k, pc);
  pc.ToneOff();
  TapStopLocked(k, pc);
  k.element_ticks = 0;
  k.element_step = 0;
  // The blank goes out as a word space, so a message queued straight after
  // a stop starts only after that pause.
  const TapSource queued_by = k.queue_source;
  k.queue_source = TapSource::kNone;
  ReplaceLocked(k, " ");
  k.queue_source = queued_by;
  // A stop inside a "+" ... "-" part never leaves the raised speed behind
  // for the next message: the panel's speed is the one in force.
  SetTimingLocked(k, pc, k.cw_speed);
  k.cq_loop_counter = 0;
  k.cq_loop_held = true;
  k.cq_waits_for_device = false;
}

void DropDtrOut2Locked(KeyerState& k, Pc& pc) {
  DropPtt(k, pc);
  if (KeyedSet(k) == KeyingSet::kSerial) {
    ClearBit(pc, k.keying_port, kOut2);
    ClearBit(pc, k.keying_port, kDtr);
  } else if (KeyedSet(k) == KeyingSet::kParallel) {
    SetBit(pc, k.keying_port, kSelectIn);  // the keying line goes up
    ClearBit(pc, k.keying_port, kStrobe);
  }
}

void DropDtrRtsLocked(KeyerState& k, Pc& pc) {
  // On a parallel port these are Strobe and Auto-feed; Select-In stays.
  static_assert(kDtr == kStrobe && kRts == kAutoFeed);
  DropPtt(k, pc);
  if (KeyedSet(k) == KeyingSet::kNone) return;
  ClearBit(pc, k.keying_port, kDtr);
  ClearBit(pc, k.keying_port, kRts);
}

void BindSerialLocked(KeyerState& k, uint16_t port, bool dry_run) {
  k.keying_port = port;
  k.keying_set = KeyingSet::kSerial;
  k.dry_run = dry_run;
}

void BindParallelLocked(KeyerState& k, Pc& pc, uint16_t port, bool dry_run) {
  k.keying_port = port;
  k.dry_run = dry_run;
  if (!dry_run) {
    SetBit(pc, port, kStrobe);
    SetBit(pc, port, kSelectIn);
  }
  k.keying_set = KeyingSet::kParallel;
}

bool PttKeys(const KeyerState& k) { return k.ptt_on && KeyedSet(k) == KeyingSet::kSerial; }

bool PttLeadHoldsLocked(KeyerState& k, Pc& pc) {
  if (!PttKeys(k)) return false;
  if (!k.ptt_raised) {
    SetBit(pc, k.keying_port, kRts);
    k.ptt_raised = true;
    k.ptt_lead_left = k.ptt_lead_ticks;
  }
  if (k.ptt_lead_left == 0) return false;
  --k.ptt_lead_left;
  return true;
}

void PttAfterTickLocked(KeyerState& k, Pc& pc) {
  if (!k.ptt_raised || k.key_down || k.ptt_lead_left > 0) return;
  if (k.ptt_tail_left > 0) {
    --k.ptt_tail_left;
    return;
  }
  // Keying again within the tail keeps it up: one transmission.
  if (!MoreToKey(k)) DropPtt(k, pc);
}

}  // namespace varno
