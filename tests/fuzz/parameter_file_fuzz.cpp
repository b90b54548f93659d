// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter file as start-up meets it, whatever its bytes: it is read
// or the run ends with the report of a number that is not one; what is
// read sets the keyer's timing and port, shows on the main screen, and its
// messages are keyed. Written and read again, it gives the same file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_rig.h"
#include "keyer/cw_messages.h"
#include "keyer/keyer_state.h"
#include "keyer/keying.h"
#include "keyer/speed.h"
#include "platform/keys.h"
#include "scoring/score.h"
#include "screen/console.h"
#include "setup/main_screen.h"
#include "setup/station_parameters.h"

using namespace varno;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Enough ticks for a few characters of each message at the usual speeds.
  constexpr int kTicksPerMessage = 300;
  fuzzing::FuzzRig rig;
  System& s = rig.s;
  rig.disk.Put("TEST.PAR", std::string(reinterpret_cast<const char*>(data), size));
  try {
    ReadParameterFile(s);
  } catch (const ProgramHalt& halt) {
    // A number line is either no number or out of its setting's range.
    if (halt.code != runtime_error::kInvalidNumericFormat && halt.code != runtime_error::kRangeCheckError)
      fuzzing::Fault("a read ended with another code");
    return 0;
  }
  SetTiming(s, s.keyer.cw_speed);
  s.keying_port_name = IdentifyKeyingPort(s);
  DrawScorePanel(s);
  DrawMainScreen(s, s.keying_port_name);

  PublishCurrentQso(s);
  s.keyer_owner.Install();
  for (uint8_t f = 0; f < 10; ++f) {
    SendMessageKey(s, static_cast<uint8_t>(scan::kF1 + f));
    rig.machine.Tick(kTicksPerMessage);
    StopSending(s);
  }
  s.keyer_owner.Uninstall();

  WriteParameterFile(s);
  const std::string written = rig.disk.Get("TEST.PAR");
  ReadParameterFile(s);
  WriteParameterFile(s);
  if (rig.disk.Get("TEST.PAR") != written) fuzzing::Fault("the file read back is not the file written");
  return 0;
}
