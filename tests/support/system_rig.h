// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A System on the scripted PC, ready for the parts of the logger to be
// tried one by one, set up by PrepareSystem (support/system_setup.h).

#include <functional>
#include <memory>
#include <string>

#include "support/harness.h"
#include "support/system_setup.h"
#include "system.h"

namespace varno::testing {

// Appends a logged QSO in the next slot as a commit would leave it (no
// scoring is done; points and mult are as given).
void AddLoggedQso(System& s, std::string_view call, uint8_t part = 1, uint8_t band = 1, uint8_t points = 2,
                  std::string_view mult = "", std::string_view msg_rcvd = "OSL");

// Takes the slots of the logged QSOs, as they now are, as committed (for
// tests that set up a log by writing into the slots).
void TakeAsCommitted(System& s);

// A System used from the test thread itself, for operations that read no
// keys.
struct SystemRig {
  SystemRig();
  Harness harness;  // owns the folder and the scripted machine
  std::unique_ptr<System> system;
  System& s() { return *system; }
};

// Runs body on a prepared System in the harness's program thread, then
// lets the program wait for one key (so the test can read the screen) and
// end. setup runs before body, on the same System.
void RunOnSystem(Harness& harness, std::function<void(System&)> body,
                 std::function<void(System&)> setup = {});

}  // namespace varno::testing
