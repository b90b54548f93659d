// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_terminal.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "platform/keys.h"
#include "support/scripted.h"

namespace varno {
namespace {

// A pseudo-terminal stands in for the operator's xterm: the test reads what
// the program writes from the master side and types into it.
class LinuxTerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    struct winsize size = {};
    size.ws_row = 30;
    size.ws_col = 100;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    char folder[] = "/tmp/varno-terminal-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    machine_ = std::make_unique<ScriptedMachine>(folder_);
  }
  void TearDown() override {
    machine_.reset();
    close(master_);
    close(slave_);
    rmdir(folder_.c_str());
  }

  // Reads from the master until `needle` has come (true) or a generous
  // while has passed (false). Only a broken program waits the whole while.
  bool ReadUntil(const std::string& needle) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen_.find(needle) == std::string::npos) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      struct pollfd fd = {master_, POLLIN, 0};
      poll(&fd, 1, 10);
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) seen_.append(buffer, static_cast<size_t>(n));
    }
    seen_.erase(0, seen_.find(needle) + needle.size());
    return true;
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  KeyCode NextKey(Pc& pc) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pc.KeyWaiting() && std::chrono::steady_clock::now() < give_up) usleep(1000);
    return pc.KeyWaiting() ? pc.ReadKey() : 0;
  }

  // A Pc that shows its screen on the terminal, the other devices those of
  // the scripted machine.
  Pc::Backends ShownOn(LinuxTerminal& terminal) {
    Pc::Backends backends;
    backends.display = &terminal;
    backends.clock = &clock_;
    backends.host = &host_;
    return backends;
  }

  class FixedClock : public ClockBackend {
   public:
    int64_t UtcNanoseconds() override { return 0; }
  } clock_;
  class QuietHost : public HostBackend {
   public:
    uint32_t LargestFreeBlock() override { return 640 * 1024; }
    void Sleep(uint32_t) override {}
  } host_;

  int master_ = -1, slave_ = -1;
  struct termios before_ {};
  std::string folder_;
  std::unique_ptr<ScriptedMachine> machine_;
  std::string seen_;
};

TEST_F(LinuxTerminalTest, RunsAndPutsTheTerminalBack) {
  {
    LinuxTerminal terminal(slave_, slave_, "xterm-256color");
    Pc pc(ShownOn(terminal));
    ASSERT_EQ(terminal.Open(), "");
    EXPECT_TRUE(ReadUntil("\x1b[?1049h\x1b[?1036h"));
    terminal.Start(pc);

    // While the program rests waiting for a key, what the interrupt side
    // writes (the clock) shows without a flush.
    std::atomic<KeyCode> first{0};
    std::thread program([&] { first = pc.ReadKey(); });
    std::atomic<bool> never{false};
    ASSERT_TRUE(pc.WaitUntilIdle(never, 5000));
    pc.PutCell(72, 0, 'Z', 0x1E);
    EXPECT_TRUE(ReadUntil("Z"));

    Type("\eOP");
    program.join();
    EXPECT_EQ(KeyName(first), "<f1>");
    Type("\e");  // the escape wait runs out on its own
    EXPECT_EQ(KeyName(NextKey(pc)), "<esc>");
    Type("\xC3\xB8");
    EXPECT_EQ(NextKey(pc), 0x9B);

    // Too small: the notice until the window is big enough again. The pty
    // is not this process's controlling terminal, so the test sends the
    // SIGWINCH that the kernel sends the program on a resize.
    struct winsize small = {};
    small.ws_row = 24;
    small.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &small);
    kill(getpid(), SIGWINCH);
    EXPECT_TRUE(ReadUntil("this one is 80x24. Please enlarge the window."));
    struct winsize big = {};
    big.ws_row = 25;
    big.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &big);
    kill(getpid(), SIGWINCH);
    EXPECT_TRUE(ReadUntil("\x1b[2J"));

    terminal.Stop();
    terminal.Close();
    EXPECT_TRUE(ReadUntil("\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l\x1b[?1036l"));
  }
  struct termios after {};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
}

// The threads of this process, each with its voluntary context switches:
// how often each went to sleep and was woken.
std::map<std::string, long> VoluntarySwitches() {
  std::map<std::string, long> found;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return found;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream status(std::string("/proc/self/task/") + task->d_name + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) found[task->d_name] = std::stol(line.substr(24));
  }
  closedir(tasks);
  return found;
}

// What vector 8 writes: one cell, as the user tick writes the clock.
struct CellWriter {
  Pc* pc;
  uint8_t ch;
  static void Entry(void* context) {
    auto& w = *static_cast<CellWriter*>(context);
    w.pc->PokeScreen((0 * 80 + 72) * 2, w.ch);
    w.pc->Out(0x20, 0x20);
  }
};

// While the program rests, what a tick writes (a new second of the clock)
// is drawn by the thread that delivered the tick: the terminal's own
// threads sleep on.
TEST_F(LinuxTerminalTest, ATicksChangeAtRestIsDrawnWithoutWakingTheTerminalsThreads) {
  LinuxTerminal terminal(slave_, slave_, "xterm-256color");
  Pc pc(ShownOn(terminal));
  ASSERT_EQ(terminal.Open(), "");
  const std::map<std::string, long> before_start = VoluntarySwitches();
  terminal.Start(pc);
  std::thread program([&] { pc.ReadKey(); });
  std::atomic<bool> never{false};
  ASSERT_TRUE(pc.WaitUntilIdle(never, 5000));
  ASSERT_TRUE(ReadUntil("\x1b[2J"));  // the rest's own flush, drawn
  // The threads started since (input, render, the program), once they all
  // sleep in their waits.
  const auto started = [&] {
    std::map<std::string, long> found;
    for (const auto& [task, switches] : VoluntarySwitches())
      if (!before_start.count(task)) found[task] = switches;
    return found;
  };
  std::map<std::string, long> asleep = started();
  for (int tries = 0; tries < 100; ++tries) {
    usleep(20000);
    const std::map<std::string, long> again = started();
    if (again == asleep && asleep.size() >= 3) break;
    asleep = again;
  }
  ASSERT_GE(asleep.size(), 3u) << "the input, render and program threads";
  CellWriter writer{&pc, 'A'};
  pc.SetVector(8, {&CellWriter::Entry, &writer});
  for (const char ch : std::string("ABCDE")) {
    writer.ch = static_cast<uint8_t>(ch);
    pc.DeliverIrq0();
    EXPECT_TRUE(ReadUntil(std::string(1, ch)));
  }
  const std::map<std::string, long> after = VoluntarySwitches();
  for (const auto& [task, switches] : asleep) {
    ASSERT_TRUE(after.count(task)) << "thread " << task << " ended";
    EXPECT_EQ(after.at(task), switches) << "thread " << task << " was woken";
  }
  pc.PushKey('x');
  program.join();
  terminal.Stop();
  terminal.Close();
}

// A terminal that stops reading without closing (a stalled ssh session):
// the program's writes go on without waiting, a key typed meanwhile comes
// through, the screen is drawn whole once the terminal reads again, and
// the way out puts the terminal's settings back while it reads nothing.
TEST_F(LinuxTerminalTest, AStalledTerminalHoldsNeitherTheProgramNorTheWayOut) {
  LinuxTerminal terminal(slave_, slave_, "xterm-256color");
  Pc pc(ShownOn(terminal));
  ASSERT_EQ(terminal.Open(), "");
  terminal.Start(pc);
  const auto write_text = [&pc](int column, int row, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
      pc.PutCell(column + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), 0x1F);
  };
  // Shown once before the stall and never changed: only a whole redraw
  // sends it again.
  write_text(0, 24, "KEPT-CELLS");
  terminal.Flush(pc.Snapshot());
  ASSERT_TRUE(ReadUntil("KEPT-CELLS"));

  // Frames far beyond what the pseudo-terminal and the queue hold, while
  // nobody reads; a generous while for them only a blocked write needs.
  const auto frames = [&](int count, std::string_view last) {
    return std::async(std::launch::async, [&pc, &terminal, &write_text, count, last] {
      for (int f = 0; f < count; ++f) {
        for (int row = 0; row < 24; ++row)
          for (int column = 0; column < 80; ++column)
            pc.PutCell(column, row, static_cast<uint8_t>('A' + (f + row + column) % 26), 0x1F);
        terminal.Flush(pc.Snapshot());
      }
      write_text(0, 0, last);
      terminal.Flush(pc.Snapshot());
    });
  };
  std::future<void> stalled = frames(400, "LAST-FRAME");
  ASSERT_EQ(stalled.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "a write waited";
  Type("x");
  EXPECT_EQ(NextKey(pc), 'x');

  // Read again: the last frame, and the whole screen with it.
  EXPECT_TRUE(ReadUntil("LAST-FRAME"));
  EXPECT_TRUE(ReadUntil("KEPT-CELLS"));

  // Stalled again, the way out: the screen given back without waiting.
  std::future<void> again = frames(200, "AGAIN");
  ASSERT_EQ(again.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "a write waited";
  std::future<void> closed = std::async(std::launch::async, [&terminal] {
    terminal.Stop();
    terminal.Close();
  });
  ASSERT_EQ(closed.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the way out waited";
  struct termios after {};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
  EXPECT_EQ(fcntl(slave_, F_GETFL) & O_NONBLOCK, 0) << "the descriptor blocks again, as it did";
}

TEST_F(LinuxTerminalTest, HangUpOfTheTerminalAsksForTheOrderlyShutdown) {
  LinuxTerminal terminal(slave_, slave_, "xterm-256color");
  ASSERT_EQ(terminal.Open(), "");
  std::atomic<bool> hung_up{false};
  machine_->pc().SetHangupHook([&] {
    hung_up = true;
    throw PoweredOff{};
  });
  terminal.Start(machine_->pc());
  close(master_);
  master_ = open("/dev/null", O_RDONLY);  // TearDown closes something
  EXPECT_THROW(machine_->pc().ReadKey(), PoweredOff);
  EXPECT_TRUE(hung_up);
}

}  // namespace
}  // namespace varno
