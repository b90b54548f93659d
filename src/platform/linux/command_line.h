#pragma once
// The two words the program answers as a Linux program does, instead of
// starting the logger: --help and --version. Their text goes to standard
// output and the program ends there, before the terminal or any file is
// touched.

#include <optional>
#include <string>
#include <vector>

namespace varno {

// The text to print for the command-line words args (those after the
// program name): the usage when the first word is --help, the version
// when it is --version. Nothing for any other command line, whose first
// word, if any, is the log name.
std::optional<std::string> InfoAnswer(const std::vector<std::string>& args);

// How to start the program: the log-name word, the environment, the files
// and the exit codes.
std::string UsageText();
// "varno" and the version, on one line.
std::string VersionText();

}  // namespace varno
