// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/cabrillo_log.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/version.h"
#include "output/adif_export.h"
#include "output/output_file.h"
#include "scoring/score.h"
#include "system.h"

namespace varno {

namespace {

// The letters of code page 865 from 80h to A5h in ASCII.
constexpr std::array<std::string_view, 0xA6 - 0x80> kLetters = {
    "C", "u",  "e",  "a", "a", "a", "aa", "c", "e", "e", "e", "i",  "i", "i",  "A", "AA",  // 80h-8Fh
    "E", "ae", "AE", "o", "o", "o", "u",  "u", "y", "O", "U", "oe", "?", "OE", "?", "?",   // 90h-9Fh
    "a", "i",  "o",  "u", "n", "N",                                                        // A0h-A5h
};

bool IsAscii(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }
bool IsSmall(char c) { return c >= 'a' && c <= 'z'; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

// A byte that is not printable ASCII as ASCII: its letter, or "?".
std::string_view LetterOf(uint8_t byte) {
  if (byte >= 0x80 && byte < 0x80 + kLetters.size()) return kLetters[byte - 0x80];
  if (byte == 0xE1) return "ss";
  return "?";
}

// The first letter a byte is written with, or 0 when it is no letter.
char WrittenLetter(char c) {
  const auto byte = static_cast<uint8_t>(c);
  const char first = IsAscii(byte) ? c : LetterOf(byte)[0];
  return IsSmall(first) || IsCapital(first) ? first : 0;
}

// Whether a byte is written as a small letter.
bool WrittenSmall(char c) { return IsSmall(WrittenLetter(c)); }

// Whether the letter at i stands in a word of capitals: the other letters
// of its word, two at least, are all capitals (FoRDE with a small o-slash
// typed among capitals). One capital beside it is no such word: Bo is a
// name with a capital and a small letter.
bool AmongCapitals(std::string_view text, size_t i) {
  int capitals = 0;
  for (size_t j = i; j > 0 && WrittenLetter(text[j - 1]); --j, ++capitals)
    if (WrittenSmall(text[j - 1])) return false;
  for (size_t j = i + 1; j < text.size() && WrittenLetter(text[j]); ++j, ++capitals)
    if (WrittenSmall(text[j])) return false;
  return capitals >= 2;
}

// The host's text of the contest name, not code page 865: every byte
// beyond printable ASCII becomes "?", so none can break the line.
std::string HostText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c < 0x20 || c > 0x7E) c = '?';
  return out;
}

// A value of a QSO line: ASCII, and one word.
std::string Column(std::string_view cp865) {
  std::string value = CabrilloText(cp865);
  value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
  return value;
}

// The value and blanks to width; a wider value as it is.
std::string Padded(std::string value, size_t width) {
  if (value.size() < width) value.append(width - value.size(), ' ');
  return value;
}

// The lines of the file, each ended with CR LF.
class Lines {
 public:
  // "TAG: value", or the tag alone when there is no value.
  void Tag(std::string_view tag, std::string_view value) {
    bytes_ += tag;
    bytes_ += ":";
    if (!value.empty()) {
      bytes_ += " ";
      bytes_ += value;
    }
    bytes_ += "\r\n";
  }
  void Line(std::string_view line) {
    bytes_ += line;
    bytes_ += "\r\n";
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace

std::string CabrilloText(std::string_view cp865) {
  std::string out;
  out.reserve(cp865.size());
  for (size_t i = 0; i < cp865.size(); ++i) {
    const auto byte = static_cast<uint8_t>(cp865[i]);
    if (IsAscii(byte)) {
      out += cp865[i];
      continue;
    }
    const std::string_view ascii = LetterOf(byte);
    if (IsSmall(ascii[0]) && AmongCapitals(cp865, i)) {
      // A small letter in a word of capitals is written as capitals
      // (FOERDE): the case of the word, not of the one key, is meant.
      for (const char c : ascii) out += static_cast<char>(c - 'a' + 'A');
    } else if (ascii.size() == 2 && IsCapital(ascii[1]) && i + 1 < cp865.size() &&
               WrittenSmall(cp865[i + 1])) {
      // A capital spelled with two letters is a capital and a small one
      // before small letters (Aasen, Oerland), two capitals elsewhere (OEST).
      out += ascii[0];
      out += static_cast<char>(ascii[1] - 'A' + 'a');
    } else {
      out += ascii;
    }
  }
  return out;
}

std::string_view PowerCategory(std::string_view watts) {
  size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < watts.size() && watts[i] == ' ') ++i;
  };
  const auto digit = [&] { return i < watts.size() && watts[i] >= '0' && watts[i] <= '9'; };
  skip_blanks();
  int64_t whole = 0;
  bool digits = false, fraction = false;  // fraction: a digit other than 0 after the mark
  for (; digit(); ++i, digits = true) whole = std::min<int64_t>(whole * 10 + (watts[i] - '0'), 1000000);
  if (i < watts.size() && (watts[i] == '.' || watts[i] == ',')) {
    ++i;
    for (; digit(); ++i, digits = true)
      if (watts[i] != '0') fraction = true;
  }
  skip_blanks();
  if (i < watts.size() && (watts[i] == 'W' || watts[i] == 'w')) ++i;
  skip_blanks();
  if (!digits || i != watts.size()) return {};
  const auto above = [&](int64_t limit) { return whole > limit || (whole == limit && fraction); };
  if (above(100)) return "HIGH";
  if (above(5)) return "LOW";
  return "QRP";
}

std::string_view StationCategory(std::string_view own_call) {
  // The parts after the call proper: LA1ABC/P/A is portable in county A.
  for (size_t slash = own_call.find('/'); slash != std::string_view::npos;
       slash = own_call.find('/', slash + 1)) {
    const std::string_view part = own_call.substr(slash + 1, own_call.find('/', slash + 1) - slash - 1);
    if (part == "P" || part == "p") return "PORTABLE";
    if (part == "M" || part == "m") return "MOBILE";
  }
  return "FIXED";
}

std::string CabrilloQsoLine(const QsoRecord& qso, std::string_view own_call, uint64_t hz) {
  // Where the radio's frequency is not known, the band edge stands for the
  // band.
  static_assert(kBands == 2, "a band edge for 80 and 40 m");
  const std::string khz = hz != 0 ? Console::NumberText(static_cast<int64_t>(hz / 1000), 5)
                                  : std::string(qso.band == 2 ? " 7000" : " 3500");
  const std::string ymd = AdifDate(qso.date.view());
  std::string date = ymd.substr(0, 4);
  if (ymd.size() > 4) date += "-" + ymd.substr(4, 2);
  if (ymd.size() > 6) date += "-" + ymd.substr(6);
  std::string line = IsWiped(qso) ? "X-QSO: " : "QSO: ";
  line += khz;
  line += " CW ";
  line += date + " ";
  line += Padded(Column(qso.time.view()), 4) + " ";
  line += Padded(Column(own_call), 13) + " ";
  line += Padded(Column(qso.rst_sent.view()), 3) + " ";
  line += Padded(Column(qso.msg_sent.view()), 6) + " ";
  line += Padded(Column(qso.call.view()), 13) + " ";
  line += Padded(Column(qso.rst_rcvd.view()), 3) + " ";
  line += Column(qso.msg_rcvd.view());
  return line;
}

std::string WriteCabrilloLog(const System& s, std::string_view version) {
  const StationParameters& station = s.station;
  const OutputState& output = s.output;
  Lines out;
  out.Tag("START-OF-LOG", "3.0");
  out.Tag("CREATED-BY", "varno " + std::string(version));
  out.Tag("CONTEST", output.cabrillo_contest.empty() ? std::string(kCabrilloContest)
                                                     : HostText(output.cabrillo_contest));
  out.Tag("CALLSIGN", CabrilloText(station.own_call.view()));
  out.Tag("LOCATION", CabrilloText(station.own_county_abbrev.view()));
  out.Tag("CATEGORY-OPERATOR", "SINGLE-OP");
  out.Tag("CATEGORY-MODE", "CW");
  out.Tag("CATEGORY-BAND", "ALL");
  out.Tag("CATEGORY-TRANSMITTER", "ONE");
  // Only a power the operator gave in this run's PRINTLOG is claimed.
  if (output.power_asked) {
    const std::string_view power = PowerCategory(output.max_power.view());
    if (!power.empty()) out.Tag("CATEGORY-POWER", power);
  }
  out.Tag("CATEGORY-STATION", StationCategory(station.own_call.view()));
  out.Tag("CLAIMED-SCORE", std::to_string(ContestScore(s)));
  out.Tag("NAME", CabrilloText(station.operator_name.view()));
  out.Tag("ADDRESS", CabrilloText(station.home_address.view()));
  out.Tag("SOAPBOX", "class " + CabrilloText(station.station_class.view()));
  const uint16_t last = std::min<uint16_t>(static_cast<uint16_t>(s.log.next_qso - 1), s.log.log_capacity);
  for (uint16_t n = 1; n <= last; ++n)
    out.Line(CabrilloQsoLine(s.log.committed.at(n), station.own_call.view(), QsoFrequencyHz(s, n)));
  out.Tag("END-OF-LOG", "");
  return std::move(out.bytes());
}

std::string CabrilloFileName(const System& s) { return s.log.log_name + ".CBR"; }

void ExportCabrillo(System& s) {
  WriteOutputFile(s, CabrilloFileName(s), WriteCabrilloLog(s, ProgramVersion()));
}

}  // namespace varno
