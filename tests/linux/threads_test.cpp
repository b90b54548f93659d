// SPDX-License-Identifier: GPL-3.0-or-later
// The real threads together, for ThreadSanitizer above all: the Linux timer
// delivering and sleeping across IRQ0s, the sidetone rendering into a WAV
// file, the terminal's input and render threads on a pseudo-terminal, and
// the keying lines with COM1 a pseudo-terminal too (the line ioctls go
// through the seam, since a pty has no modem lines), against a main flow
// that keys: it appends to the send buffer, reads keys the operator types,
// sends messages and stops them, and binds COM1 and LPT1 in turn. The run
// moves on by events (keyings seen, keys read), never by the clock.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "contest/command_words.h"
#include "keyer/cw_messages.h"
#include "keyer/keyer_state.h"
#include "keyer/keying.h"
#include "keyer/speed.h"
#include "logbook/qso_record.h"
#include "platform/keys.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/linux_lines.h"
#include "platform/linux/linux_terminal.h"
#include "platform/linux/linux_timer.h"
#include "platform/linux/sidetone.h"
#include "platform/posix_file_system.h"
#include "system.h"

namespace varno {
namespace {

namespace fs = std::filesystem;

// The kernel's line ioctls as the keyer's elements reach them, from the
// timer thread: key-downs counted per kind of port, the line's last state
// kept.
class LineMonitor {
 public:
  LineIoctl Seam() { return LineIoctl{&Answer, this}; }

  uint64_t SerialDowns() const { return serial_downs_.load(); }
  uint64_t ParallelDowns() const { return parallel_downs_.load(); }
  bool SerialKeyed() const { return serial_keyed_.load(); }
  bool ParallelKeyed() const { return parallel_keyed_.load(); }

 private:
  static int Answer(void* context, int, unsigned long request, void* arg) {
    auto& self = *static_cast<LineMonitor*>(context);
    if (request == TIOCMBIS && (*static_cast<int*>(arg) & TIOCM_DTR)) {
      if (!self.serial_keyed_.exchange(true)) self.serial_downs_.fetch_add(1);
    } else if (request == TIOCMBIC && (*static_cast<int*>(arg) & TIOCM_DTR)) {
      self.serial_keyed_.store(false);
    } else if (request == PPWCONTROL) {
      // Select-In clear is pin 17 high: the key down.
      const bool down = (*static_cast<unsigned char*>(arg) & 0x08) == 0;
      if (down && !self.parallel_keyed_.exchange(true)) self.parallel_downs_.fetch_add(1);
      if (!down) self.parallel_keyed_.store(false);
    }
    return 0;
  }

  std::atomic<uint64_t> serial_downs_{0}, parallel_downs_{0};
  std::atomic<bool> serial_keyed_{false}, parallel_keyed_{false};
};

// Waits until `done` holds; a guard against a hang, never a measurement.
bool Await(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

class LinuxThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&terminal_master_, &terminal_slave_, nullptr, nullptr, &size), 0);
    com1_master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(com1_master_, 0);
    ASSERT_EQ(grantpt(com1_master_), 0);
    ASSERT_EQ(unlockpt(com1_master_), 0);
    folder_ = fs::temp_directory_path() / ("varno-threads-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    ports_.com[0] = ptsname(com1_master_);
    ports_.lpt[0] = (folder_ / "parport0").string();  // a plain file: the seam answers PPCLAIM
    std::ofstream(ports_.lpt[0]).put('\0');
    // The operator's terminal must never back up: what the program shows
    // is read away all the time.
    reader_ = std::thread([this] {
      char buffer[4096];
      while (!stop_reading_.load()) {
        struct pollfd fd = {terminal_master_, POLLIN, 0};
        if (poll(&fd, 1, 20) > 0 && read(terminal_master_, buffer, sizeof buffer) > 0) shown_.fetch_add(1);
      }
    });
  }
  void TearDown() override {
    stop_reading_.store(true);
    reader_.join();
    close(terminal_master_);
    close(terminal_slave_);
    close(com1_master_);
    fs::remove_all(folder_);
  }

  // The operator presses a key on the terminal; the main flow reads it.
  KeyCode Press(const std::string& bytes, Pc& pc) {
    EXPECT_EQ(write(terminal_master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return pc.ReadKey();
  }

  int terminal_master_ = -1, terminal_slave_ = -1, com1_master_ = -1;
  fs::path folder_;
  HostPorts ports_;
  std::thread reader_;
  std::atomic<bool> stop_reading_{false};
  std::atomic<uint64_t> shown_{0};
};

TEST_F(LinuxThreadsTest, TheTimerSoundAndTerminalThreadsAgainstMainFlowKeying) {
  LineMonitor lines_seen;
  LinuxClock clock;
  LinuxHost host;
  LinuxTimer timer;
  PosixFileSystem files(folder_.string());
  LinuxLines lines(ports_, lines_seen.Seam());
  auto [sidetone, error] = WavSidetone::Open((folder_ / "sidetone.wav").string());
  ASSERT_NE(sidetone, nullptr) << error;
  LinuxTerminal terminal(terminal_slave_, terminal_slave_, "xterm-256color");
  ASSERT_EQ(terminal.Open(), "");

  Pc::Backends backends;
  backends.display = &terminal;
  backends.clock = &clock;
  backends.timer = &timer;
  backends.lines = &lines;
  backends.speaker = sidetone.get();
  backends.host = &host;
  backends.files = &files;
  {
    Pc pc(backends);
    host.Attach(&pc);
    pc.InstallHostPorts(ports_);
    terminal.Start(pc);
    timer.Start(pc);
    {
      System s(pc, {});
      s.log.log_capacity = 10;  // the message keys read the current QSO
      AllocateQsoSlots(s);
      SetKeyerDefaults(s);
      ReadPortTables(s);
      {
        KeyerGuard guard(s);
        s.keyer.cw_messages[1] = "CQ";
        s.keyer.cw_messages[2] = "TEST";
        s.keyer.cw_messages[3] = "EEE";
      }
      SetTiming(s, 50);  // WPM: a short run
      SetSidetoneOn(s, true);
      s.keyer_owner.Install();

      RunCommandWord(s, "COM1");
      AppendToSendBuffer(s, "EE");
      ASSERT_TRUE(Await([&] { return lines_seen.SerialDowns() >= 2; })) << "COM1 was not keyed";
      // Idle: the timer sleeps across the stretches between the clock's
      // writes, and each guard of this polling main flow accounts what has
      // passed of them.
      const uint32_t active = ActiveTicks(s);
      ASSERT_TRUE(Await([&] { return ActiveTicks(s) >= active + 8; })) << "the user ticks stopped";

      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A message key, then Esc in the middle of it.
        const uint64_t downs = lines_seen.SerialDowns();
        ASSERT_EQ(Press("\eOQ", pc), Extended(scan::kF1 + 1));  // F2
        SendMessageKey(s, scan::kF1 + 1);
        ASSERT_TRUE(Await([&] { return lines_seen.SerialDowns() > downs; }));
        ASSERT_EQ(Press("\e", pc), kEsc);  // the escape wait runs out on its own
        StopSending(s);
        // The other port, keyed while the timer may sleep across idle ticks.
        ASSERT_EQ(Press("l", pc), 'l');
        RunCommandWord(s, "LPT1");
        const uint64_t parallel = lines_seen.ParallelDowns();
        AppendToSendBuffer(s, "E E");
        ASSERT_TRUE(Await([&] { return lines_seen.ParallelDowns() >= parallel + 2; }))
            << "LPT1 was not keyed";
        // Back to COM1 with the loop message and a message behind it.
        ASSERT_EQ(Press("c", pc), 'c');
        RunCommandWord(s, "COM1");
        const uint64_t serial = lines_seen.SerialDowns();
        ASSERT_EQ(Press("\eOP", pc), Extended(scan::kF1));  // F1
        SendMessageKey(s, scan::kF1);
        SendMessageKey(s, scan::kF1 + 2);  // F3 holds the loop
        ASSERT_TRUE(Await([&] { return lines_seen.SerialDowns() >= serial + 3; }));
        SetSidetoneOn(s, round % 2 == 0);
        ActiveTicks(s);
      }
      ASSERT_TRUE(Await([&] {
        KeyerGuard guard(s);
        return s.keyer.send_buffer.empty();
      }));
      s.keyer_owner.Uninstall();
    }
    timer.Stop();
    lines.Release();
    terminal.Stop();
  }
  terminal.Close();
  EXPECT_FALSE(lines_seen.SerialKeyed()) << "COM1 was left keyed";
  EXPECT_FALSE(lines_seen.ParallelKeyed()) << "LPT1 was left keyed";
  EXPECT_GT(sidetone->rendered_frames(), 0u);
  EXPECT_GT(shown_.load(), 0u) << "the terminal showed nothing";
}

}  // namespace
}  // namespace varno
