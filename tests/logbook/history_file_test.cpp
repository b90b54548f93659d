// SPDX-License-Identifier: GPL-3.0-or-later
// The call history's files on the real file system: loaded on its own
// thread with its faults said once, and built from earlier logs.

#include "logbook/history_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "logbook/qso_record.h"
#include "scoring/county_table.h"
#include "support/scripted.h"

namespace varno {
namespace {

// Checks what the history loader and the builder make of real files. Each test gets a fresh
// scratch folder, writes its input there with Put and hands the path on. Most loads go through
// Load, which runs a HistoryLoader to its end and gathers what it put on the shelf and the notice
// it left with the scripted machine. BuildHistoryFromLogs is called directly and answers with text
// and an error string instead.
class HistoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/varno-history-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the path is returned. A name used again replaces the earlier file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string folder_;
  ScriptedMachine machine_{"/nonexistent"};
};

// What a loader leaves once its thread is done.
struct Loaded {
  bool ready;
  size_t calls;
  std::string fault;
};

Loaded Load(const std::string& path, ScriptedMachine& machine) {
  // Declared outside the block so that the shelf outlives the loader, which is gone before the
  // result is read.
  std::shared_ptr<const HistoryShelf> shelf;
  {
    HistoryLoader loader(path, machine.pc());
    loader.Finish();
    shelf = loader.Shelf();
  }
  const CallHistory* history = shelf->Ready();
  return {history != nullptr, history ? history->calls.size() : 0, machine.pc().TakeDeviceFault()};
}

TEST_F(HistoryFileTest, FiftyThousandCallsAndTheSkippedLinesInOneNotice) {
  std::string text = "# a contest's worth and more\n";
  // The number after the X makes each call distinct, from LA0X0 to LA9X49999.
  for (int i = 0; i < 50000; ++i) text += "LA" + std::to_string(i % 10) + "X" + std::to_string(i) + " A\n";
  // Of these three lines one adds a call and two are skipped, hence 50000 + 1 calls. The # line at
  // the top counts as neither.
  text += "LA1ABC/A A\nLA1ABC A B\nLB2XY 599\n";
  const Loaded loaded = Load(Put("H.TXT", text), machine_);
  EXPECT_TRUE(loaded.ready);
  EXPECT_EQ(loaded.calls, 50001u);
  EXPECT_EQ(loaded.fault, "History: 50 001 calls, 50 001 with a county, 2 lines skipped");
}

// The files operators keep from other loggers, as they write them.
TEST_F(HistoryFileTest, TheFilesOfOtherLoggersLoad) {
  CountyTable counties;
  FillBuiltInCounties(counties);
  // The letter Ø comes as UTF-8 (C3 98) in the first case but as the single byte D8 in the last,
  // even behind a UTF-8 byte order mark; both must lead to a county. Letter 0 means that no county
  // is proposed.
  const struct {
    const char* what;
    std::string bytes;
    const char* notice;
    const char* call;  // and the letter proposed for it
    char letter;
  } cases[] = {
      {"TLF's initial exchange", "# NRAU county\nLA1ABC,OSL\nLB2XY,TRO\nLA3ZZ,TR\xC3\x98\nLA4PP,HED\n",
       "History: 4 calls, 4 with a county", "LA3ZZ", 'V'},
      {"a call history CSV",
       "!!Order!!,Call,Name,Exch1,UserText,\r\n# LA counties\r\nLA1ABC,Ole,OSL,,\r\nLB2XY,Kari,,,\r\n"
       "LA3ZZ,Per,TROE,QRP,\r\n",
       "History: 3 calls, 2 with a county", "LA3ZZ", 'V'},
      {"a super check partial list",
       "# MASTER.SCP\n# 2026-12-01\nDL1ABC\nLA1ABC\nOH0/LA3ZZ\nLB2XY\nK1AR\nEA8/DL1ABC\n",
       "History: 6 calls, 0 with a county", "LA1ABC", 0},
      {"calls with their county", "LA1K/A\nla2xy/c\nLA3ZZ/v\n", "History: 3 calls, 3 with a county", "LA2XY",
       'C'},
      {"a Windows editor's", "\xEF\xBB\xBFLA1ABC;osl\r\nLB2XY;\xD8st\r\nLA3ZZ A B\r\n",
       "History: 2 calls, 2 with a county, 1 line skipped", "LB2XY", 'B'},
  };
  for (const auto& c : cases) {
    std::shared_ptr<const HistoryShelf> shelf;
    {
      HistoryLoader loader(Put("H.TXT", c.bytes), machine_.pc());
      loader.Finish();
      shelf = loader.Shelf();
    }
    // Fatal, because the lookup below dereferences the history.
    ASSERT_NE(shelf->Ready(), nullptr) << c.what;
    EXPECT_EQ(machine_.pc().TakeDeviceFault(), c.notice) << c.what;
    EXPECT_EQ(shelf->Ready()->LetterOf(c.call, counties), c.letter) << c.what;
  }
}

TEST_F(HistoryFileTest, AMissingFileIsNamed) {
  EXPECT_EQ(Load(Put("ONE.TXT", "LA1ABC A\n"), machine_).fault, "History: 1 call, 1 with a county");
  const Loaded missing = Load(folder_ + "/NONE.TXT", machine_);
  EXPECT_FALSE(missing.ready);
  EXPECT_EQ(missing.fault, "History: " + folder_ + "/NONE.TXT: No such file or directory, not loaded");
}

// A folder, a pipe without a writer, an endless device or a file far too
// large: each refused at once in one line, and the loader ends.
TEST_F(HistoryFileTest, OnlyARegularFileOfAFewMegabytesIsRead) {
  // A plain open for reading would block on a pipe that has no writer, and Finish would then never
  // return.
  const std::string fifo = folder_ + "/PIPE";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = Put("BIG.TXT", "");
  // One byte past the limit, reached by setting the size instead of writing megabytes.
  std::filesystem::resize_file(big, kLargestHistory + 1);
  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {folder_, "Is a directory"},
      {fifo, "not a plain file"},
      {"/dev/zero", "not a plain file"},
      {big, "larger than 16 MB"},
  };
  for (const auto& c : cases) {
    const Loaded loaded = Load(c.path, machine_);
    EXPECT_FALSE(loaded.ready) << c.path;
    EXPECT_EQ(loaded.fault, "History: " + c.path + ": " + c.why + ", not loaded");
    std::string error;
    // The builder refuses the same paths for the same reasons, but without the loader's "History:
    // " and ", not loaded" around them.
    EXPECT_EQ(BuildHistoryFromLogs({c.path}, error), "") << c.path;
    EXPECT_EQ(error, c.path + ": " + c.why);
  }
}

std::string Record(const char* call) {
  QsoRecord qso = EmptyQsoRecord();
  qso.nr = NrText(1);
  qso.date = "221226";
  qso.time = "1705";
  qso.call = call;
  // The length is passed because a record is raw bytes and may hold zeros, which would end a C
  // string early.
  return std::string(reinterpret_cast<const char*>(&qso), sizeof qso);
}

TEST_F(HistoryFileTest, BuiltFromTheLogsInTheirOrder) {
  // Both records have the same number, date and time, so only the order of the logs can decide: C
  // from the second replaces A, leaving one call from two records.
  const std::string first = Put("A.LOG", Record("LA1ABC/A")), second = Put("B.LOG", Record("LA1ABC/C"));
  std::string error;
  EXPECT_EQ(BuildHistoryFromLogs({first, second}, error),
            "# varno call history: 1 calls from 2 logs\nLA1ABC C\n");
  EXPECT_EQ(error, "");
  // One unreadable log fails the whole build, although A.LOG alone would give a call.
  EXPECT_EQ(BuildHistoryFromLogs({first, folder_ + "/C.LOG"}, error), "");
  EXPECT_EQ(error, folder_ + "/C.LOG: No such file or directory");
}

}  // namespace
}  // namespace varno
