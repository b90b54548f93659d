// SPDX-License-Identifier: GPL-3.0-or-later
// The log file as start-up meets it, whatever its bytes: it loads or the
// run ends with a report and the file untouched; what loads is drawn,
// browsed and dupe-checked, and written back it is the file again, up to
// its last whole record.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_rig.h"
#include "logbook/log_window.h"
#include "logbook/qso_record.h"
#include "scoring/dupe_check.h"
#include "scoring/score.h"
#include "screen/console.h"

using namespace varno;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Room for fewer QSOs than a fuzz input can hold, so a log too long for
  // its slots comes too.
  constexpr uint16_t kCapacity = 60;
  const std::string file(reinterpret_cast<const char*>(data), size);
  fuzzing::FuzzRig rig(kCapacity);
  System& s = rig.s;
  rig.disk.Put("TEST.LOG", file);
  try {
    LoadLog(s);
  } catch (const ProgramHalt& halt) {
    if (halt.code != runtime_error::kDiskReadError) fuzzing::Fault("a load ended with another code");
    if (rig.disk.Get("TEST.LOG") != file) fuzzing::Fault("a refused log was changed");
    return 0;
  }
  const size_t records = size / kQsoRecordSize;
  if (records > kCapacity) fuzzing::Fault("more QSOs loaded than there are slots");
  if (s.log.next_qso != records + 1) fuzzing::Fault("next QSO is not the one after the last record");

  ShowLogTail(s);
  DrawScorePanel(s);
  while (s.log.current_qso > 1) PageUp(s);
  while (s.log.current_qso < s.log.next_qso) PageDown(s);
  if (records > 0) {
    const QsoRecord& last = s.log[records];
    CheckDupe(s, last.call.view(), last.part, last.band, s.entry.log_row);
    ShowMatchingCalls(s, last.call.view().substr(0, 2));
  }

  if (WriteWholeLog(s) != 0) fuzzing::Fault("the log could not be written back");
  if (rig.disk.Get("TEST.LOG") != file.substr(0, records * kQsoRecordSize))
    fuzzing::Fault("the log written back differs from the file loaded");
  return 0;
}
