// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/qso_frequency.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "logbook/radio_band.h"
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

std::string Line(uint16_t n, uint64_t hz) { return std::to_string(n) + " " + std::to_string(hz) + "\n"; }

// Once for each time the file stops taking lines; logging goes on.
void SayNotWritten(System& s, int err) {
  s.pc.PostRadioFault("Radio: " + s.frequencies.file_name + " not written: " + std::strerror(err));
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
  if (!s.files.FileExists(frequencies.file_name)) return;
  const std::string data = s.files.ReadFile(frequencies.file_name);
  // A line that a crash cut short has no line end: it is not read.
  bool damaged = !data.empty() && data.back() != '\n';
  size_t start = 0;
  for (size_t end; (end = data.find('\n', start)) != std::string::npos;) {
    const std::string_view line = std::string_view(data).substr(start, end - start);
    start = end + 1;
    const size_t blank = line.find(' ');
    const std::optional<uint64_t> n =
        blank == std::string_view::npos ? std::nullopt : Number(line.substr(0, blank), 4);
    const std::optional<uint64_t> hz = n ? Number(line.substr(blank + 1), 14) : std::nullopt;
    // A QSO the log does not hold (a log put back from elsewhere) has no
    // frequency here.
    if (!hz || *n < 1 || *n >= s.log.next_qso) {
      damaged = true;
      continue;
    }
    frequencies.hz[static_cast<uint16_t>(*n)] = *hz;  // the last line of a QSO holds
  }
  frequencies.file_bytes = data.size();
  if (damaged) frequencies.behind = true;
}

void KeepQsoFrequency(System& s, uint16_t n) {
  QsoFrequencies& frequencies = s.frequencies;
  if (!frequencies.kept) return;
  const uint64_t hz = s.pc.RadioFrequency();
  if (hz == 0) return;  // the radio is not heard: the band edge stands for it
  frequencies.hz[n] = hz;
  const bool was_behind = frequencies.behind;
  int err = 0;
  if (was_behind) {
    err = WriteQsoFrequencies(s);
  } else {
    const std::string line = Line(n, hz);
    err = s.files.TryWriteFileAt(frequencies.file_name, frequencies.file_bytes, line);
    if (err == 0) frequencies.file_bytes += line.size();
  }
  if (err != 0) {
    frequencies.behind = true;
    if (!was_behind) SayNotWritten(s, err);
  }
}

int WriteQsoFrequencies(System& s) {
  QsoFrequencies& frequencies = s.frequencies;
  if (!frequencies.kept) return 0;
  const std::string text = QsoFrequencyText(frequencies.hz);
  const int err = s.files.TryWriteFile(frequencies.file_name, text);
  if (err == 0) {
    frequencies.file_bytes = text.size();
    frequencies.behind = false;
  }
  return err;
}

uint64_t QsoFrequencyHz(const System& s, uint16_t n) {
  const auto found = s.frequencies.hz.find(n);
  if (found == s.frequencies.hz.end()) return 0;
  const uint8_t band = s.log.committed.at(n).band;
  return BandForFrequency(found->second, 0) == band ? found->second : 0;
}

}  // namespace varno
