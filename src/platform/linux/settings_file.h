// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings file varno.conf: the VARNO_* settings as NAME=value lines,
// so that a station's ports, sidetone and files need no wrapper script.
// Read from the log's folder, then from the user's configuration folder;
// the environment wins over both, the folder's file over the user's.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varno {

// The names a settings file may set: those the program reads.
bool IsSettingName(std::string_view name);

// One file's settings, and its lines that are not a known NAME=value, each
// said as "FILE line N ...".
struct SettingsFile {
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<std::string> bad;
};

// Reads a file's text; shown names it in the bad lines. "#" begins a
// comment line; blanks around the name and the value, a CR at the end and
// quotes around the whole value are dropped.
SettingsFile ParseSettings(std::string_view text, const std::string& shown);

// The user's file: $XDG_CONFIG_HOME/varno/varno.conf when that is an
// absolute path, else $HOME/.config/varno/varno.conf; empty without either.
std::string UserSettingsPath(const char* xdg_config_home, const char* home);

// Puts each setting of the folder's file, then of the user's, into the
// environment unless it holds that name already. A file that is not there
// is no fault; one that cannot be read (a folder, a pipe, no permission) is
// named as a bad line is. Returns the bad lines as one line, or "".
std::string ApplySettingsFiles(const std::string& folder_file, const std::string& user_file);

}  // namespace varno
