// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small interfaces below the PC model. The system never sees these: it
// talks to the Pc. A Linux set drives the real terminal, clock, timer and
// ports; a scripted set records everything for the tests.
//
// Threads: the main flow runs the program; the interrupt side is the timer
// thread delivering IRQ0, which holds the interrupt lock for a whole tick.
// Whatever a backend is called with the interrupt lock held must never
// wait for a lock or a thread, never allocate and never throw: the keyer's
// timing hangs on it. The threads a backend runs of its own (the
// terminal's input and drawing, the sound) start through StartThread
// (platform/threads.h), as every thread of the program does.

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varno {

// One picture of the text screen: 80x25 cells of character and attribute
// (character at even bytes, attribute at odd bytes, row by row), and the
// hardware cursor.
struct ScreenFrame {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  std::array<uint8_t, kColumns * kRows * 2> cells{};
  uint8_t cursor_column = 0;  // 0-based
  uint8_t cursor_row = 0;     // 0-based
  uint8_t cursor_start = 6;   // scan lines as set by video service 1;
  uint8_t cursor_end = 7;     // start line 20h (bit 5) hides the cursor
};

// Shows the screen. The main flow flushes each time it is about to wait
// (for a key or a delay), never with the interrupt lock held; Flush may
// block on the terminal. What changes while the main flow rests is told:
// by ScreenChangedByTick on the timer's thread when a tick changed it (the
// clock that the user tick writes), by ScreenChanged otherwise; the backend
// shows it through Pc::TakeScreenChanges.
class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // Main flow.
  virtual void Flush(const ScreenFrame& frame) = 0;
  // Any thread, the timer thread holding the interrupt lock included: never
  // blocks, never allocates. Told once for the first change after each
  // picture the backend took, and only while the main flow rests.
  virtual void ScreenChanged() {}
  // The timer thread, outside the interrupt lock, after an IRQ0 whose
  // handlers changed the screen while the main flow rests (the clock's
  // second): told instead of ScreenChanged, so a display may show the
  // change from this thread, which is awake already, and wake no other.
  // Never waits: a display busy with its terminal takes it as
  // ScreenChanged. Outside the lock, so it may allocate (the bytes drawn).
  virtual void ScreenChangedByTick() { ScreenChanged(); }
};

// The host's wall clock, as UTC nanoseconds since 1970-01-01. Any thread,
// the interrupt side included (the clock on the top line): never blocks,
// never allocates.
class ClockBackend {
 public:
  virtual ~ClockBackend() = default;
  virtual int64_t UtcNanoseconds() = 0;
};

// Delivers IRQ0 (Pc::DeliverIrq0) at 1193182 / divisor Hz from a thread of
// its own, and may sleep across the IRQ0s that Pc::SkippableIrq0s says
// would change nothing but counters, accounting for them with
// Pc::SkipIrq0s. SetDivisor may be called holding the interrupt lock: it
// must not wait for the timer thread, which may itself be waiting for that
// lock.
class TimerBackend {
 public:
  virtual ~TimerBackend() = default;
  // Main flow, whenever the program reprograms channel 0 of the interval
  // timer.
  virtual void SetDivisor(uint32_t divisor) = 0;  // 1..65536
  // Any thread, once the interrupt guard is let go or the clock moved, when
  // the IRQ0s the timer sleeps across may no longer all be skipped (work
  // given, the CQ loop or the clock due sooner): it asks again at once.
  // Never blocks for long, never allocates.
  virtual void Wake() {}
  // Any thread holding the interrupt lock: the clock the deadlines of the
  // grid given to Pc::SkippableIrq0s run on, read now. Never blocks, never
  // allocates.
  virtual int64_t NowNs() { return 0; }
};

// The keying lines: the device behind a keying register, the modem
// control register of a serial port (COM base + 4: bit 0 DTR, bit 1 RTS)
// or the control register of a parallel port (LPT base + 2, the PC's raw
// byte: bit 3 set puts Select-In, pin 17, low). One device at a time is
// selected.
class LineBackend {
 public:
  virtual ~LineBackend() = default;
  // Main flow, when a keying set is bound: opens and claims the device behind
  // a keying register (COM base + 4, or LPT base + 2) and puts its lines to
  // `value` (the modeled register byte) at once. Returns "" or one line naming
  // the device and why it failed. Selecting another register releases the
  // former device first. Selecting the register already selected does nothing.
  // Called without the interrupt lock (the open may block), before the set
  // is bound to the register under it: ticks keep writing the former set's
  // register meanwhile, and the backend must take those writes as they come
  // (to the former device until it is let go, then ignored). It may wait
  // for a write under way to end before it closes the former device.
  virtual std::string Select(uint16_t port, uint8_t value) = 0;
  // Main flow, at the end (after the drops, without the interrupt lock):
  // lets the device go.
  virtual void Release() = 0;
  // Any thread, usually the timer thread holding the interrupt lock: never
  // waits for a lock, never allocates, never throws. But it makes a system
  // call per change: for a serial port one ioctl for the lines raised and
  // one for those dropped, for a parallel port one; on a USB serial adapter
  // each of them sleeps in the kernel for a control transfer to the adapter
  // (a USB round trip, a millisecond or more on a full-speed one), and the
  // tick holds the interrupt lock that long. Nothing is called when the lines do not change. Writes to a
  // register that is not the selected one are ignored. A failure is latched
  // for TakeFault and the device is given up (no further writes tried).
  virtual void WriteRegister(uint16_t port, uint8_t value) = 0;
  // Main flow: the failure latched since the last call (a USB adapter pulled),
  // or "".
  virtual std::string TakeFault() = 0;
  // Any thread, the timer thread holding the interrupt lock included: true
  // while a failure is latched and not yet taken. Never blocks.
  virtual bool FaultPending() const { return false; }
  // Main flow, after a Select that succeeded: true when the device behind
  // `port` times its own elements from the text the keyer's character tap
  // carries (a WinKeyer, the radio's keyer). The keyer then runs its grid
  // dry for it: the same ticks, no line keyed.
  virtual bool TakesText(uint16_t port) const {
    (void)port;
    return false;
  }
};

// The PC speaker. ToneOn and ToneOff come from the interrupt side (every
// engine tick of an element repeats ToneOn) and from the main flow with
// the interrupt side held off (a stop): never block, never allocate, never
// throw. A backend makes the sound on a thread of its own.
class SpeakerBackend {
 public:
  virtual ~SpeakerBackend() = default;
  virtual void ToneOn(uint32_t hz) = 0;
  virtual void ToneOff() = 0;
};

// What the host offers beside the devices: free memory and sleeping. Main
// flow only, never with the interrupt lock held (Sleep blocks).
class HostBackend {
 public:
  virtual ~HostBackend() = default;
  virtual uint32_t LargestFreeBlock() = 0;  // bytes
  // Waits about ms milliseconds (BIOS wait service), never while holding
  // the interrupt guard. Returns early when a key is waiting, a hang-up is
  // asked or the machine is switched off (Pc::WaitForKeyUntil waits for
  // just that).
  virtual void Sleep(uint32_t ms) = 0;
};

// The disk, as the DOS file services see it: one current folder. Every
// operation gives 0 or an errno value; none throws. Main flow only, never
// with the interrupt lock held: every call may wait for the disk.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Names of the plain files in the current folder.
  virtual int List(std::vector<std::string>& names) = 0;
  virtual int Exists(const std::string& name, bool& exists) = 0;
  // The whole file; only a regular file is read (EINVAL for anything else).
  virtual int ReadWhole(const std::string& name, std::string& data) = 0;
  // Replaces the file as a whole: the temporary file "." + name + ".tmp"
  // beside it, made durable, then renamed over the old one. A name that is
  // a symbolic link stays one: its target is replaced, the temporary file
  // made beside the target. A target that is a named pipe or a character
  // device (a printer) is written in place, never replaced: ENXIO when
  // nothing reads it, ETIMEDOUT when it takes nothing for a while. A block
  // device or a socket is left alone: ENOTSUP.
  virtual int WriteWhole(const std::string& name, std::string_view data) = 0;
  // As WriteWhole, but the folder that took the rename is not synced: it
  // is added to folders (once), for SyncFolders, so that several files
  // replaced together cost one sync of their folder.
  virtual int WriteWholeDeferred(const std::string& name, std::string_view data,
                                 std::vector<std::string>& folders) {
    (void)folders;
    return WriteWhole(name, data);
  }
  // Makes the renames into these folders durable; 0 or the first errno.
  virtual int SyncFolders(const std::vector<std::string>& folders) {
    (void)folders;
    return 0;
  }
  // Writes data at offset of the file (created when absent) and makes it
  // durable before returning. Only a regular file is written: anything
  // else gives EINVAL, untouched.
  virtual int WriteAt(const std::string& name, uint64_t offset, std::string_view data) = 0;
  // 0 when this process may make files in the folder that holds name (the
  // current folder, unless name reaches into another); nothing is made to
  // find out.
  virtual int CheckWritable(const std::string& name) = 0;
  // What name is, through symbolic links, found without opening it (an
  // open can hang on a named pipe or raise the lines of a serial device).
  enum class Kind { kNone, kRegular, kFolder, kPipe, kDevice, kOther };
  virtual int KindOf(const std::string& name, Kind& kind) {
    bool exists = false;
    const int err = Exists(name, exists);
    kind = exists ? Kind::kRegular : Kind::kNone;
    return err;
  }
  // The size of the regular file name, without reading it.
  virtual int SizeOf(const std::string& name, uint64_t& size) {
    std::string data;
    const int err = ReadWhole(name, data);
    size = data.size();
    return err;
  }
  // Which file name is, through links: the same for every name of one
  // file, on this disk or another. ENOTSUP where a disk cannot tell.
  struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
  };
  virtual int IdOf(const std::string& name, FileId& id) {
    (void)name;
    id = {};
    return ENOTSUP;
  }
  // Takes the exclusive lock whose file is name (made when absent), held
  // until Unlock or the end of the process: EWOULDBLOCK when another run
  // holds it. One lock at a time.
  virtual int Lock(const std::string& name) = 0;
  // The lock of the log file log_name, whatever names lead to it: the lock
  // file lock_name, or one beside the log's target when log_name is a
  // symbolic link, and the log file itself when it exists, so every name
  // of one log meets one lock. As Lock otherwise.
  virtual int LockLog(const std::string& lock_name, const std::string& log_name) {
    (void)log_name;
    return Lock(lock_name);
  }
  // WriteAt for the log file log_name that LockLog holds: the file that
  // name led to when it was locked, reached without looking a name up
  // again, so a commit is an open, a write, a sync and a close. As WriteAt
  // when no log of that name is held.
  virtual int WriteLogAt(const std::string& log_name, uint64_t offset, std::string_view data) {
    return WriteAt(log_name, offset, data);
  }
  // Gives the lock up and removes its file; nothing when none is held.
  virtual void Unlock() = 0;
  // Removes the temporary files a WriteWhole of name cut short leaves: the
  // folder's, whatever the case of name, and the one beside the target
  // when name is a symbolic link. Only for a caller that holds the lock
  // of the files, since another run could be writing them.
  virtual int RemoveTemporaries(const std::string& name) = 0;
};

// The machine's serial and parallel ports, as listed at start. An empty
// path means the port is absent. COM ports sit at 3F8h, 2F8h, 3E8h, 2E8h,
// LPT ports at 378h, 278h, 3BCh.
struct HostPorts {
  std::array<std::string, 4> com;
  std::array<std::string, 3> lpt;
};

inline constexpr std::array<uint16_t, 4> kComBase = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
inline constexpr std::array<uint16_t, 3> kLptBase = {0x378, 0x278, 0x3BC};

}  // namespace varno
