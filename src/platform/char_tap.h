// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyer's character tap: what the engine sends, one character at a
// time, as it reaches it, for a thread that listens (a keying device that
// times its own elements, the practice contest's callers).
//
// One producer: whoever holds the interrupt lock (the tick, or the main
// flow under the guard). One consumer: a thread of its own. Fixed storage,
// no allocation, no lock: Push never waits. A full ring drops the entry and
// counts it; the consumer sees the count and knows it lost something.
//
// The consumer may sleep in Wait until something is pushed; Push wakes it
// with a futex (a system call, but no file descriptor, and none at all when
// nobody waits).

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace varno {

// Which key a character was queued by: F1 .. F10 are 1 .. 10.
enum class TapSource : uint8_t {
  kNone = 0,
  kIns = 11,       // the call sent by Ins
  kAutoF3 = 12,    // the F3 text after "+" committed a QSO
  kKeyboard = 13,  // keyboard sending
};
constexpr TapSource FunctionKeySource(int n) { return static_cast<TapSource>(n); }  // F1 .. F10

struct TapEntry {
  enum class Kind : uint8_t {
    kCharStart,  // the engine begins `ch` (a blank is a word space)
    kCharEnd,    // the engine has ended `ch`; `cut` when a stop cut it
    kStop,       // every stop: drop what is queued and stop keying at once
    kSpeed,      // the element lengths in force from here on
  };
  Kind kind = Kind::kCharStart;
  uint8_t ch = 0;  // code page 865, upper case, marks already filled
  TapSource source = TapSource::kNone;
  bool cut = false;
  uint64_t tick = 0;  // engine tick (the IRQ0 count) of the start, end, stop or change
  // kSpeed: a dot, a dash and the gap between two elements as the engine
  // keys them, in microseconds (the mean over the timer's ticks), and the
  // speed the panel shows (varno's own scale, not WPM). accelerated: the
  // lengths of a "+" ... "-" part, faster than the panel's speed.
  uint32_t dot_us = 0;
  uint32_t dash_us = 0;
  uint32_t gap_us = 0;
  uint8_t speed = 0;
  bool accelerated = false;
};

template <size_t kCapacity>
class CharTapRing {
  static_assert((kCapacity & (kCapacity - 1)) == 0, "a power of two");

 public:
  // Producer (the interrupt lock held). False when the ring was full.
  bool Push(const TapEntry& entry) {
    if (closed_.load(std::memory_order_relaxed)) return false;
    const uint64_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= kCapacity) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    slots_[head % kCapacity] = entry;
    // Sequentially consistent with Wait's store of waiting_ and load of
    // head_: either the consumer sees the entry, or this sees it waiting.
    head_.store(head + 1, std::memory_order_seq_cst);
    sequence_.fetch_add(1, std::memory_order_seq_cst);
    if (waiting_.load(std::memory_order_seq_cst))
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(&sequence_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    return true;
  }

  // Consumer. False when nothing is there.
  bool Pop(TapEntry& entry) {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    entry = slots_[tail % kCapacity];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  bool Empty() const {
    return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire);
  }

  // Consumer: sleeps until an entry is pushed, Wake is called, or
  // timeout_ns passes (negative: no timeout). Returns at once when the ring
  // holds something.
  void Wait(int64_t timeout_ns) {
    const uint32_t seen = sequence_.load(std::memory_order_acquire);
    waiting_.store(true, std::memory_order_seq_cst);
    if (head_.load(std::memory_order_seq_cst) == tail_.load(std::memory_order_relaxed)) {
      timespec span{};
      timespec* limit = nullptr;
      if (timeout_ns >= 0) {
        span.tv_sec = static_cast<time_t>(timeout_ns / 1000000000);
        span.tv_nsec = static_cast<long>(timeout_ns % 1000000000);
        limit = &span;
      }
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(&sequence_), FUTEX_WAIT_PRIVATE, seen, limit, nullptr,
              0);
    }
    waiting_.store(false, std::memory_order_release);
  }

  // Any thread: ends a Wait (a consumer being told to finish).
  void Wake() {
    sequence_.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&sequence_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }

  // Producer, at a shutdown signal: a last kStop, and nothing is pushed
  // after it, so a device that keys from the tap stops for good however
  // long the orderly end takes.
  void Close() {
    TapEntry stop;
    stop.kind = TapEntry::Kind::kStop;
    Push(stop);
    closed_.store(true, std::memory_order_relaxed);
  }

  // Entries dropped on a full ring so far.
  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::array<TapEntry, kCapacity> slots_{};
  alignas(64) std::atomic<uint64_t> head_{0};
  alignas(64) std::atomic<uint64_t> tail_{0};
  alignas(64) std::atomic<uint32_t> sequence_{0};
  std::atomic<bool> waiting_{false};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<bool> closed_{false};  // by the producer alone
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
};

// 1024 entries: four times the send buffer's 255 characters with a start
// and an end each, so a listener that is a message behind loses nothing.
using CharTap = CharTapRing<1024>;

}  // namespace varno
