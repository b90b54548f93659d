// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_lines.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace varno {
namespace {

namespace fs = std::filesystem;

// Stands in for the kernel's line ioctls: records each call and fails the
// ones it is told to. termios calls (HUPCL) still reach the real pty.
class IoctlRecorder {
 public:
  struct Call {
    int fd;
    unsigned long request;
    int value;  // the TIOCM bits or the control byte; -1 without one
    bool operator==(const Call&) const = default;
  };

  LineIoctl Seam() { return LineIoctl{&Answer, this}; }

  void FailWith(unsigned long request, int error) {
    std::lock_guard lock(mutex_);
    failures_[request] = error;
  }
  std::vector<Call> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
  }

 private:
  static int Answer(void* context, int fd, unsigned long request, void* arg) {
    auto& self = *static_cast<IoctlRecorder*>(context);
    int value = -1;
    if (request == TIOCMBIS || request == TIOCMBIC) value = *static_cast<int*>(arg);
    if (request == PPWCONTROL) value = *static_cast<unsigned char*>(arg);
    std::lock_guard lock(self.mutex_);
    self.calls_.push_back({fd, request, value});
    if (auto it = self.failures_.find(request); it != self.failures_.end()) {
      errno = it->second;
      return -1;
    }
    return 0;
  }

  std::mutex mutex_;
  std::vector<Call> calls_;
  std::map<unsigned long, int> failures_;
};

// A pseudo-terminal for COM1 and a plain file standing in for LPT1's ppdev
// node: nothing here is a real device.
class LinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    ports_.com[0] = ptsname(master_);
    folder_ = fs::temp_directory_path() / ("varno-lines-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    ports_.lpt[0] = (folder_ / "parport0").string();
    std::ofstream(ports_.lpt[0]).put('\0');
  }
  void TearDown() override {
    close(master_);
    fs::remove_all(folder_);
  }

  // The descriptor a device of this process has open on `path`.
  static int FdOf(const std::string& path) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (fs::read_symlink(entry.path(), ec) == path) return std::stoi(entry.path().filename().string());
    }
    return -1;
  }

  using Call = IoctlRecorder::Call;
  static constexpr uint16_t kCom1 = 0x3FC, kCom2 = 0x2FC, kLpt1 = 0x37A;

  int master_ = -1;
  fs::path folder_;
  HostPorts ports_;
  IoctlRecorder io_;
};

TEST_F(LinesTest, SerialSelectPutsBackWhatTheOpenRaised) {
  // Linux raises DTR and RTS on open: whatever the register holds, the
  // lines it does not hold go down first.
  struct Case {
    uint8_t value;
    std::vector<std::pair<unsigned long, int>> moves;
  };
  const Case cases[] = {
      {0x00, {{TIOCMBIC, TIOCM_DTR | TIOCM_RTS}}},
      {0x02, {{TIOCMBIC, TIOCM_DTR}, {TIOCMBIS, TIOCM_RTS}}},
      {0x09, {{TIOCMBIC, TIOCM_RTS}, {TIOCMBIS, TIOCM_DTR}}},
      {0x0B, {{TIOCMBIS, TIOCM_DTR | TIOCM_RTS}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    LinuxLines lines(ports_, io_.Seam());
    ASSERT_EQ(lines.Select(kCom1, c.value), "");
    const int fd = FdOf(ports_.com[0]);
    std::vector<Call> expected;
    for (auto [request, bits] : c.moves) expected.push_back({fd, request, bits});
    expected.push_back({fd, TIOCEXCL, -1});  // then nobody else may open it
    EXPECT_EQ(io_.Take(), expected);
    lines.Release();
    io_.Take();
  }
}

// Held exclusively while it keys, so rigctld or a modem manager cannot open
// it behind the keyer's back, and let go at the end.
TEST_F(LinesTest, SerialIsHeldExclusivelyAndLetGoAtTheEnd) {
  LinuxLines lines(ports_, io_.Seam());
  ASSERT_EQ(lines.Select(kCom1, 0x00), "");
  const int fd = FdOf(ports_.com[0]);
  std::vector<Call> calls = io_.Take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), (Call{fd, TIOCEXCL, -1}));
  lines.Release();
  EXPECT_EQ(io_.Take(), (std::vector<Call>{{fd, TIOCNXCL, -1}}));
  EXPECT_EQ(FdOf(ports_.com[0]), -1);
}

TEST_F(LinesTest, SerialKeysDtrAndMovesRtsOnlyOnChange) {
  LinuxLines lines(ports_, io_.Seam());
  ASSERT_EQ(lines.Select(kCom1, 0x08), "");
  const int fd = FdOf(ports_.com[0]);
  io_.Take();
  lines.WriteRegister(kCom1, 0x09);  // key down
  lines.WriteRegister(kCom1, 0x09);  // the same again: nothing to do
  lines.WriteRegister(kCom1, 0x08);  // key up
  lines.WriteRegister(kCom1, 0x0A);  // RTS on
  lines.WriteRegister(kCom1, 0x02);  // OUT2 lives in the model only
  lines.WriteRegister(kCom2, 0x03);  // not the selected register
  EXPECT_EQ(
      io_.Take(),
      (std::vector<Call>{{fd, TIOCMBIS, TIOCM_DTR}, {fd, TIOCMBIC, TIOCM_DTR}, {fd, TIOCMBIS, TIOCM_RTS}}));
}

TEST_F(LinesTest, SerialOpenKeepsHupclSoAKillDropsTheLine) {
  struct termios settings {};
  ASSERT_EQ(tcgetattr(master_, &settings), 0);
  settings.c_cflag &= ~HUPCL;
  ASSERT_EQ(tcsetattr(master_, TCSANOW, &settings), 0);
  LinuxLines lines(ports_, io_.Seam());
  ASSERT_EQ(lines.Select(kCom1, 0), "");
  ASSERT_EQ(tcgetattr(master_, &settings), 0);
  EXPECT_TRUE(settings.c_cflag & HUPCL);
}

TEST_F(LinesTest, ParallelClaimsWritesTheRawControlByteAndReleases) {
  LinuxLines lines(ports_, io_.Seam());
  ASSERT_EQ(lines.Select(kLpt1, 0x09), "");
  const int fd = FdOf(ports_.lpt[0]);
  ASSERT_GE(fd, 0);
  lines.WriteRegister(kLpt1, 0x01);  // Select-In bit clear: pin 17 high, key down
  lines.WriteRegister(kLpt1, 0x01);
  lines.WriteRegister(kLpt1, 0x09);  // key up
  lines.WriteRegister(kLpt1, 0x29);  // bit 5 is no control line
  lines.WriteRegister(0x27A, 0x00);  // LPT2: not selected
  lines.WriteRegister(kLpt1, 0x05);  // key down, Init set
  lines.Release();                   // whatever the way out, the key goes up
  EXPECT_EQ(io_.Take(), (std::vector<Call>{{fd, PPCLAIM, -1},
                                           {fd, PPWCONTROL, 0x09},
                                           {fd, PPWCONTROL, 0x01},
                                           {fd, PPWCONTROL, 0x09},
                                           {fd, PPWCONTROL, 0x05},
                                           {fd, PPWCONTROL, 0x0D},
                                           {fd, PPRELEASE, -1}}));
  EXPECT_EQ(FdOf(ports_.lpt[0]), -1);
}

TEST_F(LinesTest, SelectingAnotherRegisterLetsTheFormerDeviceGo) {
  LinuxLines lines(ports_, io_.Seam());
  ASSERT_EQ(lines.Select(kLpt1, 0x09), "");
  const int lpt_fd = FdOf(ports_.lpt[0]);
  ASSERT_EQ(lines.Select(kLpt1, 0x09), "");  // already selected: nothing
  ASSERT_EQ(lines.Select(kCom1, 0x00), "");
  EXPECT_EQ(FdOf(ports_.lpt[0]), -1);
  const int com_fd = FdOf(ports_.com[0]);
  lines.WriteRegister(kLpt1, 0x01);  // no longer selected
  EXPECT_EQ(io_.Take(), (std::vector<Call>{{lpt_fd, PPCLAIM, -1},
                                           {lpt_fd, PPWCONTROL, 0x09},
                                           {lpt_fd, PPRELEASE, -1},
                                           {com_fd, TIOCMBIC, TIOCM_DTR | TIOCM_RTS},
                                           {com_fd, TIOCEXCL, -1}}));
}

TEST_F(LinesTest, DevicesThatCannotBeHadAreNamedWithTheReason) {
  ports_.com[1] = (folder_ / "ttyUSB9").string();
  const std::string plain_file = ports_.lpt[0];
  struct Case {
    uint16_t port;
    unsigned long failing;
    int error;
    std::string text;
  };
  const Case cases[] = {
      {kCom2, 0, 0, "COM2: No such file or directory - cannot open " + ports_.com[1]},
      {0x3EC, 0, 0, "COM3 has no device"},
      {0x3BE, 0, 0, "LPT3 has no device"},
      {0x3FD, 0, 0, "No keying register at 3FDh"},
      {kLpt1, PPCLAIM, EBUSY,
       "LPT1: Device or resource busy - another program has it open - cannot claim " + plain_file},
      {kLpt1, PPCLAIM, EACCES,
       "LPT1: Permission denied - add yourself to the lp group - cannot claim " + plain_file},
      {kCom1, TIOCMBIC, ENOTTY, "COM1: Inappropriate ioctl for device - cannot set DTR/RTS " + ports_.com[0]},
      {kCom1, TIOCEXCL, EPERM,
       "COM1: Operation not permitted - add yourself to the dialout group - cannot take exclusively " +
           ports_.com[0]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IoctlRecorder io;
    if (c.failing) io.FailWith(c.failing, c.error);
    LinuxLines lines(ports_, io.Seam());
    EXPECT_EQ(lines.Select(c.port, 0x00), c.text);
    EXPECT_EQ(FdOf(ports_.com[0]), -1);
    EXPECT_EQ(FdOf(plain_file), -1);
    lines.WriteRegister(c.port, 0x01);  // nothing open: nothing written
    EXPECT_EQ(lines.TakeFault(), "");
  }
}

TEST_F(LinesTest, ADeviceThatFailsWhileKeyingIsDroppedGivenUpAndReportedOnce) {
  struct Case {
    uint16_t port;
    uint8_t key_down;
    unsigned long failing;
    int error;
    Call last_try;  // the drop of the keying line after the failure
    std::string text;
  };
  const Case cases[] = {
      {kCom1,
       0x01,
       TIOCMBIS,
       EIO,
       {0, TIOCMBIC, TIOCM_DTR},
       "COM1: Input/output error - keying stopped on " + ports_.com[0]},
      {kLpt1,
       0x01,
       PPWCONTROL,
       ENODEV,
       {0, PPWCONTROL, 0x09},
       "LPT1: No such device - keying stopped on " + ports_.lpt[0]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IoctlRecorder io;
    LinuxLines lines(ports_, io.Seam());
    ASSERT_EQ(lines.Select(c.port, 0x08), "");
    io.Take();
    io.FailWith(c.failing, c.error);
    lines.WriteRegister(c.port, c.key_down);
    lines.WriteRegister(c.port, 0x08);  // given up: not tried
    std::vector<Call> calls = io.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].request, c.last_try.request);
    EXPECT_EQ(calls[1].value, c.last_try.value);
    EXPECT_EQ(lines.TakeFault(), c.text);
    EXPECT_EQ(lines.TakeFault(), "");
    // The dead device is closed, so a USB adapter plugged back in keeps
    // its name; selecting the register again opens it afresh.
    EXPECT_EQ(FdOf(c.port == kCom1 ? ports_.com[0] : ports_.lpt[0]), -1);
    io.FailWith(c.failing, 0);
    EXPECT_EQ(lines.Select(c.port, 0x08), "");
  }
}

TEST_F(LinesTest, EmergencyDropTakesTheKeyingLineUp) {
  {
    LinuxLines lines(ports_, io_.Seam());
    ASSERT_EQ(lines.Select(kCom1, 0x00), "");
    const int fd = FdOf(ports_.com[0]);
    lines.WriteRegister(kCom1, 0x03);
    io_.Take();
    LinuxLines::EmergencyDrop();
    EXPECT_EQ(io_.Take(), (std::vector<Call>{{fd, TIOCMBIC, TIOCM_DTR | TIOCM_RTS}}));
  }
  {
    LinuxLines lines(ports_, io_.Seam());
    ASSERT_EQ(lines.Select(kLpt1, 0x09), "");
    const int fd = FdOf(ports_.lpt[0]);
    lines.WriteRegister(kLpt1, 0x05);  // key down, Init set
    io_.Take();
    LinuxLines::EmergencyDrop();
    EXPECT_EQ(io_.Take(), (std::vector<Call>{{fd, PPWCONTROL, 0x0D}}));
    lines.Release();
    io_.Take();
  }
  LinuxLines::EmergencyDrop();  // nothing open: nothing to do
  EXPECT_EQ(io_.Take(), std::vector<Call>{});
}

TEST_F(LinesTest, AfterAStopAndResumeTheKeyComesOnlyWithItsPtt) {
  // Ctrl-Z in a transmission with PTT on RTS: the emergency drop puts DTR
  // and RTS down. After fg the engine goes on with PTT held: RTS is up
  // again at once, and DTR first at the next key-down.
  LinuxLines lines(ports_, io_.Seam());
  ASSERT_EQ(lines.Select(kCom1, 0x08), "");
  const int fd = FdOf(ports_.com[0]);
  lines.WriteRegister(kCom1, 0x0B);  // keyed, PTT up
  io_.Take();
  LinuxLines::EmergencyDrop();
  EXPECT_EQ(io_.Take(), (std::vector<Call>{{fd, TIOCMBIC, TIOCM_DTR | TIOCM_RTS}}));
  lines.Resume();
  EXPECT_EQ(io_.Take(), (std::vector<Call>{{fd, TIOCMBIS, TIOCM_RTS}}));
  lines.WriteRegister(kCom1, 0x0A);  // the element ends: the key is up already
  lines.WriteRegister(kCom1, 0x0B);  // the next one
  EXPECT_EQ(io_.Take(), (std::vector<Call>{{fd, TIOCMBIS, TIOCM_DTR}}));
}

TEST_F(LinesTest, WritesFromAnotherThreadWhileTheDeviceChanges) {
  // The timer thread writes while the main flow selects and releases:
  // nothing is written to a device after it is let go.
  LinuxLines lines(ports_, io_.Seam());
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (uint8_t value = 0; !stop.load(); ++value) {
      lines.WriteRegister(kCom1, value & 1);
      lines.WriteRegister(kLpt1, (value & 1) << 3);
    }
  });
  for (int round = 0; round < 50; ++round) {
    ASSERT_EQ(lines.Select(round % 2 ? kCom1 : kLpt1, 0x08), "");
    if (round % 5 == 0) lines.Release();
  }
  lines.Release();
  stop.store(true);
  writer.join();
  std::set<int> claimed;
  int control_writes = 0;
  for (const Call& call : io_.Take()) {
    if (call.request == PPCLAIM) {
      EXPECT_TRUE(claimed.insert(call.fd).second);
    }
    if (call.request == PPRELEASE) {
      EXPECT_EQ(claimed.erase(call.fd), 1u);
    }
    if (call.request == PPWCONTROL) {
      EXPECT_TRUE(claimed.count(call.fd));
      ++control_writes;
    }
    if (call.request == TIOCMBIS || call.request == TIOCMBIC) {
      EXPECT_FALSE(claimed.count(call.fd));
    }
  }
  EXPECT_TRUE(claimed.empty());
  EXPECT_GT(control_writes, 0);
  EXPECT_EQ(lines.TakeFault(), "");
}

}  // namespace
}  // namespace varno
