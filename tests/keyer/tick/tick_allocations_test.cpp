// SPDX-License-Identifier: GPL-3.0-or-later
// No tick allocates: a whole sending run of the logger on the scripted PC
// (the CQ loop, messages with marks and speed marks, speed keys while
// sending, idle stretches skipped, a keying device that fails) with every
// allocation on the ticking thread counted while it delivers IRQ0; once on
// a DTR line with PTT on RTS, once for a device that takes text with a
// listener draining the character tap.
//
// Its own test program: the global operator new is replaced here to count.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

#include "support/contest.h"
#include "support/harness.h"
#include "support/keying.h"
#include "support/text_device.h"

namespace {

// Per thread, so the main flow's allocations on the program's own thread
// are not counted: only those of the thread that delivers the ticks.
thread_local bool counting = false;
thread_local uint64_t allocations = 0;

void* Allocate(std::size_t size) {
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  if (counting) ++allocations;
  const std::size_t a = static_cast<std::size_t>(align);
  return std::aligned_alloc(a, (size + a - 1) / a * a);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = AllocateAligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace varno {
namespace {

using testing::Harness;

// Counts the allocations of this thread while it lives.
class CountedAllocations {
 public:
  CountedAllocations() : before_(allocations) { counting = true; }
  ~CountedAllocations() { counting = false; }
  uint64_t Made() const { return allocations - before_; }

 private:
  uint64_t before_;
};

TEST(TickAllocations, TheCounterSeesTheAllocationsOfItsOwnThreadOnly) {
  std::unique_ptr<int> own, other;
  std::atomic<bool> go{false};
  std::thread elsewhere([&] {  // started before counting: a start allocates
    while (!go.load()) std::this_thread::yield();
    other = std::make_unique<int>(8);
  });
  uint64_t mine = 0, theirs = 0;
  {
    CountedAllocations counted;
    own = std::make_unique<int>(7);
    mine = counted.Made();
    go.store(true);
    elsewhere.join();
    theirs = counted.Made() - mine;
  }
  EXPECT_EQ(mine, 1u);
  EXPECT_EQ(theirs, 0u);
  EXPECT_TRUE(other);
}

// Each case: the port's device keyed by DTR with PTT, or taking text.
class TickAllocationsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    HostPorts ports;
    ports.com[3] = "/dev/ttyUSB0";
    h.pc().InstallHostPorts(ports);
    if (GetParam()) {
      device = std::make_unique<testing::ScriptedTextDevice>(h.machine(), 0x2EC);
    } else {
      c.settings.ptt = true;
      c.settings.ptt_lead_ms = 30;
      c.settings.ptt_tail_ms = 200;
    }
    c.Start();
  }
  // n IRQ0s from this thread, each allocation in them counted; then the
  // listener drains the tap, its own allocations not counted.
  void Tick(int n, const char* what) {
    uint64_t made = 0;
    {
      CountedAllocations counted;
      h.Tick(n);
      made = counted.Made();
    }
    EXPECT_EQ(made, 0u) << what;
    h.Settle();
    if (device) device->Entries();
  }
  testing::Contest c;
  Harness& h = c.h;
  std::unique_ptr<testing::ScriptedTextDevice> device;
};

INSTANTIATE_TEST_SUITE_P(LineOrText, TickAllocationsTest, ::testing::Bool());

TEST_P(TickAllocationsTest, NoTickOfASendingRunAllocates) {
  h.Type("SOUND700");  // the sidetone on: every element tick sounds it
  h.Press("<enter>");
  h.Type("CQCQ1");
  h.Press("<enter>");
  h.Press("<f1>");
  Tick(3000, "the CQ loop, twice round and more");
  h.Press("<esc>");
  Tick(100, "a stop");
  h.Type("LA1ABC/A");
  h.Press("<ins>");  // %1 %4 %2 %3
  Tick(300, "the exchange's marks");
  h.Press("<c-pgup>");  // faster while it is sent
  Tick(300, "the exchange at a new speed");
  h.Press("<c-f1>");  // a longer dash
  h.Press("<f4>");
  Tick(2000, "the own call with a new dash");
  h.Press("<a-k>");
  h.Press("<ins>");  // "+" call "5NN -" message: the acceleration marks
  Tick(3000, "an accelerated part");
  h.Press("<a-k>");
  h.machine().SetIdleSkipping(ScriptedMachine::IdleSkipping::kAtOnce);
  Tick(3000, "idle stretches accounted as they come");
  h.machine().SetIdleSkipping(ScriptedMachine::IdleSkipping::kAsleep);
  h.Press("<f4>");
  Tick(3000, "idle stretches slept across, and the call queued into one");
  h.machine().SetIdleSkipping(ScriptedMachine::IdleSkipping::kOff);
  h.Press("<f4>");
  Tick(60, "into the own call");
  h.machine().FailLine("/dev/ttyUSB0: No such device");
  Tick(200, "the device failing under a key-down");
  if (device)
    EXPECT_NE(device->Text(), "");
  else
    EXPECT_NE(testing::Keyed(h.machine()), "");
  EXPECT_FALSE(h.machine().Tones().empty());
}

}  // namespace
}  // namespace varno
