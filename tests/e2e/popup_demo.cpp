// SPDX-License-Identifier: GPL-3.0-or-later
// A small program for the end-to-end test of the terminal: glyphs of the
// PC character set, two nested popups with a field typed into the inner
// one, then the codes of the keys that arrive, until Enter.

#include <cstdio>
#include <string>

#include "platform/keys.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/linux_terminal.h"
#include "platform/pc.h"
#include "platform/posix_file_system.h"
#include "screen/console.h"
#include "screen/popup.h"

int main() {
  using namespace varno;
  OpenResult<LinuxTerminal> opened = LinuxTerminal::OpenControllingTerminal();
  std::string error = opened.error;
  if (opened.opened) error = opened.opened->Open();
  if (!error.empty()) {
    std::fprintf(stderr, "popup demo: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<LinuxTerminal> terminal = std::move(opened.opened);
  LinuxClock clock;
  LinuxHost host;
  PosixFileSystem files(".");
  Pc::Backends backends;
  backends.display = terminal.get();
  backends.clock = &clock;
  backends.host = &host;
  backends.files = &files;
  Pc pc(backends);
  host.Attach(&pc);
  terminal->Start(pc);
  {
    Console console(pc, {});
    Popups popups(console);
    console.TextColor(14);
    console.Write("GLYPHS \x9D\x9B\xE1\xDB\xFE\x18\x19\xC9\xCD\xBB");
    popups.OpenPopup(5, 3, 50, 10, " OUTER ", 0x0A, 0x0B);
    console.ClearWindow();
    popups.OpenPopup(15, 6, 70, 12, " INNER ", 0x0E, 0x0F);
    console.TextBackground(1);
    console.ClearWindow();
    console.GoTo(2, 1);
    console.Write("CALL:");
    const std::string field = popups.ReadField(8, 1, 14, "");
    popups.ClosePopup();
    popups.ClosePopup();
    console.GoTo(1, 20);
    console.Write("FIELD:" + field);
    console.GoTo(1, 21);
    console.Write("KEYS:");
    for (KeyCode key = popups.GetKey(); key != kEnter; key = popups.GetKey()) {
      char text[8];
      std::snprintf(text, sizeof text, " %04X", key);
      console.Write(text);
    }
    console.GoTo(1, 22);
    console.Write("DONE");
    popups.GetKey();  // the test reads the pane, then lets the program end
  }
  terminal->Stop();
  terminal->Close();
  return 0;
}
