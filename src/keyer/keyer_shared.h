// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyer's state shared with the interrupt side, in one object, and the
// guard the main flow holds while it touches it. The operations on it are
// in keyer/keyer_state.h.
//
// Guarding: the interrupt side (keyer/tick/) always runs holding the
// interrupt lock, and the main flow reaches a shared field only under the
// guard (KeyerGuard). Clang's thread-safety analysis checks both: the
// shared fields are GUARDED_BY the keyer's interrupts, the tick functions
// REQUIRE them, and the guard and each handler's entry take them.

#include <array>
#include <cstdint>
#include <string>

#include "base/counted_string.h"
#include "base/thread_safety.h"
#include "platform/pc.h"

namespace varno {

// CqEndMark: behind every F1 text that belongs to the CQ loop.
inline constexpr char kCqEndMark = static_cast<char>(0xFF);

// Which KeyDot, KeyDash and StopSending are in force.
enum class KeyingSet : uint8_t { kNone, kSerial, kParallel };

// A QSO as the macros read it. The editors publish it whenever they change
// the QSO or its fields, so a mark reached in a tick never reads a
// half-written call.
struct PublishedQso {
  CountedString<4> nr{};
  CountedString<14> call{};
  CountedString<3> rst_sent{};
  CountedString<3> msg_sent{};
  CountedString<3> msg_rcvd{};
};

// A queued text belongs to the QSO that was on the entry line when its key
// was pressed: its marks send that QSO's call and county, however far the
// operator has moved on. One for every character the send buffer holds
// but the last, and one for the entry line: a binding that queued text
// still reads is never handed to another QSO while the buffer has room.
inline constexpr size_t kBoundQsos = 255;

struct BoundQso {
  uint16_t slot = 0;  // the QSO's number in the log; 0: free
  PublishedQso fields{};
};

struct KeyerState {
  // The interrupt lock as it guards these fields: KeyerGuard takes it with
  // the Pc's, and a handler has it from IRQ0 delivery on.
  Interrupts interrupts;

  // --- Written in ticks and by the main flow: both under the lock.
  CountedString<255> send_buffer GUARDED_BY(interrupts){};  // still to be sent; the front is being sent
  // For each character of send_buffer, the bound_qsos entry whose fields
  // its marks read.
  std::array<uint8_t, 255> send_owner GUARDED_BY(interrupts){};
  // For each character of send_buffer, the key that queued it, for those
  // who listen on the character tap.
  std::array<TapSource, 255> send_source GUARDED_BY(interrupts){};
  uint8_t element_step GUARDED_BY(interrupts) = 0;        // step within the first character
  uint16_t element_ticks GUARDED_BY(interrupts) = 0;      // ticks within the element or gap
  uint16_t dot_ticks GUARDED_BY(interrupts) = 9;          // the four lengths, in engine ticks, as the
  uint16_t dash_ticks GUARDED_BY(interrupts) = 28;        // last SetTiming left them ("+" and "-"
  uint16_t element_gap_ticks GUARDED_BY(interrupts) = 6;  // set them in a tick)
  uint16_t char_gap_ticks GUARDED_BY(interrupts) = 28;
  uint8_t timing_speed GUARDED_BY(interrupts) = 32;    // the speed SetTiming made them for
  uint16_t tick_divider GUARDED_BY(interrupts) = 0;    // IRQ0s since the last one chained to the BIOS
  uint8_t clock_divider GUARDED_BY(interrupts) = 0;    // user ticks since the clock was written
  int32_t cq_loop_counter GUARDED_BY(interrupts) = 0;  // user ticks towards the next F1 of the loop
  uint32_t active_ticks GUARDED_BY(interrupts) = 0;    // user ticks of active operating time
  // A device that times its own elements is keying the end of a CQ of the
  // loop: the loop's delay starts once it has done.
  bool cq_waits_for_device GUARDED_BY(interrupts) = false;

  // --- The character tap (Pc::Tap), as the engine last told it.
  bool tap_char_open GUARDED_BY(interrupts) = false;  // a kCharStart without its kCharEnd
  uint8_t tap_char GUARDED_BY(interrupts) = 0;        // that character
  TapSource tap_char_source GUARDED_BY(interrupts) = TapSource::kNone;
  bool tap_message_start GUARDED_BY(interrupts) = true;  // the buffer ran empty, or a stop
  // The lengths and speed of the last kSpeed.
  uint16_t tap_dot_ticks GUARDED_BY(interrupts) = 0;
  uint16_t tap_dash_ticks GUARDED_BY(interrupts) = 0;
  uint16_t tap_gap_ticks GUARDED_BY(interrupts) = 0;
  uint8_t tap_speed GUARDED_BY(interrupts) = 0;

  // --- PTT on RTS of the keying serial port: up ptt_lead_ticks engine
  // ticks before the first key-down, down ptt_tail_ticks after the last
  // key-up.
  bool key_down GUARDED_BY(interrupts) = false;    // the key as the engine put it last
  bool ptt_raised GUARDED_BY(interrupts) = false;  // RTS up for PTT
  uint16_t ptt_lead_left GUARDED_BY(interrupts) = 0;
  uint16_t ptt_tail_left GUARDED_BY(interrupts) = 0;

  // --- Read in ticks, written by the main flow alone: both under the lock.
  uint8_t engine_vector GUARDED_BY(interrupts) = 0;     // where KeyerEngine is installed
  Vector saved_timer GUARDED_BY(interrupts){};          // vector 8 before KeyerTick: the BIOS handler
  Vector saved_user_tick GUARDED_BY(interrupts){};      // vector 1Ch before UserTick
  Vector saved_engine GUARDED_BY(interrupts){};         // EngineVector before KeyerEngine
  bool cq_loop_on GUARDED_BY(interrupts) = false;       // "CQCQ"
  bool cq_loop_held GUARDED_BY(interrupts) = false;     // after a stop or another message key
  int32_t cq_loop_interval GUARDED_BY(interrupts) = 0;  // loop delay in user ticks
  KeyingSet keying_set GUARDED_BY(interrupts) = KeyingSet::kNone;
  uint16_t keying_port GUARDED_BY(interrupts) = 0x2EC;  // the register that holds the keying line
  bool sidetone_on GUARDED_BY(interrupts) = false;
  uint16_t sidetone_hz GUARDED_BY(interrupts) = 500;
  std::array<CountedString<35>, 11> cw_messages GUARDED_BY(interrupts){};  // F1 .. F10 at 1 .. 10
  uint8_t cw_speed GUARDED_BY(interrupts) = 32;                            // WPM
  uint8_t cw_accel GUARDED_BY(interrupts) = 0;                             // WPM added inside "+" ... "-"
  uint16_t dash_factor GUARDED_BY(interrupts) = 900;                       // 300 x the dash in dots
  uint8_t space_ratio GUARDED_BY(interrupts) = 10;                         // tenths: the gap in dots
  bool abbrev_on GUARDED_BY(interrupts) = true;                            // "%2" sends 5NN for 599
  bool active_time_running GUARDED_BY(interrupts) = true;                  // off while the screen saver runs
  std::array<BoundQso, kBoundQsos> bound_qsos GUARDED_BY(interrupts){};    // what "%1", "%2", "%3" send
  uint8_t queue_for GUARDED_BY(interrupts) = 0;  // the bound_qsos entry of the QSO on the entry line
  TapSource queue_source GUARDED_BY(interrupts) = TapSource::kNone;  // the key of what is appended
  // The bound device times its own elements: the engine keys no line.
  bool dry_run GUARDED_BY(interrupts) = false;
  bool ptt_on GUARDED_BY(interrupts) = false;  // VARNO_PTT: RTS is the PTT line
  uint16_t ptt_lead_ticks GUARDED_BY(interrupts) = 0;
  uint16_t ptt_tail_ticks GUARDED_BY(interrupts) = 0;

  // --- Main flow only: no tick touches these. guard_depth changes only
  // while the guard is held.
  uint8_t serial_port_count = 0;
  std::array<uint16_t, 5> serial_ports{};  // 1 .. 4
  uint8_t parallel_port_count = 0;
  std::array<uint16_t, 5> parallel_ports{};  // 1 .. 4
  CountedString<3> nr_text{};                // the current QSO's number, 007
  bool line_selected = false;                // a line device has been taken
  std::string line_fault;                    // not yet shown in the check area
  int guard_depth = 0;                       // KeyerGuards held by the main flow
  std::string line_fault_held;               // on screen until the port works again
  bool paddle_shown = false;                 // "PADDLE" in the panel until the next message
};

// The main flow's hold on the interrupt side, counted so that a wait for a
// key inside it is caught in debug builds.
class SCOPED_CAPABILITY KeyerGuard {
 public:
  KeyerGuard(Pc& pc, KeyerState& k) ACQUIRE(k.interrupts);
  // For the keyer's desk or the System (s.pc, s.keyer); a template, so
  // this header needs neither.
  template <typename SystemT>
  explicit KeyerGuard(SystemT& s) ACQUIRE(s.keyer.interrupts) : KeyerGuard(s.pc, s.keyer) {}
  ~KeyerGuard() RELEASE();
  KeyerGuard(const KeyerGuard&) = delete;
  KeyerGuard& operator=(const KeyerGuard&) = delete;

 private:
  InterruptsOff off_;
  KeyerState& k_;
};

// Debug builds stop here when the main flow is about to wait for a key or
// sleep while it holds a KeyerGuard: a tick would wait as long.
void AssertNoGuardHeld(const KeyerState& k);

}  // namespace varno
