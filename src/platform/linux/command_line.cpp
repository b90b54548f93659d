#include "platform/linux/command_line.h"

#include "base/version.h"

namespace varno {

std::optional<std::string> InfoAnswer(const std::vector<std::string>& args) {
  // Only the first word: it is the one that would be the log name.
  if (args.empty()) return std::nullopt;
  if (args[0] == "--help") return UsageText();
  if (args[0] == "--version") return VersionText();
  return std::nullopt;
}

std::string UsageText() {
  return R"(Usage: varno [NAME]
       varno --help | --version

A contest logger with a built-in Morse (CW) keyer for the Norwegian county
contest, on a terminal of at least 80x25. NAME is the log: cut to 8
characters and put in capitals; without it varno asks for one. Every word
but --help and --version is a log name.

Files, in the current folder, found whatever the case of their names:
  NAME.LOG     the log, 53 bytes per QSO, written the moment a QSO is committed
  NAME.PAR     the station and keyer settings (22 lines; setup on a first run)
  NAME.FIL     the printed contest log (command word PRINTLOG)
  NAME.ADI     the ADIF export (command word ADIF)
  NAME.CBR     the Cabrillo 3.0 log (command word CABRILLO)
  VAZIDI.DAT   the county table, when there is one (else 21 counties built in)
  .NAME.LCK    the lock a running varno holds on the log

Environment:
  VARNO_COM1 ... VARNO_COM4  serial port device (/dev/ttyUSB0), or none
  VARNO_LPT1 ... VARNO_LPT3  parallel port device (/dev/parport0), or none
  VARNO_SIDETONE  default (ALSA), an ALSA device (hw:0, pulse), pcspkr,
                  wav:FILE (write the sidetone to a WAV file) or off
  VARNO_RIGCTLD   host[:port] of Hamlib's rigctld (port 4532): the band
                  follows the radio
  VARNO_CONTEST   the CONTEST: of the Cabrillo log (VARNOS-TEST)

Exit status:
  0    the files were written at quit, or the setup was left with Esc
  1    the terminal cannot be used, or a hang-up came before the log was open
  2    a file was not found
  3    a path was not found
  5    access denied, such as a folder varno cannot write in
  32   the log is in use by another varno
  100  a file could not be read, or holds a log varno cannot load
  101  a file could not be written, such as on a full disk
  106  a number in NAME.PAR cannot be read
  255  an unexpected failure
A run-time error (2 and up) is reported on standard error as
"Runtime error N at ...".

See varno(1) for the keys.
)";
}

std::string VersionText() { return "varno " + std::string(ProgramVersion()) + "\n"; }

}  // namespace varno
