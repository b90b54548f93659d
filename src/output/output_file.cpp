// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/output_file.h"

#include <cerrno>
#include <cstring>

#include "logbook/qso_record.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

namespace {

// Rows 2 and 3 of the check area, in red, below the confirmation line of
// the command; the console's window is left as it was.
void ShowRefusal(System& s, const std::string& first, const std::string& second) {
  const ScopedWindow kept(s.console);
  screen_map::UseCheckArea(s.console);
  const size_t width = static_cast<size_t>(s.console.Window().Width() - 1);
  s.console.WriteStringAt(2, 2, first.substr(0, width), 0x4F);
  s.console.WriteStringAt(2, 3, second.substr(0, width), 0x4F);
}

// What the operator can act on: a printer or a pipe that takes nothing
// says so in its own words.
std::string ReasonOf(int err) {
  if (err == ENXIO) return "nothing reads that pipe or device";
  if (err == ETIMEDOUT) return "the pipe or device stopped taking it";
  return std::strerror(err);
}

}  // namespace

std::string_view CharactersAt(std::string_view text, size_t from, size_t count) {
  if (from < 1 || from > text.size()) return {};
  return text.substr(from - 1, count);
}

void WriteOutputFile(System& s, const std::string& name, std::string_view data) {
  s.output.refused.clear();
  const int err = s.files.TryWriteFile(name, data);
  if (err == 0) return;
  // An output can be made again once the disk or the printer is seen to;
  // the contest goes on. QSOs the disk refused at their commit are tried
  // once more, so the operator learns where the log stands.
  if (!s.log.not_on_disk.empty() && WriteRecordsNotOnDisk(s) != 0) WriteWholeLog(s);
  s.output.refused = "writing " + name + ": " + std::strerror(err);
  const bool one = s.log.not_on_disk.size() == 1;
  const std::string log_state =
      s.log.not_on_disk.empty()
          ? " Every QSO is on disk; varno goes on "
          : " " + NotOnDiskText(s.log) + (one ? " is" : " are") + " not on disk yet; varno goes on ";
  ShowRefusal(s, " " + name + " not written: " + ReasonOf(err) + " ", log_state);
}

}  // namespace varno
