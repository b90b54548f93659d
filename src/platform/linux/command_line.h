// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line read as GNU programs read theirs: --help (-h) and
// --version (-V) answer on standard output before the terminal or any file
// is touched, "--" ends the options, an unknown option or a second word is
// refused with a line on standard error and the usage, and at most one word
// is left: the log name.

#include <cstdint>
#include <string>
#include <vector>

namespace varno {

// What the command line asks for.
struct CommandLine {
  enum Action {
    kStart,    // run the logger with args
    kUsage,    // print UsageText() on standard output, exit 0
    kVersion,  // print VersionText() on standard output, exit 0
    kRefuse,   // print "varno: " + error and UsageHint() on standard error, exit 2
    kHistory,  // write the call history of the logs in args on standard output
  };
  Action action = kStart;
  std::vector<std::string> args;  // for kStart: the log name, or nothing; for kHistory: the logs
  std::string error;              // for kRefuse: one line, without "varno: " or the line end
  // --practice[=SEED]: a practice contest (the log name PRACTICE unless
  // one is given); without a seed, one is taken from the clock.
  bool practice = false;
  bool seed_given = false;
  uint64_t seed = 0;
};

// Reads the command-line words (those after the program name). Options may
// come before or after the name, as GNU's getopt lets them; the first of
// them that answers or is refused decides. A long option may be cut to any
// unambiguous start (--vers). The log name stays in the current folder: a
// name with a "/" is refused. With --history every word is a log to read,
// wherever it lies.
CommandLine ParseCommandLine(const std::vector<std::string>& words);

// How to start the program: the log-name word, the environment, the files
// and the exit codes.
std::string UsageText();
// The usage line and where to read more, after a refused command line.
std::string UsageHint();
// "varno" and the version on one line, then the licence.
std::string VersionText();

}  // namespace varno
