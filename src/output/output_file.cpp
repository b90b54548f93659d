#include "output/output_file.h"

#include <algorithm>
#include <cstring>

#include "logbook/entry_loop.h"
#include "logbook/qso_record.h"
#include "system.h"

namespace varno {

namespace {

// Row 2 of the check area, in red, below the confirmation line of the
// command; the console's window is left as it was.
void ShowRefusal(System& s, std::string text) {
  const WindowState where = s.console.SaveWindow();
  UseCheckArea(s);
  text.resize(std::min<size_t>(text.size(), kCheckRight - kCheckLeft));
  s.console.WriteStringAt(2, 2, text, 0x4F);
  s.console.RestoreWindow(where);
}

}  // namespace

std::string_view Piece(std::string_view text, size_t from, size_t count) {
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
  ShowRefusal(
      s, " " + name + " not written: " + std::strerror(err) + "; " + NotOnDiskText(s.log) + " not on disk ");
}

}  // namespace varno
