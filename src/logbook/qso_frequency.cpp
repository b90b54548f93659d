// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/qso_frequency.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "logbook/radio_band.h"
#include "logbook/side_writer.h"
#include "platform/backends.h"
#include "system.h"

namespace varno {

namespace {

std::optional<uint64_t> Number(std::string_view text, size_t most_digits) {
  if (text.empty() || text.size() > most_digits) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Line(uint16_t n, uint64_t hz) { return std::to_string(n) + " " + std::to_string(hz) + "\n"; }

// On the writer's thread: what the file is to hold, as new lines at its
// end where it holds the rest, else whole through a temporary file.
std::optional<SideNotice> WriteChanges(FrequencyFile& file) {
  if (file.hz == file.on_disk) return std::nullopt;
  std::string lines;
  bool only_new = !file.behind;
  for (auto it = file.on_disk.begin(); only_new && it != file.on_disk.end(); ++it) {
    const auto found = file.hz.find(it->first);
    only_new = found != file.hz.end() && found->second == it->second;
  }
  if (only_new)
    for (const auto& [n, hz] : file.hz)
      if (!file.on_disk.contains(n)) lines += Line(n, hz);
  const std::string text = only_new ? lines : QsoFrequencyText(file.hz);
  const int err =
      only_new ? file.files->WriteAt(file.name, file.bytes, text) : file.files->WriteWhole(file.name, text);
  if (err == 0) {
    file.bytes = only_new ? file.bytes + text.size() : text.size();
    file.on_disk = file.hz;
    file.behind = false;
    return std::nullopt;
  }
  // Once for each time the file stops taking lines; logging goes on.
  const bool said = file.behind;
  file.behind = true;
  if (said) return std::nullopt;
  return SideNotice{SideNotice::kRadioFault, "Radio: " + file.name + " not written: " + std::strerror(err)};
}

}  // namespace

std::string QsoFrequencyText(const std::map<uint16_t, uint64_t>& hz) {
  std::string text;
  for (const auto& [n, value] : hz) text += Line(n, value);
  return text;
}

void LoadQsoFrequencies(System& s) {
  QsoFrequencies& frequencies = s.frequencies;
  if (!frequencies.kept) return;
  frequencies.file_name = s.log.log_name + ".FRQ";
  s.files.RemoveLeftovers(frequencies.file_name);
  auto file = std::make_shared<FrequencyFile>();
  file->files = &s.pc.files();
  // Looked up once: the writer's thread never asks the folder for names.
  file->name = s.files.ResolveFileName(frequencies.file_name);
  frequencies.file = file;
  s.side_writer.SetWrite(SideWriter::Stream::kFrequencies, [file] { return WriteChanges(*file); });
  if (!s.files.FileExists(frequencies.file_name)) return;
  const std::string data = s.files.ReadFile(frequencies.file_name);
  // A line written otherwise than the program writes it (a CR, blanks)
  // makes the file one to write again whole.
  bool damaged = false;
  size_t dropped = 0;
  for (size_t start = 0; start < data.size();) {
    size_t end = data.find('\n', start);
    // A line that a crash cut short has no line end: it is not read.
    const bool cut = end == std::string::npos;
    if (cut) end = data.size();
    const std::string_view raw = std::string_view(data).substr(start, end - start);
    start = end + 1;
    const std::string_view line = Trimmed(raw);
    const size_t blank = line.find_first_of(" \t");
    const std::optional<uint64_t> n =
        blank == std::string_view::npos ? std::nullopt : Number(line.substr(0, blank), 4);
    const std::optional<uint64_t> hz = n ? Number(Trimmed(line.substr(blank)), 14) : std::nullopt;
    // A QSO the log does not hold (a log put back from elsewhere) has no
    // frequency here.
    const bool taken = !cut && hz && *n >= 1 && *n < s.log.next_qso;
    if (!taken || Line(static_cast<uint16_t>(*n), *hz) != std::string(raw) + "\n") damaged = true;
    if (!taken) {
      if (!line.empty()) ++dropped;  // an empty line loses nothing
      continue;
    }
    frequencies.hz[static_cast<uint16_t>(*n)] = *hz;  // the last line of a QSO holds
  }
  file->hz = file->on_disk = frequencies.hz;
  file->bytes = data.size();
  file->behind = damaged;
  if (dropped > 0)
    s.pc.PostRadioFault("Radio: " + file->name + ": " + std::to_string(dropped) +
                        (dropped == 1 ? " line not read" : " lines not read"));
}

void KeepQsoFrequency(System& s, uint16_t n) {
  QsoFrequencies& frequencies = s.frequencies;
  if (!frequencies.kept) return;
  const uint64_t hz = s.pc.RadioFrequency();
  if (hz == 0) return;  // the radio is not heard: the band edge stands for it
  frequencies.hz[n] = hz;
  if (!s.side_writer.Queue(SideWriter::Stream::kFrequencies, false,
                           [file = frequencies.file, n, hz] { file->hz[n] = hz; }))
    WriteQsoFrequencies(s);
}

void WriteQsoFrequencies(System& s) {
  QsoFrequencies& frequencies = s.frequencies;
  if (!frequencies.kept) return;
  // Each line is on disk since its QSO was logged: written only where the
  // file lacks some.
  s.side_writer.Queue(SideWriter::Stream::kFrequencies, true,
                      [file = frequencies.file, hz = frequencies.hz] { file->hz = hz; });
}

uint64_t QsoFrequencyHz(const System& s, uint16_t n) {
  const auto found = s.frequencies.hz.find(n);
  if (found == s.frequencies.hz.end()) return 0;
  const uint8_t band = s.log.committed.at(n).band;
  return BandForFrequency(found->second, 0) == band ? found->second : 0;
}

}  // namespace varno
