#include "logbook/quit.h"

#include "logbook/entry_loop.h"
#include "logbook/qso_record.h"
#include "setup/station_parameters.h"
#include "system.h"

namespace varno {

void ConfirmQuit(System& s) {
  s.popups.OpenPopup(18, 22, 45, 24, " QUIT ", 0x0C, 0x0E);
  s.console.ClearWindow();
  s.console.GoTo(2, 1);
  s.console.Write("  Are you sure ?  (Y/N) ");
  s.console.GoTo(21, 1);
  // GetKey takes an extended key whole, so no half of it is left behind
  // for the editor.
  const KeyCode key = s.popups.GetKey();
  s.popups.ClosePopup();
  if (key == 'y' || key == 'Y' || key == 13) Shutdown(s);
  UseLogWindow(s);
  s.console.GoTo(14, s.entry.log_row);
  s.console.Write(std::string(14, ' '));
  s.console.GoTo(14, s.entry.log_row);
}

void Shutdown(System& s) {
  // The keyer stops sending and drops its lines, and its vectors are put
  // back, before the timer returns to the BIOS rate (about 18.2 ticks a
  // second) and before anything is written.
  s.keyer_owner.Uninstall();
  s.console.TextColor(7);
  s.console.NormalAttribute();
  s.console.SetWindow(1, 1, 80, 25);
  s.console.ClearWindow();
  WriteParameterFile(s);
  WriteWholeLog(s);
  Halt(0);
}

}  // namespace varno
