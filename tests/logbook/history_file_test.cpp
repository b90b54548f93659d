// SPDX-License-Identifier: GPL-3.0-or-later
// The call history's files on the real file system: loaded on its own
// thread with its faults said once, and built from earlier logs.

#include "logbook/history_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "logbook/qso_record.h"
#include "support/scripted.h"

namespace varno {
namespace {

class HistoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This has to be a writable array, because mkdtemp replaces the six X's in place with the name
    // it has made.
    char name[] = "/tmp/varno-history-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is handed out. Binary mode keeps the raw record bytes unchanged.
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
  std::shared_ptr<const HistoryShelf> shelf;
  {
    HistoryLoader loader(path, machine.pc());
    // The shelf is shared, so it outlives the loader. Leaving the block joins the thread, and only
    // then is the answer from Ready final: null means that nothing was loaded.
    shelf = loader.Shelf();
  }  // joined
  const CallHistory* history = shelf->Ready();
  return {history != nullptr, history ? history->calls.size() : 0, machine.pc().TakeDeviceFault()};
}

TEST_F(HistoryFileTest, FiftyThousandCallsAndTheDamagedLinesInOneNotice) {
  std::string text = "# a contest's worth and more\n";
  // The running number ends each call and keeps them all different, for example LA7X12347 for
  // 12347, so none merge and the count must be exactly 50000.
  for (int i = 0; i < 50000; ++i) text += "LA" + std::to_string(i % 10) + "X" + std::to_string(i) + " A\n";
  // One line has a call with its letter still attached, the other has no letter after the call.
  // The # line at the top is not counted as damaged.
  text += "LA1ABC/A A\nLA1ABC\n";
  const Loaded loaded = Load(Put("H.TXT", text), machine_);
  EXPECT_TRUE(loaded.ready);
  EXPECT_EQ(loaded.calls, 50000u);
  EXPECT_EQ(loaded.fault, "History: 2 damaged lines skipped");
}

TEST_F(HistoryFileTest, AWholeFileSaysNothingAndAMissingOneIsNamed) {
  EXPECT_EQ(Load(Put("H.TXT", "LA1ABC A\n"), machine_).fault, "");
  EXPECT_EQ(Load(Put("ONE.TXT", "LA1ABC A\nLA1ABC\n"), machine_).fault, "History: 1 damaged line skipped");
  const Loaded missing = Load(folder_ + "/NONE.TXT", machine_);
  EXPECT_FALSE(missing.ready);
  EXPECT_EQ(missing.fault, "History: " + folder_ + "/NONE.TXT: No such file or directory");
}

std::string Record(const char* call) {
  QsoRecord qso = EmptyQsoRecord();
  qso.nr = NrText(1);
  qso.date = "221226";
  qso.time = "1705";
  qso.call = call;
  // The log file holds records as they lie in memory. Passing the size keeps zero bytes inside the
  // record from ending the string early.
  return std::string(reinterpret_cast<const char*>(&qso), sizeof qso);
}

TEST_F(HistoryFileTest, BuiltFromTheLogsInTheirOrder) {
  // Both logs hold the same call with a different letter. The later log wins, so the order of the
  // list decides that C is kept and one call is counted.
  const std::string first = Put("A.LOG", Record("LA1ABC/A")), second = Put("B.LOG", Record("LA1ABC/C"));
  std::string error;
  EXPECT_EQ(BuildHistoryFromLogs({first, second}, error),
            "# varno call history: 1 calls from 2 logs\nLA1ABC C\n");
  EXPECT_EQ(error, "");
  // One log that can't be opened makes the whole result empty, even though the first could be
  // read.
  EXPECT_EQ(BuildHistoryFromLogs({first, folder_ + "/C.LOG"}, error), "");
  EXPECT_EQ(error, folder_ + "/C.LOG: No such file or directory");
}

}  // namespace
}  // namespace varno
