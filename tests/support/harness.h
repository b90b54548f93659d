// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a program on the scripted PC in a thread of its own, in a fresh
// temporary folder, and lets a test type keys, fire timer ticks and read
// the screen, the files, the port writes and the tones.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/keys.h"
#include "screen/console.h"
#include "screen/screen_map.h"
#include "support/faulty_disk.h"
#include "support/scripted.h"

namespace varno::testing {

// A program as the harness runs it: the PC, the command-line words, and
// the report line of a run-time error (empty when there is none). Returns
// the exit code.
using Program = std::function<int(Pc&, const std::vector<std::string>&, std::string& report)>;

struct Cell {
  uint8_t ch;
  uint8_t attr;
};

class Harness {
 public:
  // The folder is made at once, so files can be put there before Start.
  Harness();
  // On the folder of another harness (a second program on the same
  // files), which this one leaves in place.
  explicit Harness(const std::string& folder);
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  ScriptedMachine& machine() { return *machine_; }
  FaultyDisk& disk() { return *disk_; }
  Pc& pc() { return machine_->pc(); }
  const std::string& folder() const { return folder_; }

  // Starts the program and waits until it first waits for a key.
  void Start(Program program, std::vector<std::string> args = {});

  // Pushes keys (plain bytes, or "<name>" keys) and waits until the
  // program waits again. Type takes every byte literally.
  void Type(std::string_view text);
  void Press(std::string_view keys);
  // Pushes keys without waiting.
  void Queue(std::string_view keys);
  // Waits until the program waits for a key with an empty queue, sleeps,
  // or has ended. Fails the test on a time-out.
  void Settle();
  void Tick(int n = 1);

  // The screen: rows and columns from 1, as code page 865 bytes.
  std::string Row(int row) const;
  std::string Text(int column, int row, int length) const;
  Cell CellAt(int column, int row) const;
  // The whole screen, rows joined by newlines, trailing blanks cut.
  std::string Screen() const;

  // Compares a stretch of a row with the expected text and says where
  // they differ.
  ::testing::AssertionResult TextIs(int column, int row, std::string_view expected) const;

  // The same by the screen map's names: a column and row inside a window
  // (kLogWindow, kCheckArea ...), each from 1, and a value's place in the
  // status panel.
  std::string Text(const screen_map::Rect& window, int column, int row, int length) const;
  Cell CellAt(const screen_map::Rect& window, int column, int row) const;
  ::testing::AssertionResult TextIs(const screen_map::Rect& window, int column, int row,
                                    std::string_view expected) const;
  std::string PanelText(screen_map::PanelPlace place, int length) const;
  Cell CellAt(screen_map::PanelPlace place) const;
  ::testing::AssertionResult TextIs(screen_map::PanelPlace place, std::string_view expected) const;

  // Files of the program's folder.
  bool HasFile(const std::string& name) const;
  std::string File(const std::string& name) const;
  void PutFile(const std::string& name, std::string_view data) const;

  bool Ended() const { return ended_.load(); }
  // Waits for the end of the program; its exit code.
  int ExitCode();
  const std::string& Report();

 private:
  std::string folder_;
  bool owns_folder_ = true;
  std::unique_ptr<FaultyDisk> disk_;
  std::unique_ptr<ScriptedMachine> machine_;
  std::thread thread_;
  std::atomic<bool> ended_{false};
  int exit_code_ = -1;
  std::string report_;
};

}  // namespace varno::testing
