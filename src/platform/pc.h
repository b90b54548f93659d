// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PC under the system: screen memory, keyboard queue, BIOS clock and
// data area, interrupt vectors, interval timer, interrupt controller, the
// keying registers and the speaker. One concrete model shared by the real
// program and the tests; what it does to the outside world goes through the
// backends of platform/backends.h.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_safety.h"
#include "platform/backends.h"
#include "platform/char_tap.h"
#include "platform/idle_stretch.h"
#include "platform/main_flow_news.h"
#include "platform/pi_mutex.h"

namespace varno {

struct RtcDate {  // BIOS clock service 1Ah function 04h, all BCD
  uint8_t century;
  uint8_t year;
  uint8_t month;
  uint8_t day;
};

struct DosTime {
  uint8_t hour, minute, second, hundredths;
};

struct DosDate {
  uint16_t year;
  uint8_t month, day, weekday;  // weekday 0 = Sunday
};

// What an interrupt vector slot holds: a far pointer, here an entry and the
// context it is called with. All zeros is an empty slot. Calling it neither
// allocates nor copies anything but these two words.
struct Vector {
  void (*entry)(void* context) = nullptr;
  void* context = nullptr;
  bool empty() const { return entry == nullptr; }
  bool operator==(const Vector&) const = default;
};

// The interrupt lock as clang's thread-safety analysis sees it (CLI ...
// STI): what it guards is GUARDED_BY it, what runs inside it REQUIRES it.
class CAPABILITY("interrupts") Interrupts {};

class Pc : private MainFlowNews::Machine {
 public:
  struct Backends {
    DisplayBackend* display = nullptr;
    ClockBackend* clock = nullptr;
    TimerBackend* timer = nullptr;
    LineBackend* lines = nullptr;
    SpeakerBackend* speaker = nullptr;
    HostBackend* host = nullptr;
    FileSystem* files = nullptr;
    CharTap* tap = nullptr;  // the keyer's character tap; null: nobody listens
  };

  // All backends must outlive the Pc. A null backend is a device that is
  // not there (no display, no speaker ...), except clock and host, which
  // files are required.
  explicit Pc(const Backends& backends);
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // --- Screen memory (B800:0000), 80x25 cells of character and attribute.
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kScreenBytes = kColumns * kRows * 2;
  uint8_t PeekScreen(int offset) const;
  void PokeScreen(int offset, uint8_t value);
  // 0-based column and row; out-of-screen reads give blanks, writes vanish.
  uint8_t CharAt(int column, int row) const;
  uint8_t AttrAt(int column, int row) const;
  void PutCell(int column, int row, uint8_t ch, uint8_t attr);

  // --- Video services (int 10h), display page 0.
  void SetCursorShape(uint8_t start, uint8_t end);  // function 1
  void SetCursorPosition(int column, int row);      // function 2, 0-based
  int CursorColumn() const { return cursor_column_.load(); }
  int CursorRow() const { return cursor_row_.load(); }
  uint8_t CursorStart() const { return cursor_start_.load(); }
  uint8_t CursorEnd() const { return cursor_end_.load(); }
  // Function 8: character and attribute under the cursor.
  void ReadCharAttr(uint8_t& ch, uint8_t& attr) const;
  // Function 9: character with attribute at the cursor, count times
  // rightwards; the cursor does not move.
  void WriteCharAttr(uint8_t ch, uint8_t attr, int count = 1);

  // A thread-safe picture of screen and cursor, for the display.
  ScreenFrame Snapshot() const;
  // Shows the screen now (the main flow calls this before it waits).
  void FlushDisplay();
  // For the display's own thread, after DisplayBackend::ScreenChanged: the
  // picture, taken so that the next change is told again.
  ScreenFrame TakeScreenChanges();

  // --- Keyboard: the BIOS type-ahead queue.
  void PushKey(KeyCode code);  // any thread
  // Several keys at once, as typed ahead: the program sees all or none.
  void PushKeys(const std::vector<KeyCode>& codes);
  bool KeyWaiting();
  // Takes the next key; with none there it flushes the display and blocks
  // until one comes (keys typed ahead are taken without a flush).
  // Never while holding the interrupt guard (debug builds check).
  KeyCode ReadKey();
  // BIOS wait service: about ms milliseconds, cut short by a waiting key.
  // Never while holding the interrupt guard (debug builds check).
  void Sleep(uint32_t ms);
  // For host backends (their Sleep): waits on the keyboard until a key is
  // there, a hang-up is asked or the machine is switched off, or until the
  // deadline has passed. Takes nothing.
  void WaitForKeyUntil(std::chrono::steady_clock::time_point deadline);

  // A hang-up or termination: the main flow is woken from any wait and
  // runs the hook (installed by the system) in its own thread. The hook is
  // expected not to return.
  void RequestHangup();
  void SetHangupHook(std::function<void()> hook);

  // Which logged QSOs a file call under way may leave off the disk ("QSO 7
  // of TEST.LOG"), or "" when every one is there: told by the log's writer
  // around each write, read by the signal side when a hung write keeps the
  // orderly end from coming. Any thread.
  void TellNotOnDisk(std::string qsos);
  std::string NotOnDisk() const;

  // Switching the machine off (the test harness at the end of a test):
  // every later wait in the main flow throws PoweredOff.
  void PowerOff();

  // --- The radio, as a rig daemon's client hears it: posted from the
  // client's thread, read by the main flow between keys. The Pc carries
  // the frequency only; the band it falls in is the logbook's to say.
  // hz: the radio's frequency in hertz, or 0 when it is not heard. One that
  // differs from the last one posted wakes WaitKeyOrNews, unless it lies in
  // the quiet span.
  void PostRadioFrequency(uint64_t hz);
  // As last posted: what a QSO logged now was worked on.
  uint64_t RadioFrequency() const;
  // Main flow: the frequency the radio was on at the last call (0 before
  // the first) and the one it is on now, when they differ; else nullopt.
  // Its moves, not its state: a band key pressed meanwhile holds until the
  // radio moves again.
  using RadioMove = varno::RadioMove;
  std::optional<RadioMove> TakeRadioMove();
  // Main flow: from low_hz up to (not with) high_hz the radio is on the
  // band the logbook saw it on last, where tuning is no move and wakes
  // nothing; a frequency posted since the last TakeRadioMove that lies
  // outside the span is news at once. Until the first call every change
  // wakes.
  void SetRadioQuietSpan(uint64_t low_hz, uint64_t high_hz);
  // One line saying why the radio is not heard; latched until
  // TakeRadioFault, and it wakes WaitKeyOrNews.
  void PostRadioFault(std::string fault);
  std::string TakeRadioFault();
  // One line saying which device could not be had and why (a sidetone
  // without a sound device); latched until TakeDeviceFault, and it wakes
  // WaitKeyOrNews.
  void PostDeviceFault(std::string fault);
  std::string TakeDeviceFault();
  // A keying device that times its own elements (a WinKeyer) tells here
  // that the operator took its paddle while it was sending: latched until
  // TakePaddleBreakIn, and it wakes WaitKeyOrNews. The main flow acts as
  // on Esc.
  void PostPaddleBreakIn();
  bool TakePaddleBreakIn();
  // Writes the main flow handed to a thread of the program (the backup's
  // copy, the frequency file): counted from the hand-over until done, so
  // the scripted harness's rest waits for them. Done with news (a line for
  // the operator) wakes WaitKeyOrNews, until TakeSideNews. Any thread.
  void SideWorkQueued();
  void SideWorkDone(int jobs, bool news);
  bool TakeSideNews();
  // Any thread, never blocks: such a device is still keying what it was
  // given. The CQ loop's pause starts when it has done.
  void SetTextDeviceBusy(bool busy) { text_device_busy_.store(busy, std::memory_order_release); }
  bool TextDeviceBusy() const { return text_device_busy_.load(std::memory_order_acquire); }
  // Main flow: true as soon as a key waits; false, with no key taken, when
  // there is news since the last such wait and no key waits: the radio
  // posted, a device fault was posted, or the keying line latched a fault
  // (TakeLineFault clears that one). Shows the screen before it blocks.
  bool WaitKeyOrNews();
  // Main flow: the next WaitKeyOrNews also ends, as news, when the
  // program's clock reaches the next whole minute (once; asked again after).
  void WakeAtNextMinute();
  // The program's clock was moved from outside (a test's clock): a wait
  // looks at it at once.
  void ClockMoved();

  // For the scripted harness: true while the main flow waits for a key with
  // an empty queue (and no news it waits for), or sleeps.
  bool Idle() const;
  // Blocks until Idle() or until `done` turns true; false on timeout.
  bool WaitUntilIdle(const std::atomic<bool>& done, int timeout_ms);

  // --- Clock (BIOS service 1Ah, DOS get/set time and date). The program's
  // clock is the host's UTC plus an offset; setting moves the offset only.
  uint32_t BiosTicks();  // since midnight: floor(seconds * 1193182 / 65536)
  RtcDate ReadRtcDate();
  DosTime GetTime();
  DosDate GetDate();
  bool SetTime(int hour, int minute, int second, int hundredths);
  bool SetDate(int year, int month, int day);

  // --- BIOS data area, segment 0040h.
  uint8_t BdaByte(uint16_t offset) const;
  uint16_t BdaWord(uint16_t offset) const;
  // Fills the equipment byte and the port tables from the host's ports.
  void InstallHostPorts(const HostPorts& ports);
  // Whether COMn (serial) or LPTn has a device behind it; a port missing
  // before the machine's last one keeps its slot in the tables without one.
  bool HostPortPresent(bool serial, int n) const;

  // --- Interrupt vectors.
  Vector GetVector(uint8_t n) const;
  void SetVector(uint8_t n, Vector v);
  // Copies the two words of vector n and calls its entry; an empty vector
  // does nothing.
  void SoftwareInterrupt(uint8_t n);
  // Takes the interrupt lock for a whole tick and calls vector 8. True when
  // the tick changed a keying register or switched the tone: the timer
  // times what follows from a late edge.
  bool DeliverIrq0();
  // What vector 8 holds at power-on: the BIOS timer handler. It calls 1Ch
  // and acknowledges the interrupt, nothing else (the time of day is the
  // host's clock, not a count it keeps), so an owner of vector 8 that
  // chains to it knows all a chained IRQ0 does.
  Vector BiosTimerHandler();
  uint64_t Irq0Count() const { return irq0_count_.load(); }
  uint64_t EoiCount() const { return eoi_count_.load(); }

  // --- I/O ports: 40h/43h timer, 20h interrupt controller, the modem
  // control registers (COM base + 4) and parallel control registers (LPT
  // base + 2). Other ports read FFh and ignore writes.
  void Out(uint16_t port, uint8_t value);
  uint8_t In(uint16_t port);
  uint32_t TimerDivisor() const { return timer_divisor_.load(); }

  // --- Keying line devices, main flow only. The device behind a keying
  // register is opened when a keying set is bound to it, never in a tick.
  // Selects the device behind `port` with the lines at the modeled register
  // byte; "" or one line saying which device failed and why.
  std::string SelectLineDevice(uint16_t port);
  void ReleaseLineDevice();
  // The failure the device latched while keying, or "".
  std::string TakeLineFault();
  // True while a failure the device latched waits for TakeLineFault.
  bool LineFaultPending() const;
  // Any thread but a tick's: the line backend latched a failure outside
  // the writes of a tick (the own thread of a device that times its own
  // elements): the key wait hears of it now.
  void TellLineFault();
  // True when the device selected for `port` times its own elements from
  // the character tap (LineBackend::TakesText).
  bool LineDeviceTakesText(uint16_t port) const;
  // The character tap, or null: the interrupt side pushes into it.
  CharTap* Tap() const { return backends_.tap; }

  // --- Speaker.
  void ToneOn(uint32_t hz);  // below 19 Hz: no change
  void ToneOff();
  bool ToneSounding() const { return tone_on_.load(); }

  // --- Memory and disk.
  uint32_t LargestFreeBlock();
  FileSystem& files() { return *backends_.files; }

  // --- The interrupt lock (CLI/STI), held by IRQ0 delivery for a whole
  // tick and by the main flow through InterruptsOff. Nests. The outermost
  // hold first accounts the skipped IRQ0s whose time has come (the timer
  // may still sleep across them), so the main flow finds every counter as
  // the interrupts left it and what it changes comes after them. Letting
  // it go from the outermost hold wakes a timer sleeping across idle IRQ0s
  // only when they may no longer all be skipped.
  void DisableInterrupts() ACQUIRE(interrupts_);
  void EnableInterrupts() RELEASE(interrupts_);
  Interrupts& interrupts() RETURN_CAPABILITY(interrupts_) { return interrupts_; }
  // True when the calling thread holds the lock.
  bool InterruptsDisabledHere() const;

  // --- Idle IRQ0s: the timer may sleep across interrupts that would change
  // nothing but counters, and account for them here (see IdleStretch). The
  // owner of vector 8 sets the source when it installs its handler and null
  // when it gives the vector back (takes the lock; null: nothing is
  // skippable).
  void SetIdleIrq0s(IdleIrq0s* source);
  // For the timer thread, takes the interrupt lock: how many of the coming
  // IRQ0s may be skipped. The timer then sleeps across them until it calls
  // SkipIrq0s. Given the grid of their deadlines (on the clock of
  // TimerBackend::NowNs) and the rate, the main flow's holds meanwhile
  // account those that have come.
  uint32_t SkippableIrq0s();
  uint32_t SkippableIrq0s(const TickGrid& grid, uint32_t divisor);
  // For the timer thread, takes the interrupt lock: the first n of the
  // IRQ0s it slept across have come. Those a hold of the main flow has not
  // accounted yet are accounted now, as many as the source still allows:
  // the IRQ0 and EOI counts grow by one each, as if it had come, and the
  // source accounts for them. Returns how many of the n are accounted in
  // all; the next one must be delivered (the main flow gave work). With no
  // source all n count. Never less than the holds accounted already.
  uint32_t SkipIrq0s(uint32_t n);
  // For the idle source while it is asked (interrupt lock held): the BIOS
  // tick count as the program's clock will read at the deadline of the
  // n-th IRQ0 not yet accounted (0: the first), as far as the timer's grid
  // tells, so it can say which coming clock writes would change nothing.
  // The source holds the lock under the keyer's name for it, which the
  // analysis cannot match with this one.
  uint32_t BiosTicksAtIrq0(uint32_t n) NO_THREAD_SAFETY_ANALYSIS;

 private:
  int64_t ProgramNanoseconds() const final;  // host UTC plus offset
  static uint32_t BiosTicksAt(int64_t program_ns);
  int64_t TimerNow() const;  // the clock of the timer's grid
  int RegisterIndex(uint16_t port) const;
  // For the checks: this thread holds the interrupt lock, or no tick can
  // come between its read and its write of a keying register.
  bool KeyingWriteHeldOff() const;
  // Called after every change of screen memory or the cursor.
  void ScreenWritten();
  // For ScreenWritten: true, and the display told once the tick is over,
  // when the change comes from the handlers of an IRQ0 this thread
  // delivers.
  bool ShowAfterTick() NO_THREAD_SAFETY_ANALYSIS;
  // The main flow rests from its flush before a wait to the wait's end: what
  // changes meanwhile no flush will show, so the display is told.
  void Rest() final;
  void Resume() final;
  void HostSleep(uint32_t ms) final;
  bool LineFaultLatched() const final { return LineFaultPending(); }
  // The lock's own implementation, which the analysis cannot follow.
  void EnterInterrupts(bool catch_up) ACQUIRE(interrupts_) NO_THREAD_SAFETY_ANALYSIS;
  void LeaveInterrupts(bool wake_timer) RELEASE(interrupts_) NO_THREAD_SAFETY_ANALYSIS;
  // Something a sleeping timer planned on may have moved outside the guard
  // (the clock, the screen under the clock): a stretch that no longer
  // stands is cut short.
  void RecheckIdleStretch();
  // The interrupt lock as the timer's own calls hold it: letting it go
  // wakes nobody, the timer is awake.
  struct SCOPED_CAPABILITY InterruptSide {
    explicit InterruptSide(Pc& pc) ACQUIRE(pc.interrupts_) : pc(pc) { pc.EnterInterrupts(false); }
    ~InterruptSide() RELEASE() { pc.LeaveInterrupts(false); }
    Pc& pc;
  };

  Backends backends_;
  std::array<std::atomic<uint8_t>, kScreenBytes> screen_{};
  std::atomic<int> cursor_column_{0};
  std::atomic<int> cursor_row_{0};
  std::atomic<uint8_t> cursor_start_{6};
  std::atomic<uint8_t> cursor_end_{7};

  MainFlowNews news_{*this};
  std::atomic<bool> text_device_busy_{false};
  // A latched line fault has woken the main flow's wait; until TakeLineFault.
  std::atomic<bool> line_fault_told_{false};
  std::atomic<bool> line_fault_to_tell_{false};  // by the tick, for DeliverIrq0 to tell
  mutable std::mutex not_on_disk_mutex_;
  std::string not_on_disk_;  // guarded by not_on_disk_mutex_

  // Read by every tick that writes the clock, so no lock: a setting of the
  // clock only moves the offset, and settings are made one at a time.
  std::atomic<int64_t> clock_offset_ns_{0};
  std::mutex clock_set_mutex_;  // held by SetTime and SetDate

  std::array<uint8_t, 256> bda_{};
  std::array<bool, 5> com_present_{};  // 1 .. 4
  std::array<bool, 4> lpt_present_{};  // 1 .. 3

  mutable std::mutex vector_mutex_;
  std::array<Vector, 256> vectors_{};  // guarded by vector_mutex_

  std::mutex port_mutex_;
  std::array<uint8_t, 7> line_registers_{};  // COM1-4 MCR, LPT1-3 control
  bool timer_low_written_ = false;           // channel 0 byte flip-flop
  uint8_t timer_low_byte_ = 0;
  std::atomic<uint32_t> timer_divisor_{65536};

  std::atomic<uint64_t> irq0_count_{0};
  std::atomic<uint64_t> eoi_count_{0};
  std::atomic<bool> tone_on_{false};
  // Changes of a keying register's byte or of the tone, for DeliverIrq0.
  std::atomic<uint32_t> keyings_{0};

  // Priority-inheriting: the real-time timer never waits behind an
  // ordinary holder that something else preempted.
  PriorityInheritingMutex interrupt_lock_;
  Interrupts interrupts_;  // interrupt_lock_ as the analysis names it
  int interrupt_depth_ GUARDED_BY(interrupts_) = 0;
  std::atomic<std::thread::id> interrupt_owner_{};  // the holder, for the checks
  std::atomic<std::thread::id> irq0_thread_{};      // the one that delivers IRQ0s, for the checks
  IdleStretch idle_ GUARDED_BY(interrupts_){irq0_count_, eoi_count_};
  // DeliverIrq0's handlers run, and they changed the screen while the main
  // flow rests: the display hears of it from the timer's thread after the
  // tick (DisplayBackend::ScreenChangedByTick).
  bool delivering_ GUARDED_BY(interrupts_) = false;
  bool show_after_tick_ GUARDED_BY(interrupts_) = false;

  // Changes of screen or cursor not yet in a picture the display took;
  // with main_at_rest_, tells the display once per picture (see ScreenWritten).
  std::atomic<bool> screen_changed_{false};
  std::atomic<bool> main_at_rest_{false};
  // The picture of the last flush (main flow only), and whether the
  // display's thread has taken the changed flag since.
  ScreenFrame flushed_{};
  bool flushed_once_ = false;
  std::atomic<bool> change_taken_elsewhere_{false};
};

// CLI ... STI for the main flow: the interrupt side is held off while it
// lives. Keep it short and never wait for a key inside it.
class SCOPED_CAPABILITY InterruptsOff {
 public:
  explicit InterruptsOff(Pc& pc) ACQUIRE(pc.interrupts()) : pc_(pc) { pc_.DisableInterrupts(); }
  ~InterruptsOff() RELEASE() { pc_.EnableInterrupts(); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  Pc& pc_;
};

}  // namespace varno
