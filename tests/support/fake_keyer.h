// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in for the keyer on vector 8, for tests of the timer and of idle
// skipping. Ten of every eleven IRQ0s step an engine that sends the
// characters queued under the interrupt guard, one a tick, each as a write
// to a keying register, and acknowledge the interrupt; the eleventh chains
// to the handler that was on vector 8 before. While nothing is queued an
// engine tick only counts, and the keyer says so as IdleIrq0s.

#include <atomic>
#include <cstdint>

#include "platform/pc.h"

namespace varno::testing {

class FakeKeyer final : public IdleIrq0s {
 public:
  static constexpr uint16_t kPort = 0x3FC;  // COM1's modem control register

  // skip_everything: while idle, answer that every coming IRQ0 may be
  // skipped, chained ones included, so a timer that is not woken would
  // sleep for good.
  explicit FakeKeyer(Pc& pc, bool skip_everything = false) : pc_(pc), skip_everything_(skip_everything) {}
  ~FakeKeyer() override { Uninstall(); }

  void Install() {
    InterruptsOff cli(pc_);
    saved_ = pc_.GetVector(8);
    pc_.SetVector(8, {&Entry, this});
    pc_.SetIdleIrq0s(this);
    installed_ = true;
  }
  void Uninstall() {
    if (!installed_) return;
    InterruptsOff cli(pc_);
    pc_.SetIdleIrq0s(nullptr);
    pc_.SetVector(8, saved_);
    installed_ = false;
  }

  // Main flow: n more characters to send.
  void Queue(uint32_t n) {
    InterruptsOff cli(pc_);
    queued_ += n;
  }

  uint64_t Sent() const { return sent_.load(); }
  uint64_t EngineTicks() const { return engine_ticks_.load(); }
  uint64_t Chained() const { return chained_.load(); }
  uint64_t Skipped() const { return skipped_.load(); }
  // Times a timer asked what it may skip.
  uint64_t Asked() const { return asked_.load(); }

  uint32_t Skippable() override {
    ++asked_;
    if (queued_ > 0) return 0;
    if (skip_everything_) return 1u << 30;
    return divider_ >= 10 ? 0 : 10 - divider_;
  }
  void Skip(uint32_t n) override {
    divider_ = (divider_ + n) % 11;
    skipped_ += n;
  }

 private:
  static void Entry(void* self) { static_cast<FakeKeyer*>(self)->Tick(); }

  void Tick() {
    if (++divider_ < 11) {
      ++engine_ticks_;
      if (queued_ > 0) {
        --queued_;
        ++sent_;
        pc_.Out(kPort, static_cast<uint8_t>(sent_.load() & 1));
      }
      pc_.Out(0x20, 0x20);
      return;
    }
    divider_ = 0;
    ++chained_;
    if (!saved_.empty()) saved_.entry(saved_.context);
  }

  Pc& pc_;
  const bool skip_everything_;
  Vector saved_{};
  bool installed_ = false;  // main flow
  uint32_t divider_ = 0;    // interrupt lock
  uint32_t queued_ = 0;     // interrupt lock
  // Read by the test at any time.
  std::atomic<uint64_t> sent_{0};
  std::atomic<uint64_t> engine_ticks_{0};
  std::atomic<uint64_t> chained_{0};
  std::atomic<uint64_t> skipped_{0};
  std::atomic<uint64_t> asked_{0};
};

}  // namespace varno::testing
