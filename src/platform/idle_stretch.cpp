// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/idle_stretch.h"

#include <algorithm>

namespace varno {

uint32_t IdleStretch::Plan() {
  accounted_ = 0;
  has_grid_ = false;
  planned_ = source_ ? source_->Skippable() : 0;
  return planned_;
}

uint32_t IdleStretch::Plan(const TickGrid& grid, uint32_t divisor, int64_t now_ns) {
  accounted_ = 0;
  // Published before the question, so the source reckons from the grid.
  has_grid_ = true;
  grid_ = grid;
  divisor_ = divisor;
  now_ns_ = now_ns;
  planned_ = source_ ? source_->Skippable() : 0;
  has_grid_ = planned_ > 0;
  return planned_;
}

int64_t IdleStretch::LeadNs() const {
  return has_grid_ ? grid_.DeadlineAfter(accounted_, divisor_) - now_ns_ : 0;
}

void IdleStretch::AccountDueBy(int64_t now_ns) {
  if (!has_grid_ || accounted_ >= planned_) return;
  now_ns_ = now_ns;
  const uint32_t due = grid_.DueBy(now_ns, planned_, divisor_);
  if (due > accounted_) accounted_ += Account(due - accounted_);
}

bool IdleStretch::Stands(int64_t now_ns) {
  if (planned_ == 0) return true;
  now_ns_ = now_ns;
  const uint32_t rest = planned_ - std::min(accounted_, planned_);
  return source_ && source_->Skippable() >= rest;
}

uint32_t IdleStretch::Close(uint32_t n, int64_t now_ns) {
  now_ns_ = now_ns;
  const uint32_t accounted = accounted_ + Account(n > accounted_ ? n - accounted_ : 0);
  planned_ = 0;
  accounted_ = 0;
  has_grid_ = false;
  return accounted;
}

uint32_t IdleStretch::Account(uint32_t n) {
  // Asked again under this hold: the source's answer may have shrunk since
  // the timer asked (the main flow gave work), never grown past the truth.
  if (source_) n = std::min(n, source_->Skippable());
  if (n == 0) return 0;
  irq0_count_ += n;
  eoi_count_ += n;
  if (source_) source_->Skip(n);
  return n;
}

}  // namespace varno
