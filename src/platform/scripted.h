#pragma once
// The scripted PC for tests: keys pushed by hand, IRQ0 fired by hand, a
// clock and free memory the test sets, and recorders of every port write
// and tone with the IRQ0 count it came on. Files live in a folder of the
// test's own.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/posix_file_system.h"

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
  // Fires IRQ0 n times from the calling thread.
  void Tick(int n = 1);
  void PowerOff();

  // The next Select of a line device fails with `why` and takes nothing.
  void FailNextLineSelect(std::string why);
  // The next register write fails with `why`, as a pulled USB adapter does:
  // the failure is latched for Pc::TakeLineFault.
  void FailLine(std::string why);

  // The radio as its daemon's client would report it: 1 (80 m), 2 (40 m)
  // or 0 (neither, or not heard); and a daemon that stopped answering.
  void SetRadioBand(uint8_t band);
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
};

}  // namespace varno
