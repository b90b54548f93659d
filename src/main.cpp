// SPDX-License-Identifier: GPL-3.0-or-later
// The varno executable: the logger on the real machine. The Linux program
// (platform/linux/program.h) is the one place that chooses the backends;
// here the contest, the call history and the practice are given to it.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "contest/startup.h"
#include "logbook/history_file.h"
#include "platform/linux/command_line.h"
#include "platform/linux/program.h"
#include "platform/linux/sidetone.h"
#include "platform/posix_file_system.h"
#include "practice/practice_run.h"

namespace {

using namespace varno;

// --history: the history file built from the logs, on standard output.
int PrintHistory(const std::vector<std::string>& logs) {
  std::string failure;
  const std::string text = BuildHistoryFromLogs(logs, failure);
  if (!failure.empty()) {
    std::fprintf(stderr, "varno: %s\n", failure.c_str());
    return 2;
  }
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// The contest (or the practice) on the Linux machine, from the start to
// the last line on standard error.
int RunContest(const CommandLine& command_line) {
  LinuxProgram::Opened opened = LinuxProgram::Open(command_line.practice);
  if (!opened.program) {
    std::fprintf(stderr, "varno: %s\n", opened.failure.c_str());
    return opened.code;
  }
  LinuxProgram& program = *opened.program;
  Pc& pc = program.pc();

  RunSettings settings;
  if (const char* contest = std::getenv("VARNO_CONTEST")) settings.contest = contest;
  // The second copy of the log: a folder of its own, such as a USB stick.
  std::unique_ptr<PosixFileSystem> backup_files;
  std::error_code not_same;
  if (const char* backup = std::getenv("VARNO_BACKUP"); backup && *backup) {
    // Its own folder would be a copy over the log itself, and the rename
    // of a whole copy would take the log from under its lock.
    if (std::filesystem::equivalent(backup, ".", not_same)) {
      pc.PostDeviceFault("VARNO_BACKUP is the log's own folder: no backup");
    } else {
      backup_files = std::make_unique<PosixFileSystem>(backup);
      settings.backup_folder = backup;
      settings.backup_files = backup_files.get();
    }
  }
  // The call history loads beside the start; until it is there, none.
  std::unique_ptr<HistoryLoader> history;
  if (const char* path = std::getenv("VARNO_HISTORY"); path && *path) {
    history = std::make_unique<HistoryLoader>(path, pc);
    settings.history = history->Shelf();
  }
  settings.frequencies = program.FollowsRadio();
  if (const char* periods = std::getenv("VARNO_PERIODS")) settings.periods = periods;
  if (const char* rate = std::getenv("VARNO_RATE")) settings.rate = rate;
  if (const std::optional<PttTimes>& ptt = program.ptt()) {
    settings.ptt = ptt->enabled;
    settings.ptt_lead_ms = ptt->lead_ms;
    settings.ptt_tail_ms = ptt->tail_ms;
  }

  // The practice's record goes through a file system of its own: its
  // listening thread never shares the main flow's.
  std::unique_ptr<PosixFileSystem> practice_files;
  std::unique_ptr<PracticeRun> practice_run;
  std::unique_ptr<PracticeListener> listener;
  if (command_line.practice) {
    practice_files = std::make_unique<PosixFileSystem>(".");
    const uint64_t seed = command_line.seed_given
                              ? command_line.seed
                              : static_cast<uint64_t>(program.clock().UtcNanoseconds() / 1000) % 1000000000;
    practice_run = std::make_unique<PracticeRun>(*practice_files, seed);
    // The band through the sound card or the wav: file, under the own tone.
    SpeakerBackend* speaker = program.speaker();
    practice_run->HearBandThrough([speaker](ReceiverAudio* band) { return AttachReceiver(speaker, band); });
    settings.practice = practice_run.get();
    listener = std::make_unique<PracticeListener>(*practice_run, pc);
  }

  std::string report;
  int code = 0;
  try {
    code = RunProgramWith(pc, command_line.args, settings, report);
  } catch (const std::exception& e) {
    report = e.what();
    code = 255;
  }
  program.RunEnded();
  // The history's memory goes with the process: freeing half a million
  // calls one by one would only make the quit wait.
  if (history) [[maybe_unused]]
    static const auto* kept = new std::shared_ptr<const HistoryShelf>(history->Shelf());
  listener.reset();  // it posts to the Pc
  history.reset();   // its thread may still report to the Pc
  std::string practice_note;
  if (practice_run && practice_run->Begun())
    practice_note = "practice seed " + std::to_string(practice_run->seed()) +
                    ", the record and the report in " + practice_run->SimName();
  program.Close(report, practice_note);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varno;
  // --help and --version: the text on standard output, and no terminal,
  // port or file touched; a refused command line touches none either.
  const CommandLine command_line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (command_line.action) {
    case CommandLine::kUsage:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case CommandLine::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case CommandLine::kRefuse:
      std::fprintf(stderr, "varno: %s\n%s", command_line.error.c_str(), UsageHint().c_str());
      return 2;
    case CommandLine::kHistory:
      return PrintHistory(command_line.args);
    case CommandLine::kStart:
      return RunContest(command_line);
  }
  return 2;
}
