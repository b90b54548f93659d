// SPDX-License-Identifier: GPL-3.0-or-later
#include "contest/quit.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "contest/entry_loop.h"
#include "contest/practice_flow.h"
#include "keyer/keying.h"
#include "logbook/backup.h"
#include "logbook/qso_record.h"
#include "platform/keys.h"
#include "screen/screen_map.h"
#include "setup/station_parameters.h"
#include "system.h"

namespace varno {

namespace {

constexpr std::chrono::milliseconds kSideWritesBound{1000};

// What the end of a run could not write: one line per file, such as
// "writing TEST.LOG: No space left on device".
struct SaveFailures {
  std::vector<std::string> lines;
  int code = 0;             // run-time error number of the first failure
  bool log_failed = false;  // the new copy of the log could not be written
  bool Safe() const { return lines.empty(); }
};

// Writes the parameter file and the whole log, each tried whatever became
// of the other.
SaveFailures SaveFiles(System& s) {
  SaveFailures failures;
  // The folders whose renames are made durable together, at the end.
  std::vector<std::string> folders;
  try {
    // The backup gets the very lines the file got.
    const std::string parameters = ParameterFileText(s);
    s.files.WriteFileDeferred(s.log.parameter_file_name, parameters, folders);
    BackupParameterFile(s, parameters);
  } catch (const ProgramHalt& halt) {
    // The parameter file's writer ends the run on a file error; at the end
    // of a contest the log still has to be tried, and the operator asked.
    failures.code = halt.code;
    failures.lines.push_back(halt.where);
  }
  if (const int err = WriteWholeLogAtQuit(s, folders); err != 0) {
    // A full disk may refuse a whole new copy of the log and still take
    // the records it lacks in their places.
    WriteRecordsNotOnDisk(s);
    failures.log_failed = true;
    if (failures.code == 0) failures.code = RuntimeCodeOf(err, true);
    failures.lines.push_back("writing " + s.log.log_file_name + ": " + std::strerror(err));
  }
  if (const int err = s.files.SyncFolders(folders); err != 0) {
    if (failures.code == 0) failures.code = RuntimeCodeOf(err, true);
    failures.lines.push_back("syncing the folder of " + s.log.log_file_name + ": " + std::strerror(err));
  }
  // Each line is on disk since its QSO was logged: this copy only tidies
  // a file that lacks some, and a failure leaves it as it was.
  WriteQsoFrequencies(s);
  return failures;
}

// Puts back what start-up set up, clears the screen and ends the run: with
// exit code 0 when the files are safe, else with a report naming what was
// not written.
[[noreturn]] void EndRun(System& s, const SaveFailures& failures) {
  // A practice ends with its report, however it ends.
  ShowPracticeReport(s, true);
  // The keyer's lines drop and its vectors go back before the timer returns
  // to the BIOS rate of about 18.2 ticks a second.
  s.keyer_owner.Uninstall();
  s.console.TextColor(7);
  s.console.NormalAttribute();
  screen_map::UseRect(s.console, screen_map::kFullScreen);
  s.console.ClearWindow();
  // The backup and the frequency file get the time a sound disk needs;
  // one that hangs does not keep the run from ending.
  const bool written = s.side_writer.WaitDone(kSideWritesBound);
  const std::string backup_note = BackupEndNote(s, written);
  if (failures.Safe()) {
    if (backup_note.empty()) Halt(0);
    throw ProgramHalt{0, backup_note, {}};
  }
  std::string where;
  for (const std::string& line : failures.lines) where += (where.empty() ? "" : "; ") + line;
  if (!s.log.not_on_disk.empty())
    where += "; " + NotOnDiskText(s.log) + " not in " + s.log.log_file_name;
  else if (failures.log_failed)
    // Each QSO went into its place at its commit; only the fresh copy
    // failed, and the old file stands as it was.
    where += "; " + s.log.log_file_name + " on disk is whole, with every QSO";
  if (!backup_note.empty()) where += "; " + backup_note;
  RunError(failures.code, where);
}

enum class AfterFailure { kTryAgain, kBackToLog, kQuitAnyway };

// The quit could not write its files: the operator tries again, goes back
// to the log (to free the disk, say), or insists on ending.
AfterFailure AskAfterFailure(System& s, const SaveFailures& failures) {
  namespace place = screen_map::not_saved_popup;
  const screen_map::Rect& popup = screen_map::kNotSavedPopup;
  s.popups.OpenPopup(popup.left, popup.top, popup.right, popup.bottom, " NOT SAVED ", 0x0C, 0x0E);
  s.console.ClearWindow();
  int row = place::kFirstFailureRow;
  for (const std::string& line : failures.lines) {
    s.console.GoTo(place::kColumn, row++);
    s.console.Write(line.substr(0, place::kWidth));
  }
  s.console.GoTo(place::kColumn, place::kNotOnDiskRow);
  if (!s.log.not_on_disk.empty()) s.console.Write(NotOnDiskText(s.log) + " not on disk yet. ");
  s.console.Write("Nothing is lost while varno runs.");
  s.console.GoTo(place::kColumn, place::kChoicesRow);
  s.console.Write("Enter: try again   Esc: back to the log   Alt-X: quit anyway");
  for (;;) {
    const KeyCode key = s.popups.GetKey();
    AfterFailure answer;
    if (key == kEnter)
      answer = AfterFailure::kTryAgain;
    else if (key == kEsc)
      answer = AfterFailure::kBackToLog;
    else if (key == Extended(scan::kAltX))
      answer = AfterFailure::kQuitAnyway;
    else
      continue;
    s.popups.ClosePopup();
    return answer;
  }
}

}  // namespace

void ConfirmQuit(System& s) {
  const screen_map::Rect& popup = screen_map::kQuitPopup;
  s.popups.OpenPopup(popup.left, popup.top, popup.right, popup.bottom, " QUIT ", 0x0C, 0x0E);
  s.console.ClearWindow();
  s.console.GoTo(screen_map::kQuitQuestion.column, screen_map::kQuitQuestion.row);
  s.console.Write("  Are you sure ?  (Y/N) ");
  s.console.GoTo(screen_map::kQuitAnswer.column, screen_map::kQuitAnswer.row);
  // GetKey takes an extended key whole, so no half of it is left behind
  // for the editor.
  const KeyCode key = s.popups.GetKey();
  s.popups.ClosePopup();
  if (key == 'y' || key == 'Y' || key == 13) {
    StopSending(s);
    // The files are written while the log is still on screen and running,
    // so the operator can go back to it when the disk refuses them.
    for (;;) {
      const SaveFailures failures = SaveFiles(s);
      if (failures.Safe()) EndRun(s, failures);
      const AfterFailure answer = AskAfterFailure(s, failures);
      if (answer == AfterFailure::kQuitAnyway) EndRun(s, failures);
      if (answer == AfterFailure::kBackToLog) break;
    }
  }
  // Back to an empty call field.
  const int call = screen_map::entry_column::kCall;
  screen_map::UseLogWindow(s.console);
  s.console.GoTo(call, s.entry.log_row);
  s.console.Write(std::string(screen_map::entry_width::kCall, ' '));
  s.console.GoTo(call, s.entry.log_row);
}

void Shutdown(System& s) {
  // The transmitter goes quiet before anything is written.
  StopSending(s);
  EndRun(s, SaveFiles(s));
}

}  // namespace varno
