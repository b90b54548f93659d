// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/practice_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/posix_file_system.h"
#include "practice/keying.h"

namespace varno {
namespace {

// A practice run is driven without a screen or a keyer: keyed text is pushed into a CharTap, Pump
// is called with a tick as its horizon, and the record TEST.SIM is read back from disk. Begin must
// come first, since it writes the header that the transmission lines follow. The same seed, start
// data and entries must give the same record, which lets one test compare two runs byte for byte.
// Reading the settings is tested apart, from text alone.
TEST(ReadPracticeSettings, TakesTheLastOfEachNameInRange) {
  struct Case {
    const char* text;
    double activity;
    int minutes;
    bool qsk;
  };
  // The defaults are 6, 60 and off, and a value that cannot be used leaves its default standing
  // without spoiling the other names.
  const Case cases[] = {
      {"", 6, 60, false},
      {"ACTIVITY 12\nMINUTES 30\nQSK ON\n", 12, 30, true},
      {"ACTIVITY 12\nACTIVITY 3\n", 3, 60, false},            // the later header wins
      {"ACTIVITY 64\n", 64, 60, false},                       // 32 callers a CQ
      {"ACTIVITY 65\n", 6, 60, false},                        // one over
      {"ACTIVITY 99\nMINUTES 0\nQSK MAYBE\n", 6, 60, false},  // out of range: the default
      {"12.4 LA3QQ/F LA3QQ/F\nMINUTES 5\n", 6, 5, false},     // among the record's lines
  };
  for (const Case& c : cases) {
    const PracticeSettings s = ReadPracticeSettings(c.text);
    EXPECT_EQ(s.activity, c.activity) << c.text;
    EXPECT_EQ(s.minutes, c.minutes) << c.text;
    EXPECT_EQ(s.qsk, c.qsk) << c.text;
  }
}

// Each test gets a temporary folder of its own, so no record is left over from another test.
class PracticeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/varno-practice-XXXXXX";
    folder_ = mkdtemp(name);
    files_ = std::make_unique<PosixFileSystem>(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Sim() const {
    std::string text;
    files_->ReadWhole("TEST.SIM", text);
    return text;
  }
  // Every field is fixed, the start time included; a real clock here would make the records of two
  // runs differ.
  PracticeStart Start() const {
    PracticeStart start;
    start.sim_name = "TEST.SIM";
    FillBuiltInCounties(start.counties);
    start.own_call = "LA9XX/B";
    start.own_county_letter = "B";
    start.version = "1.0.0";
    start.started = "2026-12-22 17:05:30";
    start.start_tick = 50;
    return start;
  }
  std::string folder_;
  std::unique_ptr<PosixFileSystem> files_;
};

TEST_F(PracticeRunTest, TheRecordHasItsHeaderThenALinePerTransmissionAsItStarts) {
  PracticeRun run(*files_, 8);
  std::string fault;
  ASSERT_TRUE(run.Begin(Start(), fault)) << fault;
  EXPECT_EQ(
      Sim(),
      "VARNO PRACTICE 1.0.0\nSEED 8\nSTART 2026-12-22 17:05:30\nACTIVITY 6\nNOISE 5\nQSB 5\nQRN 3\nQRM ON\n"
      "QSK OFF\nMINUTES 60\nSTATIONS 300 MADE\n");
  const size_t header = Sim().size();
  CharTap tap;
  uint64_t tick = 100;
  // Whether anybody answers a CQ is left to the simulation, so up to four are sent, stopping as
  // soon as the record has grown past its header.
  for (int n = 0; n < 4 && Sim().size() == header; ++n) {
    std::vector<TapEntry> entries;
    tick = testing::KeyText(entries, "CQ TEST LA9XX/B", tick);
    testing::PushAll(tap, entries);
    tick += 2000;
    run.Pump(&tap, tick);
  }
  std::istringstream lines(Sim());
  std::string line;
  int transmissions = 0;
  // The form is seconds with one decimal, a call with its county letter or a JW or JX call without
  // one, then the text sent. regex_match must fit the whole line.
  const std::regex form(R"(\d+\.\d (L[A-N]\d[A-Z]{1,3}/[A-Z]|J[WX]\d[A-Z]{1,3}) .+)");
  while (std::getline(lines, line))
    if (line[0] >= '0' && line[0] <= '9') {
      EXPECT_TRUE(std::regex_match(line, form)) << line;
      ++transmissions;
    }
  EXPECT_GT(transmissions, 0);
}

TEST_F(PracticeRunTest, AnEntryAfterTheHorizonWaitsForTheNextPump) {
  PracticeRun one(*files_, 8);
  std::string fault;
  ASSERT_TRUE(one.Begin(Start(), fault));
  CharTap tap;
  std::vector<TapEntry> entries;
  // Fifteen characters of 11 ticks from tick 100 end at 265. The C ends at 108 and the Q starts at
  // 111, so a horizon of 110 falls between them.
  const uint64_t end = testing::KeyText(entries, "CQ TEST LA9XX/B", 100);
  testing::PushAll(tap, entries);
  one.Pump(&tap, 110);  // only the C is heard so far
  one.Pump(&tap, end + 2000);
  const std::string split = Sim();

  // The second run must write its record from nothing; seed and start are the same, so only the
  // extra Pump sets the two apart.
  std::filesystem::remove(folder_ + "/TEST.SIM");
  PracticeRun two(*files_, 8);
  ASSERT_TRUE(two.Begin(Start(), fault));
  testing::PushAll(tap, entries);
  two.Pump(&tap, end + 2000);
  EXPECT_EQ(Sim(), split);
}

// A disk that takes no more: the record stops, and the operator is told
// once.
TEST_F(PracticeRunTest, ARecordTheDiskRefusesIsToldOnce) {
  class Full final : public PosixFileSystem {
   public:
    using PosixFileSystem::PosixFileSystem;
    // Only writing fails, by returning the errno value whose system text appears in the message
    // below; everything else works on the real folder.
    int WriteAt(const std::string&, uint64_t, std::string_view) override { return ENOSPC; }
  } full(folder_);
  PracticeRun run(full, 8);
  std::string fault;
  EXPECT_FALSE(run.Begin(Start(), fault));
  EXPECT_EQ(fault, "Practice record TEST.SIM not written: No space left on device");
  // Begin gives the fault to its caller and also keeps it for TakeFault, which hands it out once
  // and is empty afterwards.
  EXPECT_EQ(run.TakeFault(), fault);
  EXPECT_EQ(run.TakeFault(), "");
  CharTap tap;
  std::vector<TapEntry> entries;
  testing::KeyText(entries, "CQ TEST LA9XX/B", 100);
  testing::PushAll(tap, entries);
  run.Pump(&tap, 3000);  // the stations go on
  // A false result from Begin means the record could not be written, not that the run has not
  // begun.
  EXPECT_TRUE(run.Begun());
}

}  // namespace
}  // namespace varno
