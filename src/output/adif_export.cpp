// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/adif_export.h"

#include <algorithm>

#include "logbook/qso_record.h"
#include "output/output_file.h"
#include "system.h"

namespace varno {

namespace {

// The first count characters of text without their blanks.
std::string Cleaned(std::string_view text, size_t count) {
  std::string value(text.substr(0, std::min(count, text.size())));
  // Blanks inside the text go too, and only after the cut, so nothing beyond count moves up: "5
  // 99" cut to 3 gives "59".
  value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
  return value;
}

}  // namespace

std::string AdifField(std::string_view tag, std::string_view value, std::string_view type) {
  std::string field(tag);
  // The length counts the value alone, not the blank after it; an empty value still gives a field,
  // with length 0.
  field += std::to_string(value.size());
  if (!type.empty()) {
    field += ":";
    field += type;
  }
  field += ">";
  field += value;
  field += " ";
  return field;
}

std::string AdifDate(std::string_view date) {
  const std::string_view year = CharactersAt(date, 5, 2);
  // Two digits above 90 are the 1990s; anything else, not a number
  // included, counts as a year of this century.
  const bool digits =
      year.size() == 2 && std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; });
  const bool nineties = digits && (year[0] - '0') * 10 + (year[1] - '0') > 90;
  std::string text = nineties ? "19" : "20";
  // The year's characters go in unchecked: "311299" gives "19991231", but a year that is no number
  // follows "20" as it stands.
  text += year;
  text += CharactersAt(date, 3, 2);
  text += CharactersAt(date, 1, 2);
  return text;
}

std::string AdifMegahertz(uint64_t hz) {
  std::string decimals = std::to_string(hz % 1'000'000);
  // to_string drops leading zeros, which would shift the decimals: 7005000 leaves "5000", padded
  // to "005000" for "7.005000". The remainder has at most six digits, so the count cannot wrap.
  decimals.insert(0, 6 - decimals.size(), '0');
  return std::to_string(hz / 1'000'000) + "." + decimals;
}

std::string WriteAdifExport(const System& s, std::string_view today) {
  // ADIF takes a file that begins with "<" as one without a header, so plain text must come first.
  std::string out = "Export from VARNO ver " + std::string(kVarnoVersion) + " *** " +
                    s.station.own_call.str() + " *** " + std::string(today) + " <eoh>\r\n";
  // next_qso is one past the last QSO: at 1, last is 0 and only the header is written.
  const uint16_t last = std::min<uint16_t>(static_cast<uint16_t>(s.log.next_qso - 1), s.log.log_capacity);
  for (uint16_t n = 1; n <= last; ++n) {
    const QsoRecord& qso = s.log.committed.at(n);
    // A logbook that takes the file would count a deleted QSO as worked.
    if (IsWiped(qso)) continue;
    out += AdifField("<call:", Cleaned(qso.call.view(), 12));
    out += AdifField("<qso_date:", AdifDate(qso.date.view()), "d");
    out += AdifField("<time_on:", qso.time.view());
    out += AdifField("<band:", std::string(BandName(qso.band)) + "m");
    // 0 stands for a frequency not known; the band field then has to do.
    if (const uint64_t hz = QsoFrequencyHz(s, n); hz != 0) out += AdifField("<freq:", AdifMegahertz(hz));
    // The 2 is the length of "CW" written by hand; the two change together.
    out += "\r\n<mode:2>CW ";
    out += AdifField("<rst_sent:", Cleaned(qso.rst_sent.view(), 3));
    out += AdifField("<rst_rcvd:", Cleaned(qso.rst_rcvd.view(), 3));
    out += "<eor>\r\n";
  }
  return out;
}

std::string AdifFileName(const System& s) { return s.log.log_name + ".ADI"; }

void ExportAdif(System& s) { WriteOutputFile(s, AdifFileName(s), WriteAdifExport(s, DateText(s.pc))); }

}  // namespace varno
