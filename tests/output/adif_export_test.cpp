// SPDX-License-Identifier: GPL-3.0-or-later
// The ADIF export: the field rule, the century of the dates, the cleaning
// of calls and RSTs, and the file read back by a reader of our own.

#include "output/adif_export.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "output/golden_log.h"
#include "support/system_rig.h"

namespace varno {
namespace {

using testing::AddGoldenContest;
using testing::AddLoggedQso;
using testing::Harness;
using testing::RunOnSystem;
using testing::SystemRig;

TEST(AdifField, GivesTagLengthValueAndABlank) {
  struct Case {
    const char* tag;
    std::string value;
    const char* type;
    std::string field;
  };
  const Case cases[] = {
      {"<call:", "LA1ABC/A", "", "<call:8>LA1ABC/A "},
      {"<qso_date:", "19991221", "d", "<qso_date:8:d>19991221 "},
      {"<rst_sent:", "", "", "<rst_sent:0> "},
      {"<band:", "40m", "", "<band:3>40m "},
      {"<call:", std::string(12, 'X'), "", "<call:12>" + std::string(12, 'X') + " "},
  };
  for (const Case& c : cases) EXPECT_EQ(AdifField(c.tag, c.value, c.type), c.field) << c.value;
}

TEST(AdifDate, YearsAbove90AreOfTheNineteenHundreds) {
  struct Case {
    const char* stored;
    const char* exported;
  };
  const Case cases[] = {
      {"211299", "19991221"},
      {"010191", "19910101"},
      {"150695", "19950615"},
      {"311290", "20901231"},
      {"010100", "20000101"},
      {"150626", "20260615"},
      {"010189", "20890101"},
      // Not a year at all: the rule still gives its century.
      {"0101ab", "20ab0101"},
      {"", "20"},
  };
  for (const Case& c : cases) EXPECT_EQ(AdifDate(c.stored), c.exported) << c.stored;
}

// A QSO with LA1ABC/A on 21 December 1999 at 1234 on 80 m, 599 both ways.
TEST(WriteAdifExport, WritesTwoLinesPerQso) {
  SystemRig rig;
  System& s = rig.s();
  AddLoggedQso(s, "LA1ABC/A");
  s.log.committed[1].date = "211299";
  s.log.committed[1].time = "1234";
  EXPECT_EQ(WriteAdifExport(s, "050100"),
            "Export from VARNO ver 4.3\xE1 *** LA9XX/B *** 050100 <eoh>\r\n"
            "<call:8>LA1ABC/A <qso_date:8:d>19991221 <time_on:4>1234 <band:3>80m \r\n"
            "<mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <eor>\r\n");
}

// A wiped QSO is deleted for the logbook the file is uploaded to: it is
// left out, and every other byte stays as it was.
TEST(WriteAdifExport, LeavesWipedQsosOut) {
  SystemRig rig;
  System& s = rig.s();
  AddLoggedQso(s, "LA1ABC/A");
  AddLoggedQso(s, "LA2XYZ/C");
  AddLoggedQso(s, "LA3QQ/C");
  for (uint16_t n = 1; n <= 3; ++n) {
    s.log.committed[n].date = "211299";
    s.log.committed[n].time = "1234";
  }
  s.log.committed[2].nr = "\xFE\xFE\xFE\xFE";
  EXPECT_EQ(WriteAdifExport(s, "050100"),
            "Export from VARNO ver 4.3\xE1 *** LA9XX/B *** 050100 <eoh>\r\n"
            "<call:8>LA1ABC/A <qso_date:8:d>19991221 <time_on:4>1234 <band:3>80m \r\n"
            "<mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <eor>\r\n"
            "<call:7>LA3QQ/C <qso_date:8:d>19991221 <time_on:4>1234 <band:3>80m \r\n"
            "<mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <eor>\r\n");
}

TEST(WriteAdifExport, EmptyLogGivesTheHeaderAlone) {
  SystemRig rig;
  EXPECT_EQ(WriteAdifExport(rig.s(), "221226"),
            "Export from VARNO ver 4.3\xE1 *** LA9XX/B *** 221226 <eoh>\r\n");
}

// --- Reading the export back ------------------------------------------------

struct AdifRecord {
  std::vector<std::string> tags;  // in the order written
  std::map<std::string, std::string> values;
};

// A reader of the export: the header up to "<eoh>", then fields
// "<tag:length>" or "<tag:length:type>" up to "<eor>". Each value is taken
// as the declared number of bytes and must be the whole text up to the
// field's blank, so a length that does not match its value fails the test.
std::vector<AdifRecord> ReadAdif(const std::string& text) {
  std::vector<AdifRecord> records;
  size_t at = text.find("<eoh>");
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return records;
  at += 5;
  AdifRecord record;
  for (;;) {
    at = text.find('<', at);
    if (at == std::string::npos) break;
    const size_t close = text.find('>', at);
    EXPECT_NE(close, std::string::npos);
    if (close == std::string::npos) break;
    const std::string head = text.substr(at + 1, close - at - 1);
    if (head == "eor") {
      records.push_back(record);
      record = {};
      at = close + 1;
      continue;
    }
    const size_t colon = head.find(':');
    EXPECT_NE(colon, std::string::npos) << head;
    const std::string tag = head.substr(0, colon);
    const std::string length_text = head.substr(colon + 1, head.find(':', colon + 1) - colon - 1);
    EXPECT_EQ(length_text.find_first_not_of("0123456789"), std::string::npos) << head;
    EXPECT_TRUE(length_text.size() == 1 || length_text[0] != '0') << "leading zero in " << head;
    const size_t length = std::stoul(length_text);
    const std::string value = text.substr(close + 1, length);
    // The value as a reader that trusts the blanks would see it.
    const std::string up_to_blank = text.substr(close + 1, text.find(' ', close + 1) - close - 1);
    EXPECT_EQ(value, up_to_blank) << tag << ": the length " << length << " does not match its value";
    record.tags.push_back(tag);
    record.values[tag] = value;
    at = close + 1 + length;
  }
  EXPECT_TRUE(record.tags.empty()) << "a record without <eor>";
  return records;
}

TEST(ReadAdif, CatchesALengthThatDoesNotMatchItsValue) {
  EXPECT_NONFATAL_FAILURE(ReadAdif("x <eoh>\r\n<call:3>LA1AB <eor>\r\n"), "does not match");
  EXPECT_NONFATAL_FAILURE(ReadAdif("x <eoh>\r\n<call:6>LA1AB <eor>\r\n"), "does not match");
}

const std::vector<std::string> kTags = {"call", "qso_date", "time_on", "band",
                                        "mode", "rst_sent", "rst_rcvd"};

TEST(WriteAdifExport, ReadsBackWithEveryLengthRight) {
  SystemRig rig;
  System& s = rig.s();
  AddGoldenContest(s);
  const std::string adi = WriteAdifExport(s, "120126");
  const std::vector<AdifRecord> records = ReadAdif(adi);
  std::vector<testing::GoldenQso> exported;  // a wiped QSO is left out
  for (const testing::GoldenQso& q : testing::kGoldenQsos)
    if (!q.wiped) exported.push_back(q);
  ASSERT_EQ(records.size(), exported.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const testing::GoldenQso& q = exported[i];
    const AdifRecord& r = records[i];
    EXPECT_EQ(r.tags, kTags) << i;
    EXPECT_EQ(r.values.at("call"), std::string(q.call).substr(0, 12));
    EXPECT_EQ(r.values.at("qso_date"), "20260110");
    EXPECT_EQ(r.values.at("time_on"), q.time);
    EXPECT_EQ(r.values.at("band"), q.band == 1 ? "80m" : "40m");
    EXPECT_EQ(r.values.at("mode"), "CW");
    EXPECT_EQ(r.values.at("rst_sent"), "599");
    EXPECT_EQ(r.values.at("rst_rcvd"), q.rst_rcvd);
  }
}

// Stored values go out cut and without blanks, unchecked otherwise.
TEST(WriteAdifExport, CutsCallsAndRstsAndDropsTheirBlanks) {
  struct Case {
    std::string call, rst_sent, rst_rcvd, date;
    uint8_t band;
    bool wiped;
    std::map<std::string, std::string> values;
  };
  const Case cases[] = {
      {"LA1ABCDEFG/PA",
       "599",
       "599",
       "311291",
       1,
       false,
       {{"call", "LA1ABCDEFG/P"}, {"rst_sent", "599"}, {"rst_rcvd", "599"}, {"qso_date", "19911231"}}},
      {"LA1ABCDEFGH/PA",
       "59",
       "5 9",
       "010100",
       2,
       false,
       {{"call", "LA1ABCDEFGH/"}, {"rst_sent", "59"}, {"rst_rcvd", "59"}, {"band", "40m"}}},
      {"LA1 ABC/A",
       "",
       " 59",
       "311290",
       1,
       false,
       {{"call", "LA1ABC/A"}, {"rst_sent", ""}, {"rst_rcvd", "59"}, {"qso_date", "20901231"}}},
      // Only the first twelve characters lose their blanks; the cut comes first.
      {"LA1ABC/A    XY", "599", "599", "010199", 1, false, {{"call", "LA1ABC/A"}, {"qso_date", "19990101"}}},
  };
  for (const Case& c : cases) {
    SystemRig rig;
    System& s = rig.s();
    AddLoggedQso(s, c.call, 1, c.band);
    QsoRecord& qso = s.log.committed[1];
    qso.rst_sent = c.rst_sent;
    qso.rst_rcvd = c.rst_rcvd;
    qso.date = c.date;
    if (c.wiped) qso.nr = kWipedNr;
    const std::vector<AdifRecord> records = ReadAdif(WriteAdifExport(s, "010126"));
    ASSERT_EQ(records.size(), 1u) << c.call;
    EXPECT_EQ(records[0].tags, kTags) << c.call;
    for (const auto& [tag, value] : c.values) EXPECT_EQ(records[0].values.at(tag), value) << c.call;
  }
}

TEST(ExportAdif, WritesTheFileDatedByTheRealTimeClock) {
  Harness h;
  h.machine().SetUtc(1999, 12, 31, 23, 59, 0);
  RunOnSystem(h, [](System& s) { ExportAdif(s); });
  EXPECT_EQ(h.File("TEST.ADI"), "Export from VARNO ver 4.3\xE1 *** LA9XX/B *** 311299 <eoh>\r\n");
  EXPECT_FALSE(h.HasFile(".TEST.ADI.tmp"));
}

}  // namespace
}  // namespace varno
