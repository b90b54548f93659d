// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One keying device behind a COM or LPT port: a serial port's DTR line, a
// parallel port's Select-In, a WinKeyer, the radio's own keyer. Which one a
// port gets is chosen by its VARNO_COMn / VARNO_LPTn value through the
// table of keying_devices.h.
//
// Line devices are keyed by the register's bits, a write per edge from the
// tick. Text devices time their own elements: they take what the keyer's
// character tap carries on a thread of their own, and the tick never
// touches their descriptor.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/char_tap.h"
#include "platform/linux/line_ioctl.h"

namespace varno {

class Pc;

// PTT for amplifiers and radios without QSK (VARNO_PTT=LEAD,TAIL): the line
// comes up lead_ms before the first key-down and goes down tail_ms after
// the last key-up. Off when not enabled.
struct PttTimes {
  bool enabled = false;
  uint16_t lead_ms = 0;
  uint16_t tail_ms = 0;
};

// What a text device tells the program from its own threads: the Pc in the
// program (main.cpp), a recorder in the tests. Any thread; never called
// with the interrupt lock held.
class KeyingDeviceNews {
 public:
  virtual ~KeyingDeviceNews() = default;
  // Still keying what it was given (Pc::SetTextDeviceBusy): the CQ loop's
  // pause starts when it has done.
  virtual void Busy(bool busy) = 0;
  // The operator took the device's paddle while it sent
  // (Pc::PostPaddleBreakIn): the main flow acts as on Esc.
  virtual void PaddleBreakIn() = 0;
  // A line for the check area (Pc::PostDeviceFault): a setting the device
  // cannot take.
  virtual void Note(std::string text) = 0;
  // The device gave up with errno `error` (pulled out): the fault line
  // says so, as for a line that failed. Once per device.
  virtual void Failed(int error) = 0;
};

// What a device may need beside its path.
struct KeyingDeviceContext {
  LineIoctl io = LineIoctl::Kernel();
  CharTap* tap = nullptr;            // text devices drain it
  Pc* pc = nullptr;                  // for a device that needs more of the Pc than the news
  KeyingDeviceNews* news = nullptr;  // text devices tell their busy state, break-in and faults
  PttTimes ptt{};
  std::string rigctld;  // host[:port] of VARNO_RIGCTLD, for the radio's keyer
  std::string port;     // "COM1", for the notes a device posts
};

// For a crash signal handler: what drops the key of the device open now,
// with async-signal-safe calls only (an ioctl, a write). `control` may
// change with every Write (a parallel port's lines); the rest stays from
// Open to Close.
struct EmergencyKeyUp {
  void (*drop)(int fd, uint8_t control, LineIoctl io) = nullptr;
  int fd = -1;
  uint8_t control = 0;  // a parallel port's control lines as last written
};

class KeyingDevice {
 public:
  virtual ~KeyingDevice() = default;

  // Main flow: opens and identifies the device at path with the lines at
  // the register's bits. "" or the reason it cannot be had, said after the
  // port's name ("COM1: " + reason). A text device starts its threads
  // here, once it has answered.
  virtual std::string Open(const std::string& path, uint8_t reg) = 0;

  // Line devices, any thread (usually the tick, holding the interrupt
  // lock): moves the lines whose bits changed. Never blocks, never
  // allocates. 0 or an errno value. Text devices ignore the register.
  virtual int Write(uint8_t reg) {
    (void)reg;
    return 0;
  }

  // True when the device times its own elements from the tap.
  virtual bool TakesText() const { return false; }

  // After a failure: puts the key up if that can still be done.
  virtual int DropKeying() = 0;

  // Main flow, the interrupt lock held: the program goes on after a job
  // control stop whose emergency drop put the lines down behind the
  // device's back. The lines go back to what the device last wrote, but
  // the key stays up until the engine's next key-down; a text device
  // keys on from what it had not yet given. 0 or an errno value.
  virtual int Resume() { return 0; }

  // Main flow, at the end or before another device: key up, PTT down, the
  // device let go. A text device's threads end here: no news after it.
  virtual void Close() = 0;

  // Main flow: a failure the device's own thread latched (a text device
  // pulled out), or 0; also told at once through KeyingDeviceNews::Failed.
  virtual int TakeError() { return 0; }

  // What the crash handler needs, valid from Open to Close.
  virtual EmergencyKeyUp Emergency() const = 0;

  // What the operator can do about errno `error` on this kind of device,
  // after the reason (" - add yourself to the dialout group"), or "".
  virtual std::string Remedy(int error) const = 0;
};

}  // namespace varno
