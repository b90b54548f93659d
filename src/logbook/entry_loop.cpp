// PLACEHOLDER: replaced by its owner; aborts until then.
#include "logbook/entry_loop.h"

#include <cstdlib>

#include "system.h"

// Points the console at the log window or the check area, so later cursor positions count from
// that window's corner.
#define NOT_YET() std::abort()

namespace varno {

void UseLogWindow(System& s) {
  s.console.SetWindow(kLogLeft, kLogTop, kLogRight, kLogBottom);
  s.console.TextBackground(2);
}

// Sets no colour, unlike UseLogWindow, so the caller picks the background itself.
void UseCheckArea(System& s) { s.console.SetWindow(kCheckLeft, kCheckTop, kCheckRight, kCheckBottom); }
uint8_t CheckMessage(const System&, std::string_view) { NOT_YET(); }
void ReportCallError(System&) { NOT_YET(); }
void CommitQso(System&) { NOT_YET(); }
void RunEntryLoop(System&) { NOT_YET(); }

}  // namespace varno
