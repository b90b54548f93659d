// SPDX-License-Identifier: GPL-3.0-or-later
// The varno executable: the logger on the real machine. This is the one
// place that chooses the Linux backends.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contest/startup.h"
#include "logbook/history_file.h"
#include "platform/char_tap.h"
#include "platform/linux/command_line.h"
#include "platform/linux/keying_devices.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/linux_lines.h"
#include "platform/linux/linux_ports.h"
#include "platform/linux/linux_terminal.h"
#include "platform/linux/linux_timer.h"
#include "platform/linux/printable.h"
#include "platform/linux/rigctld_client.h"
#include "platform/linux/settings_file.h"
#include "platform/linux/sidetone.h"
#include "platform/linux/signals.h"
#include "platform/linux/terminal_kind.h"
#include "platform/null_lines.h"
#include "platform/pc.h"
#include "platform/posix_file_system.h"
#include "practice/practice_run.h"

namespace {

// What a keying device's own threads tell, to the Pc once it is made.
class PcKeyingNews final : public varno::KeyingDeviceNews {
 public:
  void Attach(varno::Pc* pc) { pc_.store(pc); }
  void Busy(bool busy) override {
    if (varno::Pc* pc = pc_.load()) pc->SetTextDeviceBusy(busy);
  }
  void PaddleBreakIn() override {
    if (varno::Pc* pc = pc_.load()) pc->PostPaddleBreakIn();
  }
  void Note(std::string text) override {
    if (varno::Pc* pc = pc_.load()) pc->PostDeviceFault(std::move(text));
  }
  void Failed(int) override {
    if (varno::Pc* pc = pc_.load()) pc->TellLineFault();
  }

 private:
  std::atomic<varno::Pc*> pc_{nullptr};
};

// The keying lines as the Pc drives them, until a shutdown signal cuts
// them: from then on the key is up and no write keys it again, whatever
// the main flow is doing until the orderly end reaches it.
class CuttableLines final : public varno::LineBackend {
 public:
  CuttableLines(varno::LineBackend& lines, varno::CharTap& tap) : lines_(lines), tap_(tap) {}
  std::string Select(uint16_t port, uint8_t value) override {
    return cut_.load() ? std::string() : lines_.Select(port, value);
  }
  void Release() override { lines_.Release(); }
  void WriteRegister(uint16_t port, uint8_t value) override {
    if (!cut_.load()) lines_.WriteRegister(port, value);
  }
  std::string TakeFault() override { return lines_.TakeFault(); }
  bool FaultPending() const override { return lines_.FaultPending(); }
  bool TakesText(uint16_t port) const override { return lines_.TakesText(port); }
  // Holding the interrupt lock, so that no write is under way.
  // A device that times its own elements hears a last stop and nothing
  // after it.
  void Cut() {
    cut_.store(true);
    tap_.Close();
    varno::LinuxLines::EmergencyDrop();
  }

 private:
  varno::LineBackend& lines_;
  varno::CharTap& tap_;
  std::atomic<bool> cut_{false};
};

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
    case CommandLine::kHistory: {
      std::string failure;
      const std::string text = BuildHistoryFromLogs(command_line.args, failure);
      if (!failure.empty()) {
        std::fprintf(stderr, "varno: %s\n", failure.c_str());
        return 2;
      }
      std::fputs(text.c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    case CommandLine::kStart:
      break;
  }
  const std::vector<std::string>& args = command_line.args;
  // A terminal that cannot hold the screen is refused before anything is
  // touched.
  if (const std::optional<std::string> refused = RefusedTerminal(std::getenv("TERM"))) {
    std::fprintf(stderr, "varno: %s\n", refused->c_str());
    return 2;
  }
  // The settings files, before anything reads a VARNO_* setting: each name
  // the environment does not hold is taken from the log's folder, then
  // from the user's. Their bad lines are said before the screen opens and
  // in the check area.
  const std::string settings_note =
      ApplySettingsFiles("varno.conf", UserSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
  if (!settings_note.empty()) std::fprintf(stderr, "varno: %s\n", PrintableUtf8(settings_note).c_str());
  // Before any thread starts, so no stack of one is brought in whole.
  LockProcessMemory();

  std::string error;
  std::unique_ptr<LinuxTerminal> terminal = LinuxTerminal::OpenControllingTerminal(&error);
  // Outside a UTF-8 locale the screen is drawn in the locale's own bytes.
  if (terminal) terminal->UseGlyphs(GlyphsForCodeset(LocaleCodeset()));
  if (!terminal || !terminal->Open(&error)) {
    std::fprintf(stderr, "varno: %s\n", error.c_str());
    return 1;
  }

  LinuxClock clock;
  LinuxHost host;
  LinuxTimer timer;
  PosixFileSystem files(".");
  // The keying devices: one is opened only when a keying set is bound to
  // its register. A WinKeyer or the radio's keyer takes the keyer's text
  // from the tap and tells the Pc through the news.
  const HostPorts host_ports = ListHostPorts();
  CharTap tap;
  PcKeyingNews keying_news;
  std::string ptt_note;
  const std::optional<PttTimes> ptt = ParsePtt(std::getenv("VARNO_PTT"), &ptt_note);
  KeyingDeviceContext keying;
  keying.tap = &tap;
  keying.news = &keying_news;
  if (ptt) keying.ptt = *ptt;
  if (const char* rigctld = std::getenv("VARNO_RIGCTLD")) keying.rigctld = rigctld;
  LinuxLines lines(host_ports, keying);
  CuttableLines cuttable(lines, tap);
  // The sidetone: without a sound device there is none, and the keyer goes on.
  const char* sidetone_variable = std::getenv("VARNO_SIDETONE");
  std::string sidetone_note;
  std::unique_ptr<SpeakerBackend> speaker = OpenSidetone(
      ParseSidetone(sidetone_variable ? std::optional<std::string>(sidetone_variable) : std::nullopt),
      &sidetone_note);
  // A practice keys nothing: no device is ever opened, and the stations
  // hear what the keyer sends through its character tap.
  const bool practice = command_line.practice;
  NullLines no_lines;
  Pc::Backends backends;
  backends.display = terminal.get();
  backends.clock = &clock;
  backends.timer = &timer;
  backends.lines = practice ? static_cast<LineBackend*>(&no_lines) : &cuttable;
  backends.speaker = speaker.get();
  backends.host = &host;
  backends.files = &files;
  backends.tap = &tap;
  Pc pc(backends);
  host.Attach(&pc);
  keying_news.Attach(&pc);
  lines.AttachPc(&pc);
  pc.InstallHostPorts(host_ports);
  // Said in the check area too, where the operator looks during the contest.
  if (!sidetone_note.empty())
    pc.PostDeviceFault(sidetone_note);
  else if (!ptt_note.empty())
    pc.PostDeviceFault(ptt_note);
  // The check area holds one such line: the sidetone's and PTT's come
  // first, the settings' was said on standard error already.
  if (!settings_note.empty() && sidetone_note.empty() && ptt_note.empty()) pc.PostDeviceFault(settings_note);
  auto* wav = dynamic_cast<WavSidetone*>(speaker.get());
  if (wav) wav->OnTrouble([&pc](const std::string& trouble) { pc.PostDeviceFault(trouble); });

  bool held = false;  // by the job-control actions: the interrupt lock while stopped
  SignalHandling signals(pc);
  // A crash: the key up first, then the speaker quiet, then the terminal.
  SignalHandling::AddEmergencyAction(&LinuxLines::EmergencyDrop);
  SignalHandling::AddEmergencyAction(&PcSpeakerSidetone::EmergencySilence);
  SignalHandling::AddEmergencyAction(&LinuxTerminal::EmergencyRestore);
  // Stopped from outside (kill -TSTP, then fg): the key up and the shell's
  // terminal while the job stops, the whole screen again when it goes on.
  // The interrupt lock is held from the drop to the going on, so no tick
  // keys the line again before the stop. Both run on the signal watcher.
  LinuxTerminal& shown = *terminal;
  signals.SetJobControl(
      // Held across the two calls: the analysis cannot follow it.
      [&pc, &shown, &held]() NO_THREAD_SAFETY_ANALYSIS {
        pc.DisableInterrupts();
        held = true;
        LinuxLines::EmergencyDrop();
        PcSpeakerSidetone::EmergencySilence();
        shown.Suspend();
      },
      [&pc, &shown, &held, &lines]() NO_THREAD_SAFETY_ANALYSIS {
        shown.Resume();
        // The drop took PTT down behind the device's back: back up before
        // the engine keys again.
        if (held) lines.Resume();
        if (held) pc.EnableInterrupts();
        held = false;
      });
  // A shutdown signal: the key up at once, the speaker quiet, before the
  // orderly end writes the files.
  signals.SetShutdownAction([&pc, &cuttable]() NO_THREAD_SAFETY_ANALYSIS {
    pc.DisableInterrupts();
    cuttable.Cut();
    PcSpeakerSidetone::EmergencySilence();
    pc.EnableInterrupts();
  });
  terminal->Start(pc);
  timer.Start(pc);
  // The band follows the radio when Hamlib's rig daemon is named. Made
  // after the Pc, so it stops before the Pc goes.
  // Never while practising: the band is the operator's to set.
  const std::unique_ptr<RigctldClient> radio =
      practice ? nullptr : StartRigctldClient(std::getenv("VARNO_RIGCTLD"), pc);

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
  settings.frequencies = radio != nullptr;
  if (const char* periods = std::getenv("VARNO_PERIODS")) settings.periods = periods;
  if (const char* rate = std::getenv("VARNO_RATE")) settings.rate = rate;
  if (ptt) {
    settings.ptt = ptt->enabled;
    settings.ptt_lead_ms = ptt->lead_ms;
    settings.ptt_tail_ms = ptt->tail_ms;
  }

  // The practice's record goes through a file system of its own: its
  // listening thread never shares the main flow's.
  std::unique_ptr<PosixFileSystem> practice_files;
  std::unique_ptr<PracticeRun> practice_run;
  std::unique_ptr<PracticeListener> listener;
  if (practice) {
    practice_files = std::make_unique<PosixFileSystem>(".");
    const uint64_t seed = command_line.seed_given
                              ? command_line.seed
                              : static_cast<uint64_t>(clock.UtcNanoseconds() / 1000) % 1000000000;
    practice_run = std::make_unique<PracticeRun>(*practice_files, seed);
    // The band through the sound card or the wav: file, under the own tone.
    practice_run->HearBandThrough(
        [&speaker](ReceiverAudio* band) { return AttachReceiver(speaker.get(), band); });
    settings.practice = practice_run.get();
    listener = std::make_unique<PracticeListener>(*practice_run, pc);
  }

  std::string report;
  int code = 0;
  try {
    code = RunProgramWith(pc, args, settings, report);
  } catch (const std::exception& e) {
    report = e.what();
    code = 255;
  }
  // The files are written, or the report says what is not: nothing that
  // comes from now on changes how the run ends.
  signals.RunEnded();
  // The history's memory goes with the process: freeing half a million
  // calls one by one would only make the quit wait.
  if (history) [[maybe_unused]]
    static const auto* kept = new std::shared_ptr<const HistoryShelf>(history->Shelf());
  listener.reset();                  // it posts to the Pc
  history.reset();                   // its thread may still report to the Pc
  if (wav) wav->OnTrouble(nullptr);  // the Pc goes before the sidetone
  timer.Stop();
  // After the keyer's drops; whatever way the run ended, the device goes
  // with its key up.
  lines.Release();
  terminal->Close();
  // The report may quote a file's text: shown, never obeyed, by the terminal.
  if (!report.empty()) std::fprintf(stderr, "varno: %s\n", PrintableUtf8(report).c_str());
  // A refused start (the log in use, a folder varno cannot write in) is
  // said alone: the sidetone and PTT never mattered to it.
  if (!sidetone_note.empty() && report.empty()) std::fprintf(stderr, "varno: %s\n", sidetone_note.c_str());
  if (!ptt_note.empty() && report.empty()) std::fprintf(stderr, "varno: %s\n", ptt_note.c_str());
  if (practice_run && practice_run->Begun())
    std::fprintf(stderr, "varno: practice seed %llu, the record and the report in %s\n",
                 static_cast<unsigned long long>(practice_run->seed()), practice_run->SimName().c_str());
  // A sidetone file that its disk stopped taking says so, once.
  if (wav && !wav->Trouble().empty()) std::fprintf(stderr, "varno: %s\n", wav->Trouble().c_str());
  return code;
}
