// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/settings_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix_file_system.h"

namespace varno {

namespace {

// A settings file is a few lines; anything larger is no settings file.
constexpr size_t kLargestSettings = 64 << 10;

// A line feed is not among them, as ParseSettings has already split the text there.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The result points into the caller's text and lives no longer than it does.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A name from the file as a line may show it: letters, digits and "_",
// anything else as "?", and no more than fits.
std::string Shown(std::string_view name) {
  std::string out;
  for (char c : name.substr(0, 24))
    out += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ? c : '?';
  return out;
}

}  // namespace

bool IsSettingName(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "VARNO_SIDETONE", "VARNO_RIGCTLD", "VARNO_CONTEST", "VARNO_BACKUP",
      "VARNO_HISTORY",  "VARNO_PERIODS", "VARNO_RATE",    "VARNO_PTT",
  };
  for (std::string_view known : kNames)
    if (name == known) return true;
  // The ports, as the port list reads them: VARNO_COM1 ... 4, VARNO_LPT1 ... 3.
  if (name.size() != 10 || !name.starts_with("VARNO_")) return false;
  // "VARNO_COM1" is six characters of prefix, three of kind and one digit; the length test above
  // is what makes name[9] valid.
  const std::string_view kind = name.substr(6, 3);
  const char digit = name[9];
  return (kind == "COM" && digit >= '1' && digit <= '4') || (kind == "LPT" && digit >= '1' && digit <= '3');
}

SettingsFile ParseSettings(std::string_view text, const std::string& shown) {
  SettingsFile file;
  size_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line end is read too; start then passes the end of the text and the
    // loop stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    // Counted before blank and comment lines are skipped, so the number agrees with what an editor
    // shows.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::string where = shown + " line " + std::to_string(number);
    // Only the first "=" divides the line: "VARNO_HISTORY=a=b" has the value "a=b".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      file.bad.push_back(where + " is not NAME=value");
      continue;
    }
    const std::string_view name = Trimmed(line.substr(0, equals));
    if (!IsSettingName(name)) {
      file.bad.push_back(where + ": " + Shown(name) + " is no setting");
      continue;
    }
    std::string_view value = Trimmed(line.substr(equals + 1));
    // The length test keeps a lone quote from counting as both ends of a pair. One pair is taken
    // off, and blanks inside it stay.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // A repeated name is kept each time, in file order; ApplySettingsFiles relies on that order to
    // let the last one win.
    file.settings.emplace_back(std::string(name), std::string(value));
  }
  return file;
}

std::string UserSettingsPath(const char* xdg_config_home, const char* home) {
  // A relative path is passed over as if unset, and HOME is tried next.
  if (xdg_config_home && xdg_config_home[0] == '/') return std::string(xdg_config_home) + "/varno/varno.conf";
  if (home && *home) return std::string(home) + "/.config/varno/varno.conf";
  return {};
}

// setenv must not run while another thread reads the environment, so this belongs before any such
// thread starts.
std::string ApplySettingsFiles(const std::string& folder_file, const std::string& user_file) {
  std::string line;
  const auto say = [&line](const std::string& what) { line += (line.empty() ? "" : "; ") + what; };
  for (const std::string& path : {folder_file, user_file}) {
    if (path.empty()) continue;
    std::string text;
    // A file that fails to read is reported and passed over, and the other file still counts.
    if (const int rc = ReadRegularFile(path, text, kLargestSettings); rc != 0) {
      if (rc == ENOENT) continue;
      say(path + ": " +
          (rc == EINVAL  ? "not a plain file"
           : rc == EFBIG ? "too large"
                         : std::strerror(rc)) +
          ", not read");
      continue;
    }
    const SettingsFile file = ParseSettings(text, path);
    // Bad lines are only reported; the good settings of the same file are still applied below.
    for (const std::string& bad : file.bad) say(bad);
    // The environment, or the file read before, wins; in one file the last
    // line of a name does, so it goes first.
    for (auto it = file.settings.rbegin(); it != file.settings.rend(); ++it)
      setenv(it->first.c_str(), it->second.c_str(), 0);
  }
  return line.empty() ? line : line + "; the rest is used";
}

}  // namespace varno
