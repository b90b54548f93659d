// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The IRQ0s a timer sleeps across while the interrupt side is idle: the
// timer plans a stretch of them, whoever holds the interrupt lock accounts
// those whose deadlines are behind it, and the timer closes the stretch when
// it wakes. Accounted IRQ0s count exactly as delivered ones: the IRQ0 and
// EOI counts grow, and the owner of vector 8 counts what its handlers would
// have (the engine's divider, the user tick's clock divider, CQ loop and
// active time). The Pc holds one, under its interrupt lock.

#include <atomic>
#include <cstdint>

#include "platform/tick_grid.h"

namespace varno {

// Told by the owner of vector 8: how far the coming interrupts would change
// nothing but counters.
class IdleIrq0s {
 public:
  virtual ~IdleIrq0s() = default;
  // Called holding the interrupt lock: how many of the coming IRQ0s would do
  // nothing but count (0: the next one must be delivered).
  virtual uint32_t Skippable() = 0;
  // Called holding the interrupt lock: account n skipped IRQ0s exactly as if
  // each had been delivered. n is at most what Skippable() answered just
  // before, in the same hold of the lock.
  virtual void Skip(uint32_t n) = 0;
};

class IdleStretch {
 public:
  // The counts that skipped IRQ0s make grow, as delivered ones do.
  IdleStretch(std::atomic<uint64_t>& irq0_count, std::atomic<uint64_t>& eoi_count)
      : irq0_count_(irq0_count), eoi_count_(eoi_count) {}

  // The owner of vector 8, or null: nothing is skippable.
  void SetSource(IdleIrq0s* source) { source_ = source; }

  // The timer, about to sleep: how many of the coming IRQ0s it may sleep
  // across. With the grid of their deadlines (the first is the coming one),
  // the rate and the grid's clock read now, the holds of the lock in
  // between account those whose deadlines are past (AccountDueBy); without,
  // only Close accounts.
  uint32_t Plan();
  uint32_t Plan(const TickGrid& grid, uint32_t divisor, int64_t now_ns);
  // A hold of the lock while the timer sleeps: the IRQ0s of the stretch
  // whose deadlines are at or before now_ns (on the grid's clock) come
  // before what the holder does, as far as the source still allows.
  void AccountDueBy(int64_t now_ns);
  // True when the source still allows every IRQ0 of the stretch not yet
  // accounted, or none is planned: the timer sleeps on. False when it must
  // be woken (work given, the CQ loop or the clock due sooner). now_ns as
  // for AccountDueBy.
  bool Stands(int64_t now_ns);
  bool Planned() const { return planned_ > 0; }
  bool HasGrid() const { return has_grid_; }
  // The timer woke at now_ns: the first n IRQ0s of the stretch have come.
  // Those not yet accounted are, as far as the source allows. Returns how
  // many of the n are accounted in all (never fewer than the holds
  // accounted); the next one must be delivered. Ends the stretch. With no
  // source all n count.
  uint32_t Close(uint32_t n, int64_t now_ns);
  // For the source while it is asked: how far from now the deadline of the
  // first IRQ0 not yet accounted lies (behind now for those that came
  // unaccounted), or 0 when the timer gave no grid: the coming IRQ0 is due
  // about now.
  int64_t LeadNs() const;

 private:
  uint32_t Account(uint32_t n);

  std::atomic<uint64_t>& irq0_count_;
  std::atomic<uint64_t>& eoi_count_;
  IdleIrq0s* source_ = nullptr;
  uint32_t planned_ = 0;    // the timer's plan: IRQ0s it sleeps across
  uint32_t accounted_ = 0;  // of them, accounted by the holds since
  bool has_grid_ = false;
  TickGrid grid_{0};  // the deadline of the stretch's first IRQ0
  uint32_t divisor_ = 65536;
  int64_t now_ns_ = 0;  // the grid's clock at the latest call that read it
};

}  // namespace varno
