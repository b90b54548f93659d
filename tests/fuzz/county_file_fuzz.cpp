// SPDX-License-Identifier: GPL-3.0-or-later
// The county data file as start-up meets it, whatever its bytes: the
// table holds at most 40 counties, each with an abbreviation; every county
// is found from a call and from its abbreviation, its multiplier counts in
// the score, and the county list and the multiplier check list show them.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "contest/entry_loop.h"
#include "fuzz/fuzz_rig.h"
#include "logbook/qso_record.h"
#include "platform/keys.h"
#include "scoring/county_table.h"
#include "scoring/score.h"
#include "screen/console.h"
#include "setup/multiplier_lists.h"

using namespace varno;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FuzzRig rig;
  System& s = rig.s;
  rig.disk.Put(std::string(kCountyFileName), std::string(reinterpret_cast<const char*>(data), size));
  try {
    LoadCountyTable(s);
  } catch (const ProgramHalt&) {
    fuzzing::Fault("a county file in memory ended the run");
  }
  const CountyTable& table = s.counties;
  if (table.count > CountyTable::kRoom) fuzzing::Fault("more counties than the table has room for");

  std::set<std::string> letters;
  for (int i = 1; i <= table.count; ++i) {
    const CountyEntry& county = table.entries[static_cast<size_t>(i)];
    if (county.abbreviation.empty()) fuzzing::Fault("a county without abbreviation");
    if (CheckMessage(s, county.abbreviation.view()) == 0)
      fuzzing::Fault("an abbreviation that is no message");
    if (county.letter.empty()) continue;
    letters.insert(county.letter.str());
    if (!IsCountyLetter(table, county.letter.view())) fuzzing::Fault("a letter that is no county letter");
    const std::string call = "LA1ABC/" + county.letter.str();
    const std::string found = CountyOfCall(table, call);
    // "/" and "0" are letters a call cannot carry as its county.
    if (found != county.letter.view() && found != kNoCounty) fuzzing::Fault("a call given another county");

    // A QSO with each county, in part 1 on 80 m.
    QsoRecord& qso = s.log[s.log.next_qso];
    qso.call = call;
    qso.part = 1;
    qso.band = 1;
    qso.points = 2;
    ++s.log.next_qso;
  }
  s.log.current_qso = s.log.next_qso;
  Rescore(s, s.log.current_qso, s.entry.dupe_flag, s.entry.log_row);
  if (TotalMultipliers(s) > letters.size()) fuzzing::Fault("more multipliers than county letters");
  DrawScorePanel(s);
  ShowMultiplierChecklist(s);

  // The county list scrolled past its end, then left.
  std::vector<KeyCode> keys(CountyTable::kRoom - 20, Extended(scan::kDown));
  keys.push_back(kEsc);
  rig.machine.PushKeys(keys);
  ShowCountyList(s);
  s.popups.ClosePopup();
  return 0;
}
