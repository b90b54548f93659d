#include "output/output_file.h"

#include <cstring>

#include "logbook/entry_loop.h"
#include "logbook/qso_record.h"
#include "system.h"

namespace varno {

namespace {

// Rows 2 and 3 of the check area, in red, below the confirmation line of
// the command; the console's window is left as it was.
void ShowRefusal(System& s, const std::string& first, const std::string& second) {
  const WindowState where = s.console.SaveWindow();
  UseCheckArea(s);
  const size_t width = static_cast<size_t>(s.console.Window().Width() - 1);
  s.console.WriteStringAt(2, 2, first.substr(0, width), 0x4F);
  s.console.WriteStringAt(2, 3, second.substr(0, width), 0x4F);
  s.console.RestoreWindow(where);
}

}  // namespace

std::string_view CharactersAt(std::string_view text, size_t from, size_t count) {
  if (from < 1 || from > text.size()) return {};
  return text.substr(from - 1, count);
}

void WriteOutputFile(System& s, const std::string& name, std::string_view data) {
  s.output.refused.clear();
  const int err = s.console.TryWriteFile(name, data);
  if (err == 0) return;
  const std::string where = "writing " + name + ": " + std::strerror(err);
  // Every commit wrote its QSO, so the log on disk is whole unless the disk
  // refused some of them; those are tried once more before the run ends.
  if (!s.log.not_on_disk.empty() && WriteRecordsNotOnDisk(s) != 0) WriteWholeLog(s);
  if (s.log.not_on_disk.empty()) RunError(RuntimeCodeOf(err, true), where);
  // Ending now would lose QSOs that are only in memory.
  s.output.refused = where;
  const bool one = s.log.not_on_disk.size() == 1;
  ShowRefusal(s, " " + name + " not written: " + std::strerror(err) + " ",
              " " + NotOnDiskText(s.log) + (one ? " is" : " are") + " not on disk yet; varno goes on ");
}

}  // namespace varno
