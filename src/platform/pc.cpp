// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pc.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <utility>

#include "platform/civil_date.h"

namespace varno {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerDay = 86'400 * kNsPerSecond;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

uint8_t Bcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The BIOS timer handler: it runs the user tick (1Ch) and acknowledges the
// interrupt itself. Skipped IRQ0s count exactly this acknowledgement.
void BiosTimer(void* context) {
  Pc& pc = *static_cast<Pc*>(context);
  pc.SoftwareInterrupt(0x1C);
  pc.Out(0x20, 0x20);
}

// What the BIOS leaves on 1Ch: a bare return.
void Iret(void*) {}

}  // namespace

Pc::Pc(const Backends& backends) : backends_(backends) {
  for (int i = 0; i < kScreenBytes; i += 2) {
    screen_[i] = ' ';
    screen_[i + 1] = 0x07;
  }
  // At power-on the BIOS timer handler sits on vector 8: it runs the user
  // tick (1Ch) and acknowledges the interrupt. 1Ch does nothing.
  vectors_[0x08] = BiosTimerHandler();
  vectors_[0x1C] = {&Iret, nullptr};
}

// --- Screen memory --------------------------------------------------------

uint8_t Pc::PeekScreen(int offset) const {
  if (offset < 0 || offset >= kScreenBytes) return 0;
  return screen_[offset].load(std::memory_order_relaxed);
}

void Pc::PokeScreen(int offset, uint8_t value) {
  if (offset < 0 || offset >= kScreenBytes) return;
  // Writing what stands there changes nothing to show: the clock writes
  // the same seconds twice in three.
  if (screen_[offset].load(std::memory_order_relaxed) == value) return;
  screen_[offset].store(value, std::memory_order_relaxed);
  ScreenWritten();
}

uint8_t Pc::CharAt(int column, int row) const {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return ' ';
  return PeekScreen((row * kColumns + column) * 2);
}

uint8_t Pc::AttrAt(int column, int row) const {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return 0;
  return PeekScreen((row * kColumns + column) * 2 + 1);
}

void Pc::PutCell(int column, int row, uint8_t ch, uint8_t attr) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return;
  PokeScreen((row * kColumns + column) * 2, ch);
  PokeScreen((row * kColumns + column) * 2 + 1, attr);
}

void Pc::SetCursorShape(uint8_t start, uint8_t end) {
  if (cursor_start_ == start && cursor_end_ == end) return;
  cursor_start_ = start;
  cursor_end_ = end;
  ScreenWritten();
}

void Pc::SetCursorPosition(int column, int row) {
  if (cursor_column_ == column && cursor_row_ == row) return;
  cursor_column_ = column;
  cursor_row_ = row;
  ScreenWritten();
}

void Pc::ReadCharAttr(uint8_t& ch, uint8_t& attr) const {
  ch = CharAt(cursor_column_, cursor_row_);
  attr = AttrAt(cursor_column_, cursor_row_);
}

void Pc::WriteCharAttr(uint8_t ch, uint8_t attr, int count) {
  const int start = cursor_row_ * kColumns + cursor_column_;
  for (int i = 0; i < count && start + i < kColumns * kRows; ++i) {
    PokeScreen((start + i) * 2, ch);
    PokeScreen((start + i) * 2 + 1, attr);
  }
}

ScreenFrame Pc::Snapshot() const {
  ScreenFrame frame;
  for (int i = 0; i < kScreenBytes; ++i) frame.cells[i] = PeekScreen(i);
  frame.cursor_column = static_cast<uint8_t>(cursor_column_.load());
  frame.cursor_row = static_cast<uint8_t>(cursor_row_.load());
  frame.cursor_start = cursor_start_;
  frame.cursor_end = cursor_end_;
  return frame;
}

void Pc::FlushDisplay() {
  // Every key wait flushes; most come with nothing new on the screen, and
  // then the last picture is shown again instead of copying the cells.
  const bool changed = screen_changed_.exchange(false);
  const bool taken = change_taken_elsewhere_.exchange(false);
  if (!backends_.display) return;
  if (changed || taken || !flushed_once_) {
    flushed_ = Snapshot();
    flushed_once_ = true;
  }
  backends_.display->Flush(flushed_);
}

ScreenFrame Pc::TakeScreenChanges() {
  // Before the flag is taken: a flush that finds the flag clear because it
  // was taken here sees this and takes a new picture.
  change_taken_elsewhere_.store(true);
  screen_changed_.exchange(false);
  return Snapshot();
}

void Pc::ScreenWritten() {
  // The exchange orders the cells written before it against a picture
  // taken after the exchange in FlushDisplay or TakeScreenChanges: either
  // that picture holds them, or this exchange comes after the one there,
  // finds the flag clear and sees the rest that Rest stored before it.
  if (!screen_changed_.exchange(true) && main_at_rest_.load() && backends_.display && !ShowAfterTick())
    backends_.display->ScreenChanged();
}

bool Pc::ShowAfterTick() {
  // Only the holder of the interrupt lock reads the flags: what a tick
  // writes (the clock's eight cells) is shown whole once the tick is over,
  // by the thread that delivered it, which is awake already.
  if (!InterruptsDisabledHere() || !delivering_) return false;
  show_after_tick_ = true;
  return true;
}

void Pc::Rest() {
  main_at_rest_.store(true);
  FlushDisplay();
  // What the main flow drew may lie under the clock a sleeping timer
  // counts on leaving as it is.
  RecheckIdleStretch();
}

void Pc::Resume() { main_at_rest_.store(false); }

// --- Keyboard, the radio and the main flow's waits ---------------------------

void Pc::PushKey(KeyCode code) { news_.PushKey(code); }

void Pc::PushKeys(const std::vector<KeyCode>& codes) { news_.PushKeys(codes); }

bool Pc::KeyWaiting() { return news_.KeyWaiting(); }

void Pc::PowerOff() { news_.PowerOff(); }

KeyCode Pc::ReadKey() {
  assert(!InterruptsDisabledHere() && "waiting for a key while holding the interrupt guard");
  return news_.ReadKey();
}

void Pc::Sleep(uint32_t ms) {
  assert(!InterruptsDisabledHere() && "sleeping while holding the interrupt guard");
  news_.Sleep(ms);
}

void Pc::HostSleep(uint32_t ms) { backends_.host->Sleep(ms); }

void Pc::WaitForKeyUntil(std::chrono::steady_clock::time_point deadline) { news_.WaitForKeyUntil(deadline); }

void Pc::RequestHangup() { news_.RequestHangup(); }

void Pc::SetHangupHook(std::function<void()> hook) { news_.SetHangupHook(std::move(hook)); }

void Pc::TellNotOnDisk(std::string qsos) {
  std::lock_guard lock(not_on_disk_mutex_);
  not_on_disk_ = std::move(qsos);
}

std::string Pc::NotOnDisk() const {
  std::lock_guard lock(not_on_disk_mutex_);
  return not_on_disk_;
}

void Pc::PostRadioFrequency(uint64_t hz) { news_.PostRadioFrequency(hz); }

uint64_t Pc::RadioFrequency() const { return news_.RadioFrequency(); }

std::optional<Pc::RadioMove> Pc::TakeRadioMove() { return news_.TakeRadioMove(); }

void Pc::SetRadioQuietSpan(uint64_t low_hz, uint64_t high_hz) { news_.SetRadioQuietSpan(low_hz, high_hz); }

void Pc::PostRadioFault(std::string fault) { news_.PostRadioFault(std::move(fault)); }

std::string Pc::TakeRadioFault() { return news_.TakeRadioFault(); }

void Pc::PostDeviceFault(std::string fault) { news_.PostDeviceFault(std::move(fault)); }

std::string Pc::TakeDeviceFault() { return news_.TakeDeviceFault(); }

void Pc::PostPaddleBreakIn() { news_.PostPaddleBreakIn(); }

bool Pc::TakePaddleBreakIn() { return news_.TakePaddleBreakIn(); }

void Pc::SideWorkQueued() { news_.SideWorkQueued(); }

void Pc::SideWorkDone(int jobs, bool news) { news_.SideWorkDone(jobs, news); }

bool Pc::TakeSideNews() { return news_.TakeSideNews(); }

void Pc::WakeAtNextMinute() {
  constexpr int64_t kNsPerMinute = 60'000'000'000LL;
  news_.WakeAt((FloorDiv(ProgramNanoseconds(), kNsPerMinute) + 1) * kNsPerMinute);
}

void Pc::ClockMoved() {
  news_.ClockMoved();
  RecheckIdleStretch();
}

bool Pc::WaitKeyOrNews() {
  assert(!InterruptsDisabledHere() && "waiting for a key while holding the interrupt guard");
  return news_.WaitKeyOrNews();
}

bool Pc::Idle() const { return news_.Idle(); }

bool Pc::WaitUntilIdle(const std::atomic<bool>& done, int timeout_ms) {
  return news_.WaitUntilIdle(done, timeout_ms);
}

// --- Clock ----------------------------------------------------------------

int64_t Pc::ProgramNanoseconds() const {
  return backends_.clock->UtcNanoseconds() + clock_offset_ns_.load(std::memory_order_relaxed);
}

uint32_t Pc::BiosTicks() { return BiosTicksAt(ProgramNanoseconds()); }

uint32_t Pc::BiosTicksAt(int64_t ns) {
  const int64_t in_day = ns - FloorDiv(ns, kNsPerDay) * kNsPerDay;
  const uint64_t us = static_cast<uint64_t>(in_day / 1000);
  return static_cast<uint32_t>(us * 1193182ULL / (65536ULL * 1'000'000ULL));
}

DosTime Pc::GetTime() {
  const int64_t ns = ProgramNanoseconds();
  const int64_t in_day = ns - FloorDiv(ns, kNsPerDay) * kNsPerDay;
  const int64_t cs = in_day / 10'000'000;  // hundredths
  return DosTime{static_cast<uint8_t>(cs / 360000), static_cast<uint8_t>(cs / 6000 % 60),
                 static_cast<uint8_t>(cs / 100 % 60), static_cast<uint8_t>(cs % 100)};
}

DosDate Pc::GetDate() {
  const int64_t days = FloorDiv(ProgramNanoseconds(), kNsPerDay);
  int y, m, d;
  CivilFromDays(days, y, m, d);
  const int weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return DosDate{static_cast<uint16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d),
                 static_cast<uint8_t>(weekday)};
}

RtcDate Pc::ReadRtcDate() {
  const DosDate date = GetDate();
  return RtcDate{Bcd(date.year / 100), Bcd(date.year % 100), Bcd(date.month), Bcd(date.day)};
}

bool Pc::SetTime(int hour, int minute, int second, int hundredths) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || hundredths < 0 ||
      hundredths > 99)
    return false;
  {
    std::lock_guard lock(clock_set_mutex_);
    const int64_t now = ProgramNanoseconds();
    const int64_t midnight = FloorDiv(now, kNsPerDay) * kNsPerDay;
    const int64_t wanted =
        midnight + ((hour * 3600LL + minute * 60LL + second) * 100 + hundredths) * 10'000'000LL;
    clock_offset_ns_.fetch_add(wanted - now, std::memory_order_relaxed);
  }
  RecheckIdleStretch();  // the clock writes a sleeping timer counted on
  return true;
}

bool Pc::SetDate(int year, int month, int day) {
  // DOS's range down to 1951, where the operator's two-digit years begin;
  // the program's clock is an offset from the host's and holds any of them.
  if (year < 1951 || year > 2099 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  {
    std::lock_guard lock(clock_set_mutex_);
    const int64_t now = ProgramNanoseconds();
    const int64_t days = FloorDiv(now, kNsPerDay);
    const int64_t wanted = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    clock_offset_ns_.fetch_add((wanted - days) * kNsPerDay, std::memory_order_relaxed);
  }
  RecheckIdleStretch();  // the clock writes a sleeping timer counted on
  return true;
}

// --- BIOS data area -------------------------------------------------------

uint8_t Pc::BdaByte(uint16_t offset) const { return offset < bda_.size() ? bda_[offset] : 0; }

uint16_t Pc::BdaWord(uint16_t offset) const {
  return static_cast<uint16_t>(BdaByte(offset) | BdaByte(offset + 1) << 8);
}

void Pc::InstallHostPorts(const HostPorts& ports) {
  // Every port keeps its own number and address: COMn is the n-th slot of
  // the listing wherever it is named (panel, fault line, the COM words),
  // even with ports missing before it. The tables reach up to the last
  // port there is; a missing one before it keeps its slot and address and
  // simply has no device to take.
  int serial = 0;
  for (size_t i = 0; i < ports.com.size(); ++i) {
    com_present_[i + 1] = !ports.com[i].empty();
    if (com_present_[i + 1]) serial = static_cast<int>(i) + 1;
  }
  for (int i = 0; i < serial; ++i) {
    bda_[2 * i] = static_cast<uint8_t>(kComBase[i] & 0xFF);
    bda_[2 * i + 1] = static_cast<uint8_t>(kComBase[i] >> 8);
  }
  int parallel = 0;
  for (size_t i = 0; i < ports.lpt.size(); ++i) {
    lpt_present_[i + 1] = !ports.lpt[i].empty();
    if (lpt_present_[i + 1]) parallel = static_cast<int>(i) + 1;
  }
  for (int i = 0; i < parallel; ++i) {
    bda_[8 + 2 * i] = static_cast<uint8_t>(kLptBase[i] & 0xFF);
    bda_[8 + 2 * i + 1] = static_cast<uint8_t>(kLptBase[i] >> 8);
  }
  // Equipment word, high byte: serial count in bits 1-3, parallel in 6-7.
  bda_[0x11] = static_cast<uint8_t>((bda_[0x11] & 0x31) | (serial << 1) | (parallel << 6));
}

bool Pc::HostPortPresent(bool serial, int n) const {
  if (serial) return n >= 1 && n <= 4 && com_present_[static_cast<size_t>(n)];
  return n >= 1 && n <= 3 && lpt_present_[static_cast<size_t>(n)];
}

// --- Interrupt vectors ----------------------------------------------------

Vector Pc::GetVector(uint8_t n) const {
  std::lock_guard lock(vector_mutex_);
  return vectors_[n];
}

void Pc::SetVector(uint8_t n, Vector v) {
  std::lock_guard lock(vector_mutex_);
  vectors_[n] = v;
}

void Pc::SoftwareInterrupt(uint8_t n) {
  const Vector v = GetVector(n);
  if (!v.empty()) v.entry(v.context);
}

bool Pc::DeliverIrq0() {
  irq0_thread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  bool keyed = false;
  bool show = false;
  {
    InterruptSide cli(*this);
    const uint32_t keyings = keyings_.load(std::memory_order_relaxed);
    ++irq0_count_;
    delivering_ = true;
    SoftwareInterrupt(0x08);
    delivering_ = false;
    show = std::exchange(show_after_tick_, false);
    keyed = keyings_.load(std::memory_order_relaxed) != keyings;
  }
  // A device failed in this tick: the key wait hears of it now, outside the
  // interrupt lock, so a main flow that holds the keyboard's lock and wants
  // the interrupt lock is never waited for from inside a tick.
  if (line_fault_to_tell_.exchange(false)) news_.TellLineFault();
  if (show && backends_.display) backends_.display->ScreenChangedByTick();
  return keyed;
}

Vector Pc::BiosTimerHandler() { return {&BiosTimer, this}; }

// --- I/O ports ------------------------------------------------------------

int Pc::RegisterIndex(uint16_t port) const {
  for (size_t i = 0; i < kComBase.size(); ++i)
    if (port == kComBase[i] + 4) return static_cast<int>(i);
  for (size_t i = 0; i < kLptBase.size(); ++i)
    if (port == kLptBase[i] + 2) return static_cast<int>(4 + i);
  return -1;
}

void Pc::Out(uint16_t port, uint8_t value) {
  if (port == 0x20) {
    if (value == 0x20) ++eoi_count_;
    return;
  }
  if (port == 0x43) {
    std::lock_guard lock(port_mutex_);
    timer_low_written_ = false;
    return;
  }
  if (port == 0x40) {
    uint32_t divisor = 0;
    {
      std::lock_guard lock(port_mutex_);
      if (!timer_low_written_) {
        timer_low_byte_ = value;
        timer_low_written_ = true;
        return;
      }
      timer_low_written_ = false;
      divisor = static_cast<uint32_t>(timer_low_byte_ | value << 8);
      if (divisor == 0) divisor = 65536;
      timer_divisor_ = divisor;
    }
    if (backends_.timer) backends_.timer->SetDivisor(divisor);
    return;
  }
  const int index = RegisterIndex(port);
  if (index < 0) return;
  assert(KeyingWriteHeldOff() && "a keying register written without the interrupt lock");
  {
    std::lock_guard lock(port_mutex_);
    if (line_registers_[index] != value) keyings_.fetch_add(1, std::memory_order_relaxed);
    line_registers_[index] = value;
  }
  if (backends_.lines) {
    backends_.lines->WriteRegister(port, value);
    // The main flow's key wait hears of a device that just failed.
    if (backends_.lines->FaultPending() && !line_fault_told_.exchange(true)) line_fault_to_tell_.store(true);
  }
}

std::string Pc::SelectLineDevice(uint16_t port) {
  const int index = RegisterIndex(port);
  if (index < 0 || !backends_.lines) return "";
  uint8_t value = 0;
  {
    std::lock_guard lock(port_mutex_);
    value = line_registers_[index];
  }
  return backends_.lines->Select(port, value);
}

void Pc::ReleaseLineDevice() {
  if (backends_.lines) backends_.lines->Release();
}

std::string Pc::TakeLineFault() {
  if (!backends_.lines) return "";
  std::string fault = backends_.lines->TakeFault();
  line_fault_told_.store(false);
  return fault;
}

bool Pc::LineFaultPending() const { return backends_.lines && backends_.lines->FaultPending(); }

void Pc::TellLineFault() {
  line_fault_told_.store(true);
  news_.TellLineFault();
}

bool Pc::LineDeviceTakesText(uint16_t port) const {
  return backends_.lines && backends_.lines->TakesText(port);
}

uint8_t Pc::In(uint16_t port) {
  const int index = RegisterIndex(port);
  if (index < 0) return 0xFF;
  std::lock_guard lock(port_mutex_);
  return line_registers_[index];
}

// --- Speaker and memory ---------------------------------------------------

void Pc::ToneOn(uint32_t hz) {
  if (hz < 19) return;
  if (!tone_on_.exchange(true)) keyings_.fetch_add(1, std::memory_order_relaxed);
  if (backends_.speaker) backends_.speaker->ToneOn(hz);
}

void Pc::ToneOff() {
  if (tone_on_.exchange(false)) keyings_.fetch_add(1, std::memory_order_relaxed);
  if (backends_.speaker) backends_.speaker->ToneOff();
}

uint32_t Pc::LargestFreeBlock() { return backends_.host->LargestFreeBlock(); }

// --- The interrupt lock and idle IRQ0s ------------------------------------

void Pc::DisableInterrupts() { EnterInterrupts(true); }

void Pc::EnterInterrupts(bool catch_up) {
  interrupt_lock_.lock();
  if (interrupt_depth_++ != 0) return;
  interrupt_owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  // The IRQ0s a sleeping timer let pass come before what the main flow does
  // now, as delivered ones would have.
  if (catch_up && idle_.HasGrid()) idle_.AccountDueBy(TimerNow());
}

void Pc::EnableInterrupts() { LeaveInterrupts(true); }

void Pc::LeaveInterrupts(bool wake_timer) {
  const bool outermost = --interrupt_depth_ == 0;
  // Most holds give the interrupt side nothing new (a QSO typed takes a
  // dozen): the timer sleeps on unless its stretch no longer stands.
  const bool wake = outermost && wake_timer && !idle_.Stands(idle_.HasGrid() ? TimerNow() : 0);
  if (outermost) interrupt_owner_.store(std::thread::id(), std::memory_order_relaxed);
  interrupt_lock_.unlock();
  if (wake && backends_.timer) backends_.timer->Wake();
}

bool Pc::InterruptsDisabledHere() const {
  // Only the holder stores its own id; any other thread reads something else.
  return interrupt_owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

bool Pc::KeyingWriteHeldOff() const {
  // A tick sets and clears its bits by reading the register and writing it
  // back: a write that came between would be undone, or would bring back a
  // key-down the tick had just cleared. The thread that delivers the IRQ0s
  // writes between its ticks, never inside one; before the first IRQ0 no
  // tick runs at all.
  if (InterruptsDisabledHere()) return true;
  const std::thread::id irq0_thread = irq0_thread_.load(std::memory_order_relaxed);
  return irq0_thread == std::thread::id() || irq0_thread == std::this_thread::get_id();
}

void Pc::RecheckIdleStretch() { InterruptsOff cli(*this); }

void Pc::SetIdleIrq0s(IdleIrq0s* source) {
  InterruptsOff cli(*this);  // letting go wakes a timer that planned with the old source
  idle_.SetSource(source);
}

uint32_t Pc::SkippableIrq0s() {
  InterruptSide cli(*this);
  return idle_.Plan();
}

uint32_t Pc::SkippableIrq0s(const TickGrid& grid, uint32_t divisor) {
  InterruptSide cli(*this);
  return idle_.Plan(grid, divisor, TimerNow());
}

uint32_t Pc::SkipIrq0s(uint32_t n) {
  InterruptSide cli(*this);
  return idle_.Close(n, idle_.HasGrid() ? TimerNow() : 0);
}

int64_t Pc::TimerNow() const { return backends_.timer ? backends_.timer->NowNs() : 0; }

uint32_t Pc::BiosTicksAtIrq0(uint32_t n) {
  const int64_t period_ns = static_cast<int64_t>(timer_divisor_.load()) * kNsPerSecond / TickGrid::kPitHz;
  return BiosTicksAt(ProgramNanoseconds() + idle_.LeadNs() + int64_t{n} * period_ns);
}

}  // namespace varno
