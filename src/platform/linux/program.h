// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Linux machine the logger runs on: the terminal, the clock, the timer
// thread, the keying devices, the sidetone and the signals, wired to one Pc
// and taken down again in the order that leaves the key up.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/char_tap.h"
#include "platform/linux/keying_devices.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/linux_lines.h"
#include "platform/linux/linux_ports.h"
#include "platform/linux/linux_terminal.h"
#include "platform/linux/linux_timer.h"
#include "platform/linux/rigctld_client.h"
#include "platform/linux/sidetone.h"
#include "platform/linux/signals.h"
#include "platform/null_lines.h"
#include "platform/pc.h"
#include "platform/posix_file_system.h"

namespace varno {

// What a keying device's own threads tell, to the Pc once it is made.
class PcKeyingNews final : public KeyingDeviceNews {
 public:
  void Attach(Pc* pc) { pc_.store(pc); }
  void Busy(bool busy) override;
  void PaddleBreakIn() override;
  void Note(std::string text) override;
  void Failed(int) override;

 private:
  std::atomic<Pc*> pc_{nullptr};
};

// The keying lines as the Pc drives them, until a shutdown signal cuts
// them: from then on the key is up and no write keys it again, whatever
// the main flow is doing until the orderly end reaches it.
class CuttableLines final : public LineBackend {
 public:
  CuttableLines(LineBackend& lines, CharTap& tap) : lines_(lines), tap_(tap) {}
  std::string Select(uint16_t port, uint8_t value) override;
  void Release() override { lines_.Release(); }
  void WriteRegister(uint16_t port, uint8_t value) override;
  std::string TakeFault() override { return lines_.TakeFault(); }
  bool FaultPending() const override { return lines_.FaultPending(); }
  bool TakesText(uint16_t port) const override { return lines_.TakesText(port); }
  // Holding the interrupt lock, so that no write is under way.
  // A device that times its own elements hears a last stop and nothing
  // after it.
  void Cut();

 private:
  LineBackend& lines_;
  CharTap& tap_;
  std::atomic<bool> cut_{false};
};

class LinuxProgram {
 public:
  // The machine, or the exit code and the line for standard error when
  // there is none.
  struct Opened {
    std::unique_ptr<LinuxProgram> program;
    int code = 0;
    std::string failure;
  };
  // A terminal that cannot hold the screen is refused (code 2) before
  // anything is touched; then the settings files are applied (their bad
  // lines said on standard error at once), the memory locked and the
  // terminal opened (code 1 when it cannot be). The machine comes back
  // running: the Pc wired, the signals watched, the terminal's and the
  // timer's threads started, the radio followed unless practising (a
  // practice keys nothing and opens no device).
  static Opened Open(bool practice);
  LinuxProgram(const LinuxProgram&) = delete;
  LinuxProgram& operator=(const LinuxProgram&) = delete;

  Pc& pc() { return pc_; }
  LinuxClock& clock() { return clock_; }
  SpeakerBackend* speaker() { return sidetone_.opened.get(); }
  const std::optional<PttTimes>& ptt() const { return ptt_.times; }
  // Hamlib's rig daemon is named and followed.
  bool FollowsRadio() const { return radio_ != nullptr; }

  // The files are written, or the report says what is not: no signal from
  // now on changes how the run ends.
  void RunEnded();
  // The sidetone let go, the timer stopped, the keying device released with
  // its key up and the terminal given back; then, on standard error, the
  // run's report, the sidetone's and PTT's notes (unless the start was
  // refused), practice_note and a sidetone file's trouble.
  void Close(const std::string& report, const std::string& practice_note);

 private:
  LinuxProgram(std::unique_ptr<LinuxTerminal> terminal, bool practice, std::string settings_note);
  Pc::Backends Backends();
  void WatchSignals();

  // Declared in the order they are made; they go the other way.
  std::unique_ptr<LinuxTerminal> terminal_;
  bool practice_;
  std::string settings_note_;
  LinuxClock clock_;
  LinuxHost host_;
  LinuxTimer timer_;
  PosixFileSystem files_{"."};
  // The keying devices: one is opened only when a keying set is bound to
  // its register. A WinKeyer or the radio's keyer takes the keyer's text
  // from the tap and tells the Pc through the news.
  const HostPorts host_ports_;
  CharTap tap_;
  PcKeyingNews keying_news_;
  const PttSetting ptt_;
  KeyingDeviceContext keying_;
  LinuxLines lines_;
  CuttableLines cuttable_;
  // The sidetone, or none and the line that says why.
  OpenResult<SpeakerBackend> sidetone_;
  NullLines no_lines_;
  Pc pc_;
  WavSidetone* wav_ = nullptr;
  bool held_ = false;  // by the job-control actions: the interrupt lock while stopped
  std::optional<SignalHandling> signals_;
  // Made after the Pc, so it stops before the Pc goes.
  std::unique_ptr<RigctldClient> radio_;
};

}  // namespace varno
