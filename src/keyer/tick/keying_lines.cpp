// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/tick/keying_lines.h"

#include "keyer/tick/send_buffer.h"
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

void KeyDown(KeyerState& k, Pc& pc) REQUIRES(k.interrupts) {
  if (k.keying_set == KeyingSet::kSerial) SetBit(pc, k.keying_port, kDtr);
  // Select-In is inverted by the port: clear is pin 17 high, key down.
  if (k.keying_set == KeyingSet::kParallel) ClearBit(pc, k.keying_port, kSelectIn);
}

void KeyUp(KeyerState& k, Pc& pc) REQUIRES(k.interrupts) {
  if (k.keying_set == KeyingSet::kSerial) ClearBit(pc, k.keying_port, kDtr);
  if (k.keying_set == KeyingSet::kParallel) SetBit(pc, k.keying_port, kSelectIn);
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
  if (k.keying_set == KeyingSet::kSerial) ClearBit(pc, k.keying_port, kDtr);
  if (k.keying_set == KeyingSet::kParallel) {
    SetBit(pc, k.keying_port, kSelectIn);
    SetBit(pc, k.keying_port, kStrobe);
  }
  pc.ToneOff();
  k.element_ticks = 0;
  k.element_step = 0;
  // The blank goes out as a word space, so a message queued straight after
  // a stop starts only after that pause.
  ReplaceLocked(k, " ");
  // A stop inside a "+" ... "-" part never leaves the raised speed behind
  // for the next message: the panel's speed is the one in force.
  SetTimingLocked(k, k.cw_speed);
  k.cq_loop_counter = 0;
  k.cq_loop_held = true;
}

void DropDtrOut2Locked(KeyerState& k, Pc& pc) {
  if (k.keying_set == KeyingSet::kSerial) {
    ClearBit(pc, k.keying_port, kOut2);
    ClearBit(pc, k.keying_port, kDtr);
  } else if (k.keying_set == KeyingSet::kParallel) {
    SetBit(pc, k.keying_port, kSelectIn);  // the keying line goes up
    ClearBit(pc, k.keying_port, kStrobe);
  }
}

void DropDtrRtsLocked(KeyerState& k, Pc& pc) {
  // On a parallel port these are Strobe and Auto-feed; Select-In stays.
  static_assert(kDtr == kStrobe && kRts == kAutoFeed);
  if (k.keying_set == KeyingSet::kNone) return;
  ClearBit(pc, k.keying_port, kDtr);
  ClearBit(pc, k.keying_port, kRts);
}

void BindSerialLocked(KeyerState& k, uint16_t port) {
  k.keying_port = port;
  k.keying_set = KeyingSet::kSerial;
}

void BindParallelLocked(KeyerState& k, Pc& pc, uint16_t port) {
  k.keying_port = port;
  SetBit(pc, port, kStrobe);
  SetBit(pc, port, kSelectIn);
  k.keying_set = KeyingSet::kParallel;
}

}  // namespace varno
