// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scripted PC for tests: keys pushed by hand, IRQ0 fired by hand, a
// clock and free memory the test sets, and recorders of every port write
// and tone with the IRQ0 count it came on, of display flushes and of timer
// wake-ups. Files live in a folder of the test's own.
//
// What a tick calls here neither locks nor allocates, as on the real
// machine: port writes and tones go into room reserved when the machine is
// made (kRecordedEvents of each), the clock and the counters are atomics.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/posix_file_system.h"
#include "platform/tick_grid.h"

namespace varno {

class ScriptedMachine {
 public:
  struct PortWrite {
    uint16_t port;
    uint8_t value;
    uint64_t irq0;  // IRQ0 count when the write was made
    bool operator==(const PortWrite&) const = default;
  };
  // The line device being taken (Select) or let go (Release).
  struct LineEvent {
    bool select;    // false: Release
    uint16_t port;  // 0 for Release
    uint8_t value;  // the register byte the lines were put to
    uint64_t irq0;
    bool operator==(const LineEvent&) const = default;
  };
  struct ToneEvent {
    bool on;
    uint32_t hz;  // 0 for off
    uint64_t irq0;
    bool operator==(const ToneEvent&) const = default;
  };

  // The port writes and the tone events a machine keeps, each (the longest
  // test run makes about 35000). A run that makes more stops the test with
  // a message when they are read.
  static constexpr size_t kRecordedEvents = size_t{1} << 17;

  // files: the folder that is the program's current folder. fs may wrap
  // the folder's real file system to inject faults; null for the plain one.
  explicit ScriptedMachine(std::string folder, FileSystem* fs = nullptr);
  ~ScriptedMachine();

  Pc& pc() { return *pc_; }
  // Clock: UTC as a civil date and time; it moves only when the test says
  // so, or by the length of each sleep the program takes.
  void SetUtc(int year, int month, int day, int hour, int minute, int second, int ms = 0);
  void AdvanceClock(int64_t nanoseconds);
  int64_t UtcNanoseconds() const;

  void SetFreeMemory(uint32_t bytes);

  void PushKey(KeyCode key);
  void PushKeys(const std::vector<KeyCode>& keys);
  // Ends a sleep of the program at once (as though the time had passed).
  void ReleaseSleep();
  // How Tick treats the IRQ0s that Pc::SkippableIrq0s allows to skip, so a
  // test can run one script every way and compare.
  enum class IdleSkipping {
    kOff,     // every IRQ0 is delivered
    kAtOnce,  // each stretch is accounted with Pc::SkipIrq0s as it comes
    // As the Linux timer sleeps: the IRQ0s of a stretch come unaccounted,
    // each at its deadline on the stretch's grid, and are accounted by the
    // main flow's holds of the interrupt lock, or with Pc::SkipIrq0s when
    // the one after the stretch comes or, once the timer was woken (the
    // stretch no longer stands), the next Tick.
    kAsleep,
  };
  // Fires IRQ0 n times from the calling thread.
  void Tick(int n = 1);
  void SetIdleSkipping(IdleSkipping mode);
  // Fires IRQ0 n times as the Linux timer delivers them, on a timer clock
  // of the machine's own: each at its deadline on the grid of the divisor
  // set, one wake-up (IRQ0 number late_irq0) late_ns late as a preempted
  // timer thread wakes; the IRQ0s whose deadlines passed meanwhile come at
  // once. The grid and the clock carry on from one call to the next.
  void TickOnGrid(int n, uint64_t late_irq0 = 0, int64_t late_ns = 0);
  // The timer clock at each port write so far, in PortWrites' order (0
  // for those made outside TickOnGrid's ticks).
  std::vector<int64_t> PortWriteTimes() const;
  // IRQ0s accounted without delivery so far, by Tick or by the main flow.
  uint64_t SkippedIrq0s() const;

  // The display and the timer as the Pc uses them: flushes of the main
  // flow, changes told while it rests (DisplayBackend::ScreenChanged), and
  // wake-ups of a timer whose stretch no longer stands.
  uint64_t Flushes() const;
  uint64_t ScreenChanges() const;
  uint64_t TimerWakes() const;
  void PowerOff();

  // The next Select of a line device fails with `why` and takes nothing.
  void FailNextLineSelect(std::string why);
  // The next register write fails with `why`, as a pulled USB adapter does:
  // the failure is latched for Pc::TakeLineFault.
  void FailLine(std::string why);

  // The keyer's character tap, attached to every scripted machine: what a
  // listener drains on the test's thread.
  CharTap& tap();
  // From the next Select on, the device behind keying register `port`
  // times its own elements from the tap (LineBackend::TakesText), as a
  // WinKeyer or the radio's keyer does; 0: none does.
  void TakeTextOn(uint16_t port);

  // The radio as its daemon's client would report it: its frequency in
  // hertz (0: not heard), and a daemon that stopped answering.
  void SetRadioFrequency(uint64_t hz);
  void FailRadio(std::string fault);

  std::vector<PortWrite> PortWrites() const;
  std::vector<LineEvent> LineEvents() const;
  std::vector<ToneEvent> Tones() const;
  std::vector<uint32_t> DivisorChanges() const;
  uint64_t SleepCount() const;

 private:
  class Backends;
  std::unique_ptr<Backends> backends_;
  std::unique_ptr<PosixFileSystem> own_files_;
  std::unique_ptr<Pc> pc_;
  // Closes the stretch being slept across: what came is accounted, and
  // what may no longer be skipped is delivered. Tick's thread.
  void EndSleep();
  IdleSkipping idle_skipping_ = IdleSkipping::kOff;  // Tick's thread only
  uint32_t sleep_planned_ = 0;                       // Tick's thread only
  uint32_t sleep_fired_ = 0;                         // Tick's thread only: IRQ0s come into the stretch
  const TickGrid sleep_grid_{0};                     // each stretch's deadlines, from its first
  uint32_t sleep_divisor_ = 65536;                   // Tick's thread only: the rate it was planned at
  uint64_t delivered_ = 0;                           // Tick's thread only
  TickGrid grid_{0};                                 // Tick's thread only
};

}  // namespace varno
