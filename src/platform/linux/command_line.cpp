// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/command_line.h"

#include <utility>

#include "base/version.h"

namespace varno {

namespace {

// A long option as GNU's getopt_long takes it: the whole name or any start
// of it, which here is never ambiguous.
bool IsLongOption(const std::string& name, const std::string& option) {
  // An empty name is turned away first, because an empty start would match every option ("--=x"
  // yields one). compare takes at most name.size() characters of option, so a name longer than the
  // option never matches: "helpme" is held against "help" and differs.
  return !name.empty() && option.compare(0, name.size(), name) == 0;
}

// Builds a fresh CommandLine, so args, practice and seed gathered before the refusal do not reach
// the caller; only the action and the one-line error do.
CommandLine Refuse(std::string error) {
  CommandLine refused;
  refused.action = CommandLine::kRefuse;
  refused.error = std::move(error);
  return refused;
}

// Reads one word that begins with "-" (not "--" alone). Both options
// varno knows answer at once, so the word decides the run either way.
CommandLine ReadOption(const std::string& word) {
  // The action starts as kStart, but every path below either sets another action or returns
  // Refuse, so the caller can return this answer as final.
  CommandLine answer;
  if (word.size() > 2 && word[1] == '-') {
    const size_t equals = word.find('=');
    // The name is what stands between the dashes and the "=": for "--help=x" equals is 6 and
    // substr(2, 4) gives "help". The word begins with "--", so equals is at least 2 and the
    // subtraction cannot wrap.
    const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    for (const auto& [option, action] :
         {std::pair{"help", CommandLine::kUsage}, {"version", CommandLine::kVersion}}) {
      if (!IsLongOption(name, option)) continue;
      // A bare "=" counts as an argument too, so "--help=" is refused like "--help=x".
      if (equals != std::string::npos)
        return Refuse("option '--" + std::string(option) + "' doesn't allow an argument");
      answer.action = action;
      return answer;
    }
    return Refuse("unrecognized option '" + word + "'");
  }
  // Short options may be run together (-hV); the first decides.
  if (word.size() >= 2 && word[1] == 'h')
    answer.action = CommandLine::kUsage;
  else if (word.size() >= 2 && word[1] == 'V')
    answer.action = CommandLine::kVersion;
  else
    return Refuse("unrecognized option '" + word + "'");
  // Letters after the first are not looked at, so "-hx" gives the usage and is not refused.
  return answer;
}

}  // namespace

// Reads the words once, left to right. --history, --practice and names are only gathered in the
// loop and judged together after it, so their order does not matter. Other options return at once
// through ReadOption, before those later checks: "A B --help" gives the usage, while "A B" alone
// is refused for its second word.
CommandLine ParseCommandLine(const std::vector<std::string>& words) {
  CommandLine answer;
  bool options_end = false;
  bool history = false;
  for (const std::string& word : words) {
    // Only the first "--" is swallowed. Once options_end is set, a second one is an ordinary word
    // and goes into args.
    if (!options_end && word == "--") {
      options_end = true;
      continue;
    }
    // "--h" stays --help, as it was before --history came.
    if (!options_end && word.size() > 3 && word.starts_with("--") &&
        IsLongOption(word.substr(2), "history")) {
      // The test took the word with any "=" in it, so "--history=x" is no start of "history"; it
      // falls through to ReadOption and is refused as unrecognized.
      history = true;
      continue;
    }
    if (!options_end && word.size() > 2 && word.starts_with("--")) {
      const size_t equals = word.find('=');
      const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      if (IsLongOption(name, "practice")) {
        answer.practice = true;
        // A plain --practice leaves an earlier seed alone: "--practice=5 --practice" keeps 5. Of
        // several seeds the last wins.
        if (equals == std::string::npos) continue;
        const std::string seed = word.substr(equals + 1);
        // The digits-only test keeps out the signs and spaces std::stoull would accept, and the
        // empty seed it would throw on. The largest 19-digit number, 9999999999999999999, is below
        // the 64-bit limit of 18446744073709551615, so the conversion cannot overflow. Leading
        // zeros count towards the 19.
        if (seed.empty() || seed.size() > 19 || seed.find_first_not_of("0123456789") != std::string::npos)
          return Refuse("invalid seed '" + seed + "' for '--practice': a number of up to 19 digits");
        answer.seed = std::stoull(seed);
        answer.seed_given = true;
        continue;
      }
    }
    // "-" alone is a word, as it is to getopt.
    if (!options_end && word.size() > 1 && word[0] == '-') return ReadOption(word);
    // Empty words land here too, and count as operands in the checks below.
    answer.args.push_back(word);
  }
  if (history && answer.practice) return Refuse("options '--history' and '--practice' do not go together");
  // Returns before the one-name and "/" checks, which hold for a log name to start with and not
  // for logs to read.
  if (history) {
    if (answer.args.empty()) return Refuse("option '--history' needs the logs to read");
    answer.action = CommandLine::kHistory;
    return answer;
  }
  if (answer.args.size() > 1) return Refuse("extra operand '" + answer.args[1] + "'");
  // The files are made in the current folder under the name cut to eight
  // capitals; a folder part would end in an error at the first write.
  if (!answer.args.empty() && answer.args[0].find('/') != std::string::npos)
    return Refuse("'" + answer.args[0] + "': a log name cannot hold a '/'; start varno in the log's folder");
  // The default name goes in after the checks, so args holds exactly one word for a practice run.
  // Without --practice args may stay empty.
  if (answer.practice && answer.args.empty()) answer.args.push_back("PRACTICE");
  return answer;
}

// The raw string keeps line breaks and quotes as typed and ends at the first closing parenthesis
// directly followed by a double quote, so that pair must not occur within the text.
std::string UsageText() {
  return R"(Usage: varno [NAME]
       varno --practice[=SEED] [NAME]
       varno --history LOG... > FILE
       varno --help | --version

A contest logger with a built-in Morse (CW) keyer for the Norwegian county
contest, on a terminal of at least 80x25. NAME is the log in the current
folder: cut to 8 characters and put in capitals; without it varno asks for
one. A NAME that begins with "-" follows "--".

  -h, --help     show this help and end
  -V, --version  show the version and the licence and end
      --practice[=SEED]  a practice contest: simulated stations call in CW
                 through the sidetone; no transmitter is keyed. NAME is
                 PRACTICE unless given; NAME.SIM keeps the record and the
                 report, PRACTICE.CSV a line per run
      --history  write the call history of the logs named (NAME.LOG of
                 earlier contests), the latest county of each call, and end

Files, in the current folder, found whatever the case of their names:
  NAME.LOG     the log, 53 bytes per QSO, written the moment a QSO is committed
  NAME.PAR     the station and keyer settings (22 lines; setup on a first run)
  NAME.FIL     the printed contest log (command word PRINTLOG)
  NAME.ADI     the ADIF export (command word ADIF)
  NAME.CBR     the Cabrillo 3.0 log (command word CABRILLO)
  NAME.FRQ     the radio's frequency of each QSO (with VARNO_RIGCTLD)
  NAME.SIM     a practice contest's record and reports (--practice)
  PRACTICE.CSV a line per practice run, to follow the progress
  VAZIDI.DAT   the county table, when there is one (else 21 counties built in)
  varno.conf   settings: NAME=value lines of the names below
  .NAME.LCK    the lock a running varno holds on the log

Settings, from the environment, else from varno.conf in the log's folder,
else from $XDG_CONFIG_HOME/varno/varno.conf (~/.config/varno/varno.conf):
  VARNO_COM1 ... VARNO_COM4  serial port device (/dev/ttyUSB0), keyed by
                  DTR; winkey:PATH, a WinKeyer at PATH; rigctld, the
                  radio's own keyer through VARNO_RIGCTLD; or none
  VARNO_LPT1 ... VARNO_LPT3  parallel port device (/dev/parport0), or none
  VARNO_PTT       LEAD,TAIL in ms (0-1000): PTT that long before the first
                  key-down and after the last key-up (RTS on a DTR-keyed
                  port, the WinKeyer's own PTT output)
  VARNO_SIDETONE  default (ALSA), an ALSA device (hw:0, pulse), pcspkr,
                  wav:FILE (write the sidetone to a WAV file) or off
  VARNO_RIGCTLD   host[:port] of Hamlib's rigctld (port 4532): the band
                  follows the radio, and LOGNAME.FRQ keeps its frequency
                  with each QSO
  VARNO_CONTEST   the CONTEST: of the Cabrillo log (VARNOS-TEST)
  VARNO_BACKUP    a folder (a USB stick) that gets a second copy of the log
  VARNO_HISTORY   a call history file ("CALL LETTER", TLF's "CALL,EXCH",
                  an !!Order!! CSV or a MASTER.SCP list): the county is
                  proposed when the call field is left
  VARNO_PERIODS   HHMM-HHMM,... the four parts' times in UTC: the part
                  follows the clock
  VARNO_RATE      1: the QSO rate on the key hints' last row

Exit status:
  0    the files were written at quit, or the setup was left with Esc
  1    the terminal cannot be used, or a hang-up came before the log was open
  2    a file was not found, the command line was refused, or TERM is unset
       or dumb (no cursor addressing)
  3    a path was not found
  5    access denied, such as a folder varno cannot write in
  32   the log is in use by another varno
  100  a file could not be read, or holds a log varno cannot load
  101  a file could not be written, such as on a full disk
  106  a number in NAME.PAR cannot be read
  201  a number in NAME.PAR is outside what its setting takes
  255  an unexpected failure
A run-time error (2 and up) is reported on standard error as
"varno: Runtime error N at ...".

See varno(1) for the keys.
)";
}

std::string UsageHint() { return "Usage: varno [NAME]\nTry 'varno --help' for more information.\n"; }

std::string VersionText() {
  // The explicit std::string makes the first + a string concatenation, which two character
  // pointers would not allow.
  return "varno " + std::string(ProgramVersion()) + "\n" + R"(Copyright (C) 2026 the varno developers
License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";
}

}  // namespace varno
