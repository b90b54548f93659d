// SPDX-License-Identifier: GPL-3.0-or-later
#include "contest/practice_flow.h"

#include <cstdio>

#include "base/version.h"
#include "keyer/keyer_state.h"
#include "practice/practice_run.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

namespace {

// Ties a practice run to the main flow of a log. A start is refused with exit code 2 when the log
// and the .SIM file beside it don't fit the mode. Once the log is loaded, the number of its next
// QSO is kept in practice_first_qso, and the reports take the QSOs from there on, so the start
// must follow the load. Between QSOs the practice is given the current part and band, and the
// final report comes when its time is up.
std::string SimName(const System& s) { return s.log.log_name + ".SIM"; }

std::string Date(System& s) {
  const DosDate d = s.pc.GetDate();
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", d.year, d.month, d.day);
  return text;
}

// Minutes of the UTC day from a QSO's HHMM.
int MinuteOf(std::string_view hhmm) {
  // Gives -1 for anything but four digits; "2359" gives 23 * 60 + 59 = 1439.
  if (hhmm.size() != 4) return -1;
  for (char c : hhmm)
    if (c < '0' || c > '9') return -1;
  return ((hhmm[0] - '0') * 10 + (hhmm[1] - '0')) * 60 + (hhmm[2] - '0') * 10 + (hhmm[3] - '0');
}

std::vector<LoggedQso> QsosOfRun(System& s) {
  std::vector<LoggedQso> qsos;
  const int start = s.practice->StartMinute();
  // next_qso is the slot still being filled, so the loop stops before it.
  for (uint32_t n = s.practice_first_qso; n < s.log.next_qso; ++n) {
    const QsoRecord& r = s.log[n];
    // Wiped QSOs stay out of the report and of its QSO count.
    if (r.nr.view() == kWipedNr) continue;
    LoggedQso q;
    q.nr = static_cast<int>(n);
    q.call = r.call.str();
    q.county = r.msg_rcvd.str();
    q.part = r.part;
    q.band = r.band;
    q.points = r.points;
    q.mult = r.mult.str();
    const int minute = MinuteOf(r.time.view());
    // Minutes since the start, wrapped at midnight: a run begun at 23:50 (1430) with a QSO at 0005
    // gives (5 - 1430 + 1440) % 1440 = 15. A time that can't be read stays -1.
    q.minute = minute < 0 ? -1 : (minute - start + 1440) % 1440;
    qsos.push_back(q);
  }
  return qsos;
}

}  // namespace

void KeepPracticeAndContestApart(System& s) {
  const std::string& log = s.log.log_file_name;
  if (!s.practice) {
    // A contest's QSOs in a practice log would be scored against stations
    // that never were, and the next practice would carry them on.
    if (s.files.FileExists(SimName(s)))
      throw ProgramHalt{2,
                        SimName(s) + " is beside " + log + ": a practice log, for varno --practice " +
                            s.log.log_name + "; a contest keeps to a log of its own",
                        ""};
    return;
  }
  if (!s.files.FileExists(log) || s.files.FileExists(SimName(s))) return;
  // A log too short for one record holds no QSO, so practice may take it.
  if (s.files.ReadFile(log).size() < kQsoRecordSize) return;
  throw ProgramHalt{2, log + " holds QSOs and has no " + SimName(s) + ": practice keeps to a log of its own",
                    ""};
}

void BeginPractice(System& s) {
  if (!s.practice) return;
  PracticeStart start;
  start.sim_name = s.files.ResolveFileName(SimName(s));
  if (s.files.FileExists(start.sim_name)) start.existing_sim = s.files.ReadFile(start.sim_name);
  start.counties = s.counties;
  start.history = s.history ? s.history->Ready() : nullptr;
  start.own_call = s.station.own_call.str();
  start.own_county_letter = s.station.own_county_letter.str();
  start.version = std::string(ProgramVersion());
  {
    // The inner block ends the guard as soon as the pitch is copied.
    KeyerGuard guard(s.pc, s.keyer);
    start.pitch_hz = s.keyer.sidetone_hz;
  }
  const DosTime t = s.pc.GetTime();
  char when[16];
  std::snprintf(when, sizeof when, " %02u:%02u:%02u", t.hour, t.minute, t.second);
  start.started = Date(s) + when;
  start.start_minute = t.hour * 60 + t.minute;
  start.start_tick = s.pc.Irq0Count();
  // In a log continued at QSO 41, QSOs 1 to 40 belong to earlier runs and are not reported.
  s.practice_first_qso = s.log.next_qso;
  std::string fault;
  // A failed start is posted as a fault and the program goes on.
  if (!s.practice->Begin(start, fault)) s.pc.PostDeviceFault(fault);
  s.practice->SetPartAndBand(s.log.new_part, s.log.new_band);
}

void PracticeBetweenQsos(System& s) {
  if (!s.practice) return;
  s.practice->SetPartAndBand(s.log.new_part, s.log.new_band);
  // The time is looked at only here, so a QSO under way when it runs out can still be completed
  // and counted.
  if (s.practice->TimeUp() && !s.practice->Finished()) ShowPracticeReport(s, true);
}

void ShowPracticeReport(System& s, bool final) {
  if (!s.practice || !s.practice->Begun()) return;
  // The quit asks for the final report too; a practice already finished gets no second one.
  if (final && s.practice->Finished()) return;
  std::string text;
  const std::vector<LoggedQso> qsos = QsosOfRun(s);
  const PracticeReport r = s.practice->Report(qsos, Date(s), final, text);
  const std::string lines[] = {
      "PRACTICE REPORT, in full in " + SimName(s),
      "QSOs " + std::to_string(qsos.size()) + ": OK " + std::to_string(r.Count(Verdict::kOk)) +
          "  BUSTED-CALL " + std::to_string(r.Count(Verdict::kBustedCall)) + "  BUSTED-COUNTY " +
          std::to_string(r.Count(Verdict::kBustedCounty)) + "  NIL " +
          std::to_string(r.Count(Verdict::kNil)) + "  DUPE " + std::to_string(r.Count(Verdict::kDupe)),
      "Score: raw " + std::to_string(r.RawScore()) + ", verified " + std::to_string(r.VerifiedScore()),
      [&r] {
        std::string rate = "Rate per 10 minutes:";
        for (int n : r.rate) rate += " " + std::to_string(n);
        return rate;
      }(),
      "Missed most: " + r.missed,
      [&r] {
        std::string calls = "Never logged (" + std::to_string(r.unlogged.size()) + "):";
        for (const std::string& call : r.unlogged) calls += " " + call;
        return calls;
      }(),
  };
  Console& console = s.console;
  screen_map::UseCheckArea(console);
  console.TextBackground(1);
  console.ClearWindow();
  console.TextColor(15);
  int row = 1;
  for (const std::string& line : lines) {
    console.GoTo(1, row++);
    // Long lines, such as many unlogged calls, are cut to the area.
    console.Write(
        line.substr(0, static_cast<size_t>(screen_map::kCheckArea.right - screen_map::kCheckArea.left)));
  }
  // Later writes expect the log window and its background, as start-up set them.
  console.TextBackground(2);
  screen_map::UseLogWindow(console);
}

}  // namespace varno
