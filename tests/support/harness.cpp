// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace varno::testing {

namespace {
// Runs the program under test on its own thread while the test thread drives it: keys go into the
// scripted machine, Settle waits until the program rests, and then the screen is read cell by
// cell. The program's thread stores the exit code and report before it sets ended_, and ExitCode
// joins that thread before reading them. Screen positions count from 1 here and from 0 in the PC,
// and the window and panel variants convert to screen positions first.
constexpr int kSettleTimeoutMs = 20000;
}

Harness::Harness() {
  // mkdtemp replaces the six X's in this buffer and returns a pointer into it, so the string must
  // be writable and outlive the copy into folder_.
  std::string pattern = (std::filesystem::temp_directory_path() / "varno-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("cannot make a temporary folder");
  folder_ = made;
  disk_ = std::make_unique<FaultyDisk>(folder_);
  machine_ = std::make_unique<ScriptedMachine>(folder_, disk_.get());
}

// The folder belongs to another harness, so the destructor must not remove it. The machine keeps a
// raw pointer to the disk, which is why the disk is made first here and declared first in the
// class.
Harness::Harness(const std::string& folder) : folder_(folder), owns_folder_(false) {
  disk_ = std::make_unique<FaultyDisk>(folder_);
  machine_ = std::make_unique<ScriptedMachine>(folder_, disk_.get());
}

Harness::~Harness() {
  // A program still running is powered off and joined before its folder and machine go away;
  // destroying a joinable std::thread would terminate the process.
  if (thread_.joinable()) {
    machine_->PowerOff();
    thread_.join();
  }
  std::error_code ignored;
  if (owns_folder_) std::filesystem::remove_all(folder_, ignored);
}

void Harness::Start(Program program, std::vector<std::string> args) {
  thread_ = std::thread([this, program = std::move(program), args = std::move(args)] {
    try {
      exit_code_ = program(pc(), args, report_);
    } catch (const PoweredOff&) {
      exit_code_ = -2;
    }
    ended_ = true;
  });
  Settle();
}

void Harness::Queue(std::string_view keys) {
  const auto parsed = ParseKeys(keys);
  // ASSERT_TRUE returns from Queue only: after an unknown key name nothing is pushed, but Press
  // still goes on to Settle.
  ASSERT_TRUE(parsed.has_value()) << "unknown key name in " << keys;
  machine_->PushKeys(*parsed);
}

void Harness::Type(std::string_view text) {
  std::vector<KeyCode> keys;
  // The cast through uint8_t keeps code page bytes above 127 from turning into negative values.
  for (char c : text) keys.push_back(static_cast<uint8_t>(c));
  machine_->PushKeys(keys);
  Settle();
}

void Harness::Press(std::string_view keys) {
  Queue(keys);
  Settle();
}

void Harness::Settle() {
  // A sleep the program is in when a key comes is ended by that key; a
  // sleep with no key pending is where the program rests.
  if (!pc().WaitUntilIdle(ended_, kSettleTimeoutMs)) {
    ADD_FAILURE() << "the program did not come to rest; screen:\n" << Screen();
  }
}

void Harness::Tick(int n) { machine_->Tick(n); }

std::string Harness::Row(int row) const { return Text(1, row, 80); }

std::string Harness::Text(int column, int row, int length) const {
  std::string text;
  for (int i = 0; i < length; ++i)
    text.push_back(static_cast<char>(machine_->pc().CharAt(column - 1 + i, row - 1)));
  return text;
}

Cell Harness::CellAt(int column, int row) const {
  return {machine_->pc().CharAt(column - 1, row - 1), machine_->pc().AttrAt(column - 1, row - 1)};
}

std::string Harness::Screen() const {
  std::string out;
  for (int row = 1; row <= 25; ++row) {
    std::string line = Row(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

::testing::AssertionResult Harness::TextIs(int column, int row, std::string_view expected) const {
  const std::string actual = Text(column, row, static_cast<int>(expected.size()));
  if (actual == expected) return ::testing::AssertionSuccess();
  // Text returned exactly expected.size() bytes and the two differ, so this index stays inside
  // both strings. With "LA3" on screen at column 5 and "LA2" expected, it stops at 2 and reports
  // column 7.
  size_t at = 0;
  while (at < actual.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure()
         << "row " << row << " from column " << column << " is \"" << actual << "\", expected \"" << expected
         << "\" (first difference at column " << column + static_cast<int>(at) << ")\nscreen:\n"
         << Screen();
}

std::string Harness::Text(const screen_map::Rect& window, int column, int row, int length) const {
  // Window column 1 is window.left itself, hence the -1: with left 10, column 3 is screen column
  // 12.
  return Text(window.left - 1 + column, window.top - 1 + row, length);
}

Cell Harness::CellAt(const screen_map::Rect& window, int column, int row) const {
  return CellAt(window.left - 1 + column, window.top - 1 + row);
}

::testing::AssertionResult Harness::TextIs(const screen_map::Rect& window, int column, int row,
                                           std::string_view expected) const {
  return TextIs(window.left - 1 + column, window.top - 1 + row, expected)
         << "\n(window column " << column << ", window row " << row << ")";
}

std::string Harness::PanelText(screen_map::PanelPlace place, int length) const {
  return Text(screen_map::kStatusPanel, place.column, place.row, length);
}

Cell Harness::CellAt(screen_map::PanelPlace place) const {
  return CellAt(screen_map::kStatusPanel, place.column, place.row);
}

::testing::AssertionResult Harness::TextIs(screen_map::PanelPlace place, std::string_view expected) const {
  return TextIs(screen_map::kStatusPanel, place.column, place.row, expected);
}

bool Harness::HasFile(const std::string& name) const {
  return std::filesystem::exists(std::filesystem::path(folder_) / name);
}

// A file that cannot be opened reads as an empty string, the same as an empty file; HasFile tells
// them apart.
std::string Harness::File(const std::string& name) const {
  std::ifstream in(std::filesystem::path(folder_) / name, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

void Harness::PutFile(const std::string& name, std::string_view data) const {
  std::ofstream out(std::filesystem::path(folder_) / name, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Waits about two seconds, then fails the test and powers the machine off so that the join can
// return. Later calls find the thread joined and return the stored code, which is -1 if Start was
// never called.
int Harness::ExitCode() {
  if (thread_.joinable()) {
    // A program that rests waiting for a key will not end by itself.
    for (int i = 0; i < 2000 && !ended_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ended_) {
      ADD_FAILURE() << "the program has not ended; screen:\n" << Screen();
      machine_->PowerOff();
    }
    thread_.join();
  }
  return exit_code_;
}

const std::string& Harness::Report() {
  // Joins the program's thread first, since that thread writes report_ without a lock.
  ExitCode();
  return report_;
}

}  // namespace varno::testing
