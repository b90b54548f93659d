// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the keyer's operations reach of the station, and nothing more: the
// PC, the keyer's own state, the screen for its boxes, panel and fault
// rows, and the log for the QSO its macros and serial number name. The
// System hands its desk to every operation that asks for one, so the keyer
// never sees the entry line, the score or the files.

namespace varno {

class Console;
class Pc;
class Popups;
struct KeyerState;
struct QsoLog;

struct KeyerDesk {
  Pc& pc;
  Console& console;
  Popups& popups;
  QsoLog& log;
  KeyerState& keyer;
};

}  // namespace varno
