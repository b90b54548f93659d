// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radio's own keyer through Hamlib's rig daemon (VARNO_COMn=rigctld):
// a text keying device on a TCP connection of its own to the daemon named
// by VARNO_RIGCTLD, so the frequency polls never stand in front of a stop.
//
// The keyer runs its grid dry and its character tap carries what it
// reaches; the device's thread turns that into commands:
// - each word goes as "b WORD " once the dry run has reached its end (the
//   blank after it, or the end of the message): only then is the word
//   known whole, and a word per command suits every radio's buffer;
// - "L KEYSPD n" (WPM = round(1200 / dot in ms)) before the first word of
//   every message and before the first word begun after each speed change
//   (speed keys, "+" and "-"): a radio takes a speed at once, not at its
//   place in the text, so a change goes in at a word's edge, an
//   approximation of the grid's;
// - "\stop_morse" at once on every stop, and nothing of the text queued
//   before it is sent after it;
// - "m" at each message start: a radio that is not in CW or CWR is sent
//   nothing of that message, and the check area says so once.
// The radio tells no end of sending: the device is busy (Pc's
// SetTextDeviceBusy) while the dry run is in a message and until the last
// word's time, reckoned from the dry run, has passed on the radio.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/linux/keying_device.h"

namespace varno {

struct RigKeyerTiming {
  int connect_ms = 1000;     // for the name, and again for the connection
  int answer_ms = 1000;      // for the daemon's answer at Open
  int stall_ms = 5000;       // for any answer while keying: longer is a daemon gone
  int idle_check_ms = 1000;  // how often an idle device looks for a hang-up
};

std::unique_ptr<KeyingDevice> MakeRigKeyer(const KeyingDeviceContext& context);
std::unique_ptr<KeyingDevice> MakeRigKeyer(const KeyingDeviceContext& context, RigKeyerTiming timing);

// The radio's speed for a dot of dot_us microseconds: round(1200 / dot in
// ms), at least 1.
int RigKeyerWpm(uint32_t dot_us);

// What the check area says.
std::string RigNotInCwText(std::string_view mode);
std::string RigStopRefusedText();
std::string RigMorseRefusedText(int code);

}  // namespace varno
