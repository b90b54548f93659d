// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keying outputs: the serial set (DTR of a modem control register) and
// the parallel set (Select-In of a control register), the sidetone, the
// binding of a set to a port, the drops of a port's lines, and a device
// that fails while keying.

#include <cstdint>
#include <string>
#include <string_view>

namespace varno {

class Pc;
struct System;
struct KeyerState;

// One engine tick of a dot or a dash on the bound set (interrupt side).
// With no set bound the element is timed and the sidetone sounds, and the
// line is left alone.
void KeyDot(KeyerState& k, Pc& pc);
void KeyDash(KeyerState& k, Pc& pc);

// Ends all sending at once: key up, tone off, one blank left to send, the
// CQ loop held. StopSendingLocked is for a caller holding the guard.
void StopSendingLocked(KeyerState& k, Pc& pc);
void StopSending(System& s);

// Bind the serial or parallel set to the keying register `port` (a COM
// base + 4, an LPT base + 2): KeyingPort and the set change together. The
// device behind the register is taken here, in the main flow; a device that
// cannot be taken is reported in the check area.
void BindSerialKeying(System& s, uint16_t port);
void BindParallelKeying(System& s, uint16_t port);

// Drop the lines of the port at KeyingPort: before another port is
// selected, and at quit. With no set bound they leave the register alone.
void DropDtrOut2Locked(KeyerState& k, Pc& pc);
void DropDtrRtsLocked(KeyerState& k, Pc& pc);
void DropDtrOut2(System& s);
void DropDtrRts(System& s);

// Main flow, between keys: a device that failed while keying (or could not
// be taken) stops the sending and is named in the check area, where it
// stays (RedrawLineFault) until a device is taken again; meanwhile the
// port's name in the status panel is marked. Returns true when a new fault
// was shown.
bool ShowLineFault(System& s);
// Puts the held fault back over whatever the check area showed since.
void RedrawLineFault(System& s);

// Main flow, between keys: a device that could not be had (the sidetone)
// named in the check area, once. True when a line was shown.
bool ShowDeviceFault(System& s);

// White on red in the check area's rows first_row .. first_row + rows - 1:
// a text that fits takes the last row alone, a longer one is broken at
// blanks over the rows, the last row taking the rest.
void WriteFaultRows(System& s, int first_row, int rows, std::string_view text);

// The port name after "PORT CW   :   " as the keying device is: white on
// red while it works (or none is bound), blinking yellow while it is not
// open, so the operator sees at a glance that nothing is keyed.
inline constexpr uint8_t kPortOpen = 0x4F;
inline constexpr uint8_t kPortNotOpen = 0xCE;
inline constexpr int kPortNameLength = 4;  // "COM1" .. "LPT3"
void MarkKeyingPort(System& s, bool open);

}  // namespace varno
