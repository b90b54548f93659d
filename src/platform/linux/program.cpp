// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/program.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/thread_safety.h"
#include "platform/linux/printable.h"
#include "platform/linux/settings_file.h"
#include "platform/linux/terminal_kind.h"

namespace varno {

void PcKeyingNews::Busy(bool busy) {
  if (Pc* pc = pc_.load()) pc->SetTextDeviceBusy(busy);
}

void PcKeyingNews::PaddleBreakIn() {
  if (Pc* pc = pc_.load()) pc->PostPaddleBreakIn();
}

void PcKeyingNews::Note(std::string text) {
  if (Pc* pc = pc_.load()) pc->PostDeviceFault(std::move(text));
}

void PcKeyingNews::Failed(int) {
  if (Pc* pc = pc_.load()) pc->TellLineFault();
}

std::string CuttableLines::Select(uint16_t port, uint8_t value) {
  return cut_.load() ? std::string() : lines_.Select(port, value);
}

void CuttableLines::WriteRegister(uint16_t port, uint8_t value) {
  if (!cut_.load()) lines_.WriteRegister(port, value);
}

void CuttableLines::Cut() {
  cut_.store(true);
  tap_.Close();
  LinuxLines::EmergencyDrop();
}

namespace {

KeyingDeviceContext KeyingContext(CharTap& tap, KeyingDeviceNews& news, const std::optional<PttTimes>& ptt) {
  KeyingDeviceContext keying;
  keying.tap = &tap;
  keying.news = &news;
  if (ptt) keying.ptt = *ptt;
  if (const char* rigctld = std::getenv("VARNO_RIGCTLD")) keying.rigctld = rigctld;
  return keying;
}

// Without a sound device there is no sidetone, and the keyer goes on.
OpenResult<SpeakerBackend> SidetoneOfSettings() {
  const char* variable = std::getenv("VARNO_SIDETONE");
  return OpenSidetone(ParseSidetone(variable ? std::optional<std::string>(variable) : std::nullopt));
}

}  // namespace

LinuxProgram::Opened LinuxProgram::Open(bool practice) {
  if (const std::optional<std::string> refused = RefusedTerminal(std::getenv("TERM")))
    return {nullptr, 2, *refused};
  // The settings files, before anything reads a VARNO_* setting: each name
  // the environment does not hold is taken from the log's folder, then
  // from the user's. Their bad lines are said before the screen opens and
  // in the check area.
  std::string settings_note =
      ApplySettingsFiles("varno.conf", UserSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
  if (!settings_note.empty()) std::fprintf(stderr, "varno: %s\n", PrintableUtf8(settings_note).c_str());
  // Before any thread starts, so no stack of one is brought in whole.
  LockProcessMemory();

  OpenResult<LinuxTerminal> terminal = LinuxTerminal::OpenControllingTerminal();
  if (!terminal.opened) return {nullptr, 1, terminal.error};
  // Outside a UTF-8 locale the screen is drawn in the locale's own bytes.
  terminal.opened->UseGlyphs(GlyphsForCodeset(LocaleCodeset()));
  if (std::string error = terminal.opened->Open(); !error.empty()) return {nullptr, 1, error};
  std::unique_ptr<LinuxProgram> program(
      new LinuxProgram(std::move(terminal.opened), practice, std::move(settings_note)));
  return {std::move(program), 0, {}};
}

LinuxProgram::LinuxProgram(std::unique_ptr<LinuxTerminal> terminal, bool practice, std::string settings_note)
    : terminal_(std::move(terminal)),
      practice_(practice),
      settings_note_(std::move(settings_note)),
      host_ports_(ListHostPorts()),
      ptt_(ParsePtt(std::getenv("VARNO_PTT"))),
      keying_(KeyingContext(tap_, keying_news_, ptt_.times)),
      lines_(host_ports_, keying_),
      cuttable_(lines_, tap_),
      sidetone_(SidetoneOfSettings()),
      pc_(Backends()) {
  host_.Attach(&pc_);
  keying_news_.Attach(&pc_);
  lines_.AttachPc(&pc_);
  pc_.InstallHostPorts(host_ports_);
  // Said in the check area too, where the operator looks during the contest.
  if (!sidetone_.error.empty())
    pc_.PostDeviceFault(sidetone_.error);
  else if (!ptt_.error.empty())
    pc_.PostDeviceFault(ptt_.error);
  // The check area holds one such line: the sidetone's and PTT's come
  // first, the settings' was said on standard error already.
  if (!settings_note_.empty() && sidetone_.error.empty() && ptt_.error.empty())
    pc_.PostDeviceFault(settings_note_);
  wav_ = dynamic_cast<WavSidetone*>(sidetone_.opened.get());
  if (wav_) wav_->OnTrouble([this](const std::string& trouble) { pc_.PostDeviceFault(trouble); });
  WatchSignals();
  terminal_->Start(pc_);
  timer_.Start(pc_);
  // The band follows the radio when Hamlib's rig daemon is named; never
  // while practising: the band is the operator's to set.
  if (!practice_) radio_ = StartRigctldClient(std::getenv("VARNO_RIGCTLD"), pc_);
}

Pc::Backends LinuxProgram::Backends() {
  Pc::Backends backends;
  backends.display = terminal_.get();
  backends.clock = &clock_;
  backends.timer = &timer_;
  // A practice keys nothing: no device is ever opened, and the stations
  // hear what the keyer sends through its character tap.
  backends.lines = practice_ ? static_cast<LineBackend*>(&no_lines_) : &cuttable_;
  backends.speaker = sidetone_.opened.get();
  backends.host = &host_;
  backends.files = &files_;
  backends.tap = &tap_;
  return backends;
}

void LinuxProgram::WatchSignals() {
  SignalHandling& signals = signals_.emplace(pc_);
  // A crash: the key up first, then the speaker quiet, then the terminal.
  SignalHandling::AddEmergencyAction(&LinuxLines::EmergencyDrop);
  SignalHandling::AddEmergencyAction(&PcSpeakerSidetone::EmergencySilence);
  SignalHandling::AddEmergencyAction(&LinuxTerminal::EmergencyRestore);
  // Stopped from outside (kill -TSTP, then fg): the key up and the shell's
  // terminal while the job stops, the whole screen again when it goes on.
  // The interrupt lock is held from the drop to the going on, so no tick
  // keys the line again before the stop. Both run on the signal watcher.
  signals.SetJobControl(
      // Held across the two calls: the analysis cannot follow it.
      [this]() NO_THREAD_SAFETY_ANALYSIS {
        pc_.DisableInterrupts();
        held_ = true;
        LinuxLines::EmergencyDrop();
        PcSpeakerSidetone::EmergencySilence();
        terminal_->Suspend();
      },
      [this]() NO_THREAD_SAFETY_ANALYSIS {
        terminal_->Resume();
        // The drop took PTT down behind the device's back: back up before
        // the engine keys again.
        if (held_) lines_.Resume();
        if (held_) pc_.EnableInterrupts();
        held_ = false;
      });
  // A shutdown signal: the key up at once, the speaker quiet, before the
  // orderly end writes the files.
  signals.SetShutdownAction([this]() NO_THREAD_SAFETY_ANALYSIS {
    pc_.DisableInterrupts();
    cuttable_.Cut();
    PcSpeakerSidetone::EmergencySilence();
    pc_.EnableInterrupts();
  });
}

void LinuxProgram::RunEnded() { signals_->RunEnded(); }

void LinuxProgram::Close(const std::string& report, const std::string& practice_note) {
  if (wav_) wav_->OnTrouble(nullptr);  // the Pc goes before the sidetone
  // Every thread is told to end before any is waited for: each wakes on a
  // processor of its own, and the quit waits for the slowest, not the sum.
  timer_.AskStop();
  terminal_->AskStop();
  if (radio_) radio_->AskStop();
  if (signals_) signals_->AskStop();
  timer_.Stop();
  // After the keyer's drops; whatever way the run ended, the device goes
  // with its key up.
  lines_.Release();
  terminal_->Close();
  // The report may quote a file's text: shown, never obeyed, by the terminal.
  if (!report.empty()) std::fprintf(stderr, "varno: %s\n", PrintableUtf8(report).c_str());
  // A refused start (the log in use, a folder varno cannot write in) is
  // said alone: the sidetone and PTT never mattered to it.
  if (!sidetone_.error.empty() && report.empty())
    std::fprintf(stderr, "varno: %s\n", sidetone_.error.c_str());
  if (!ptt_.error.empty() && report.empty()) std::fprintf(stderr, "varno: %s\n", ptt_.error.c_str());
  if (!practice_note.empty()) std::fprintf(stderr, "varno: %s\n", practice_note.c_str());
  // A sidetone file that its disk stopped taking says so, once.
  if (wav_ && !wav_->Trouble().empty()) std::fprintf(stderr, "varno: %s\n", wav_->Trouble().c_str());
}

}  // namespace varno
