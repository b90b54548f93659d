// SPDX-License-Identifier: GPL-3.0-or-later
#include "contest/startup.h"

#include "contest/command_words.h"
#include "contest/entry_loop.h"
#include "contest/practice_flow.h"
#include "contest/quit.h"
#include "keyer/keyer_state.h"
#include "keyer/speed.h"
#include "logbook/backup.h"
#include "logbook/editors.h"
#include "logbook/log_window.h"
#include "logbook/qso_record.h"
#include "logbook/time_dialogs.h"
#include "scoring/county_table.h"
#include "scoring/dupe_check.h"
#include "scoring/score.h"
#include "screen/screen_map.h"
#include "setup/main_screen.h"
#include "setup/station_parameters.h"
#include "setup/station_setup.h"
#include "system.h"

namespace varno {

namespace {

// Characters a DOS file name cannot hold.
constexpr std::string_view kRefusedInName = "()*+,./:;<=>?[\\]";

std::string AskLogName(System& s) {
  s.console.WriteLine();
  s.console.Write("Enter file name (max. 8 char) : ");
  for (;;) {
    const std::string line = s.console.ReadLine();
    std::string name;
    for (char c : line.substr(0, 8))
      if (c != ' ') name.push_back(c);
    if (name.find_first_of(kRefusedInName) != std::string::npos) name.clear();
    if (!name.empty()) return name;
  }
}

std::string LogNameFromWord(const std::string& word) {
  std::string name = word.substr(0, 8);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

void DrawLogFrame(System& s) {
  const screen_map::Rect& frame = screen_map::kLogFrame;
  s.popups.DrawDoubleBox(frame.left, frame.top, frame.right, frame.bottom, 7);
  s.console.GoTo(screen_map::kLogHeaderColumn, frame.top);
  const std::string_view header =
      "#\xCD\xCDUTC\xCD\xCD\xCD\xCD"
      "CALL\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCDRS\xCD\xCDMs\xCD\xCDRR\xCD\xCD"
      "Mr\xCD\xCD"
      "BA\xCD\xCDP\xCDMUL\xCDPER";
  for (char c : header) {
    s.console.TextColor(static_cast<uint8_t>(c) == 0xCD ? 7 : 11);
    s.console.WriteChar(static_cast<uint8_t>(c));
  }
}

// Before any file of the log is touched: its files must be regular files
// (a named pipe would hang the run, a device be replaced at the quit), the
// folder must take writes, or the first QSO would be lost, and no other
// varno may keep the same log, or the last one to quit would overwrite the
// other's QSOs. Once the log is ours, what a killed run left of a file it
// was replacing goes.
void ClaimLog(System& s) {
  const QsoLog& log = s.log;
  for (const std::string& name :
       {log.log_file_name, log.parameter_file_name, DosFiles::LockFileName(log.log_name)})
    s.files.CheckRegularOrAbsent(name);
  s.files.CheckFolderWritable(log.log_file_name);
  s.files.ClaimLog(log.log_name, log.log_file_name);
  s.files.RemoveLeftovers(log.log_file_name);
  s.files.RemoveLeftovers(log.parameter_file_name);
}

void StartUp(System& s) {
  Console& console = s.console;
  QsoLog& log = s.log;
  // The defaults of every piece of shared state are those of its struct;
  // the keyer's engine finds its vector here.
  SetKeyerDefaults(s);
  log.log_capacity = ComputeLogCapacity(s.pc.LargestFreeBlock());

  screen_map::UseRect(console, screen_map::kFullScreen);
  console.ClearWindow();
  LoadCountyTable(s);
  ReadPortTables(s);
  AllocateQsoSlots(s);
  log.current_qso = 1;
  log.next_qso = 1;
  s.entry.log_row = 1;

  if (console.ParamCount() == 0) {
    log.log_name = AskLogName(s);
    log.new_band = 1;
  } else {
    log.log_name = LogNameFromWord(console.ParamStr(1));
  }
  log.parameter_file_name = log.log_name + ".PAR";
  log.log_file_name = log.log_name + ".LOG";
  KeepPracticeAndContestApart(s);
  ClaimLog(s);

  if (!s.files.FileExists(log.parameter_file_name)) StationSetup(s);

  screen_map::UseRect(console, screen_map::kFullScreen);
  console.ClearWindow();
  DrawLogFrame(s);
  console.TextBackground(2);
  screen_map::UseLogWindow(s.console);
  console.ClearWindow();
  console.TextColor(15);

  if (s.files.FileExists(log.parameter_file_name)) {
    ReadParameterFile(s);
    // The first message goes out at the speed the panel shows.
    SetTiming(s, CwSpeed(s));
    if (s.files.FileExists(log.log_file_name)) {
      LoadLog(s);
      ShowLogTail(s);
    }
    LoadQsoFrequencies(s);
    // The first QSO sends the own county; a logged QSO 1 keeps what it
    // sent.
    if (log.next_qso == 1) log[1].msg_sent = s.station.own_county_abbrev.view();
  }
  // From here on a hang-up keeps the log as a quit would.
  s.pc.SetHangupHook([&s] { Shutdown(s); });

  DrawScorePanel(s);
  s.keying_port_name = IdentifyKeyingPort(s);
  DrawMainScreen(s, s.keying_port_name);
  SetSidetoneOn(s, true);
  RunCommandWord(s, "HELP");
  CheckDupe(s, "", 1, 1, s.entry.log_row);
  ShowLoadNotice(s);  // the check above cleared the area it was in
  BeginPractice(s);
  CheckBackupAtStart(s);
  screen_map::UseLogWindow(s.console);
  // The keyer's handlers go on vectors 8, 1Ch and its own, and the timer
  // is sped up to about 200 ticks a second.
  PublishCurrentQso(s);
  s.keyer_owner.Install();
  ConfirmTime(s);
  log[log.current_qso].time = TimeText(s.pc);
}

}  // namespace

int RunProgram(Pc& pc, const std::vector<std::string>& args, std::string& report) {
  return RunProgramWith(pc, args, RunSettings{}, report);
}

int RunProgramWith(Pc& pc, const std::vector<std::string>& args, const RunSettings& settings,
                   std::string& report) {
  System s(pc, args);
  s.output.cabrillo_contest = settings.contest;
  s.backup.files = settings.backup_files;
  s.backup.folder = settings.backup_folder;
  s.history = settings.history;
  s.practice = settings.practice;
  s.frequencies.kept = settings.frequencies;
  SetUpContestClock(s, settings.periods, settings.rate);
  SetPtt(s, settings.ptt, settings.ptt_lead_ms, settings.ptt_tail_ms);
  struct HookGuard {  // the hook must not outlive the System it names
    Pc& pc;
    ~HookGuard() { pc.SetHangupHook({}); }
  } guard{pc};
  struct LogRelease {  // every way out lets the log go for the next run
    DosFiles& files;
    ~LogRelease() { files.ReleaseLog(); }
  } release{s.files};
  // Until the log is open a hang-up has nothing to keep.
  pc.SetHangupHook([] { Halt(1); });
  try {
    StartUp(s);
    RunEntryLoop(s);
  } catch (const ProgramHalt& halt) {
    report = halt.report;
    return halt.code;
  }
}

}  // namespace varno
