// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keying outputs as the main flow works them: the binding of the serial
// set (DTR of a modem control register) or the parallel set (Select-In of a
// control register) to a port, the stop and the drops of a port's lines
// under the guard, and a device that fails while keying. The register bits
// themselves are written in keyer/tick/keying_lines.

#include <cstdint>
#include <string>
#include <string_view>

namespace varno {

struct KeyerDesk;

// Ends all sending at once: key up, tone off, one blank left to send, the
// CQ loop held (StopSendingLocked in keyer/tick/ for a caller holding the
// guard).
void StopSending(KeyerDesk& s);

// Bind the serial or parallel set to the keying register `port` (a COM
// base + 4, an LPT base + 2): KeyingPort and the set change together. The
// device behind the register is taken here, in the main flow; a device that
// cannot be taken is reported in the check area.
void BindSerialKeying(KeyerDesk& s, uint16_t port);
void BindParallelKeying(KeyerDesk& s, uint16_t port);

// Drop the lines of the port at KeyingPort: before another port is
// selected, and at quit. With no set bound they leave the register alone.
void DropDtrOut2(KeyerDesk& s);
void DropDtrRts(KeyerDesk& s);

// Main flow, between keys: a device that failed while keying (or could not
// be taken) stops the sending and is named in the check area, where it
// stays (RedrawLineFault) until a device is taken again; meanwhile the
// port's name in the status panel is marked. Returns true when a new fault
// was shown.
bool ShowLineFault(KeyerDesk& s);
// Puts the held fault back over whatever the check area showed since.
void RedrawLineFault(KeyerDesk& s);

// Main flow, between keys: the operator took the paddle of a keying device
// that times its own elements while it was sending. The sending stops as
// on Esc (the CQ loop held), and the status panel says "PADDLE" after the
// port's name. True when it was taken.
bool TakePaddleBreakIn(KeyerDesk& s);
// Main flow, between keys: "PADDLE" stays until the next message is queued.
void ShowPaddleUntilSent(KeyerDesk& s);

// Main flow, between keys: a device that could not be had (the sidetone)
// named in the check area, once. True when a line was shown.
bool ShowDeviceFault(KeyerDesk& s);

// White on red in the check area's rows first_row .. first_row + rows - 1:
// a text that fits takes the last row alone, a longer one is broken at
// blanks over the rows, the last row taking the rest.
void WriteFaultRows(KeyerDesk& s, int first_row, int rows, std::string_view text);

// The port name after "PORT CW   :   " as the keying device is: white on
// red while it works (or none is bound), blinking yellow while it is not
// open, so the operator sees at a glance that nothing is keyed.
inline constexpr uint8_t kPortOpen = 0x4F;
inline constexpr uint8_t kPortNotOpen = 0xCE;
inline constexpr int kPortNameLength = 4;  // "COM1" .. "LPT3"
void MarkKeyingPort(KeyerDesk& s, bool open);

}  // namespace varno
