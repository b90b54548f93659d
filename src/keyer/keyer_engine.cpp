// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/keyer_engine.h"

#include "keyer/tick/keying_lines.h"

namespace varno {

namespace {

// Hooks the timer, user tick and engine vectors so CW is timed by interrupts, and restores them on
// the way out. The saved vectors and the installed flag carry from one half to the other; the
// engine vector must be chosen before installation.
constexpr uint8_t kTimerVector = 0x08, kUserTickVector = 0x1C;
constexpr uint16_t kTimerChannel0 = 0x40;

}  // namespace

uint8_t FindFreeVector(const Pc& pc) {
  for (int n = 255; n >= 0x5A; --n)
    if (pc.GetVector(static_cast<uint8_t>(n)).empty()) return static_cast<uint8_t>(n);
  return 0xFD;
}

void KeyerOwner::Install() {
  // A second pass would save the keyer's own handlers as the ones to restore.
  if (installed_) return;
  {
    KeyerGuard guard(pc_, k_);
    k_.saved_timer = pc_.GetVector(kTimerVector);
    pc_.SetVector(kTimerVector, {&TimerEntry, &tick_});
    k_.saved_user_tick = pc_.GetVector(kUserTickVector);
    pc_.SetVector(kUserTickVector, {&UserTickEntry, &tick_});
    k_.saved_engine = pc_.GetVector(k_.engine_vector);
    pc_.SetVector(k_.engine_vector, {&EngineEntry, &tick_});
    pc_.SetIdleIrq0s(&idle_);
    installed_ = true;
  }
  // Divisor 1745h, low byte first; the BIOS's mode stays.
  pc_.Out(kTimerChannel0, 0x45);
  // 1745h is 5957; eleven such periods make 65527 counts, close to the BIOS's 65536, so chaining
  // every eleventh interrupt keeps its clock near time.
  pc_.Out(kTimerChannel0, 0x17);
}

void KeyerOwner::Uninstall() {
  if (!installed_ && !k_.line_selected) return;
  {
    KeyerGuard guard(pc_, k_);
    StopSendingLocked(k_, pc_);
    DropDtrOut2Locked(k_, pc_);
    DropDtrRtsLocked(k_, pc_);
    if (installed_) {
      pc_.SetIdleIrq0s(nullptr);
      pc_.SetVector(kTimerVector, k_.saved_timer);
      pc_.SetVector(kUserTickVector, k_.saved_user_tick);
      pc_.SetVector(k_.engine_vector, k_.saved_engine);
    }
  }
  if (installed_) {
    // Back to the BIOS rate, about 18.2 a second.
    pc_.Out(kTimerChannel0, 0xFF);
    pc_.Out(kTimerChannel0, 0xFF);
    installed_ = false;
  }
  // Released last, because the drops above still write to its register.
  if (k_.line_selected) {
    pc_.ReleaseLineDevice();
    k_.line_selected = false;
  }
}

}  // namespace varno
