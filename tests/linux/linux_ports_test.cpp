// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_ports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace varno {
namespace {

namespace fs = std::filesystem;

// A machine as sysfs and /dev show it, in a temporary folder. Nothing is a
// real device: the listing only looks at names and attribute files.
class FakeMachine {
 public:
  FakeMachine() {
    root_ = fs::temp_directory_path() /
            ("varno-ports-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "sys/class/tty/console");
    fs::create_directories(root_ / "dev");
  }
  ~FakeMachine() { fs::remove_all(root_); }

  // A 16550A by default; type 0 is a ttyS the driver made for no UART.
  void Uart(const std::string& name, const std::string& type = "4") {
    Write("sys/class/tty/" + name + "/type", type + "\n");
  }
  void Usb(const std::string& name) { fs::create_directories(root_ / "sys/class/tty" / name); }
  void Console(const std::string& active) { Write("sys/class/tty/console/active", active + "\n"); }
  void Node(const std::string& name) { Write("dev/" + name, ""); }
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }

  std::string Dev(const std::string& name) const { return (root_ / "dev" / name).string(); }

  HostPorts List(std::map<std::string, std::string> variables = {}) const {
    PortEnvironment environment;
    environment.sys_root = (root_ / "sys").string();
    environment.dev_root = (root_ / "dev").string();
    environment.getenv = [variables](const std::string& name) -> std::optional<std::string> {
      auto it = variables.find(name);
      if (it == variables.end()) return std::nullopt;
      return it->second;
    };
    return ListHostPorts(environment);
  }

 private:
  fs::path root_;
};

// The usual PC here: the kernel console on ttyS0, ttyS1 a real UART,
// ttyS2/3 made by the driver with nothing behind them, two USB adapters.
TEST(LinuxPortsTest, SerialPortsAreUartsWithALineThenUsbAdaptersNeverTheConsole) {
  FakeMachine machine;
  machine.Console("tty0 ttyS0");
  machine.Uart("ttyS0");
  machine.Uart("ttyS1");
  machine.Uart("ttyS2", "0");
  machine.Uart("ttyS3", "0");
  machine.Uart("ttyS10");  // numeric, not alphabetic, order: after ttyS2
  machine.Usb("ttyACM0");
  machine.Usb("ttyUSB0");
  machine.Usb("ttyUSB1");
  machine.Usb("ttyS");     // not a numbered device
  machine.Usb("ttyUSBx");  // nor this

  const HostPorts ports = machine.List();
  EXPECT_EQ(ports.com[0], machine.Dev("ttyS1"));
  EXPECT_EQ(ports.com[1], machine.Dev("ttyS10"));
  EXPECT_EQ(ports.com[2], machine.Dev("ttyUSB0"));
  EXPECT_EQ(ports.com[3], machine.Dev("ttyUSB1"));  // ttyACM0 is a fifth: left out
}

TEST(LinuxPortsTest, ConsoleIsExcludedWhereverItIs) {
  struct Case {
    const char* active;   // /sys/class/tty/console/active
    const char* flagged;  // a port whose own "console" file says Y
    std::array<const char*, 4> com;
  };
  const Case cases[] = {
      {"tty0", "", {"ttyS0", "ttyS1", "ttyUSB0", ""}},
      {"ttyS1 tty0", "", {"ttyS0", "ttyUSB0", "", ""}},
      {"ttyUSB0", "", {"ttyS0", "ttyS1", "", ""}},
      {"", "ttyS0", {"ttyS1", "ttyUSB0", "", ""}},  // kernels that flag the port itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("active \"") + c.active + "\", flagged \"" + c.flagged + "\"");
    FakeMachine machine;
    machine.Console(c.active);
    machine.Uart("ttyS0");
    machine.Uart("ttyS1");
    machine.Usb("ttyUSB0");
    if (*c.flagged) machine.Write(std::string("sys/class/tty/") + c.flagged + "/console", "Y\n");
    const HostPorts ports = machine.List();
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(ports.com[i], *c.com[i] ? machine.Dev(c.com[i]) : "") << "COM" << i + 1;
  }
}

TEST(LinuxPortsTest, UnreadableOrOddUartTypeMeansNoUart) {
  FakeMachine machine;
  machine.Usb("ttyS0");       // no type file at all
  machine.Uart("ttyS1", "");  // empty
  machine.Uart("ttyS2", "junk");
  machine.Uart("ttyS3", "00");
  machine.Uart("ttyS4", "14");
  const HostPorts ports = machine.List();
  EXPECT_EQ(ports.com[0], machine.Dev("ttyS4"));
  EXPECT_EQ(ports.com[1], "");
}

TEST(LinuxPortsTest, ParallelPortsAreTheParportNodesThatExist) {
  FakeMachine machine;
  machine.Node("parport0");
  machine.Node("parport2");
  machine.Node("parport3");  // no LPT4
  const HostPorts ports = machine.List();
  EXPECT_EQ(ports.lpt[0], machine.Dev("parport0"));
  EXPECT_EQ(ports.lpt[1], "");  // LPT3 keeps its own slot (and address)
  EXPECT_EQ(ports.lpt[2], machine.Dev("parport2"));
}

TEST(LinuxPortsTest, VariablesOverrideEachSlot) {
  FakeMachine machine;
  machine.Console("tty0");
  machine.Uart("ttyS0");
  machine.Uart("ttyS1");
  machine.Node("parport0");
  const HostPorts ports = machine.List({
      {"VARNO_COM1", "none"},          // COM1 taken away, COM2 stays ttyS1
      {"VARNO_COM3", "/dev/ttyUSB7"},  // a device not found by the listing
      {"VARNO_COM4", ""},              // empty: as if unset
      {"VARNO_LPT1", "NONE"},
      {"VARNO_LPT3", "/dev/parport9"},
  });
  EXPECT_EQ(ports.com[0], "");
  EXPECT_EQ(ports.com[1], machine.Dev("ttyS1"));
  EXPECT_EQ(ports.com[2], "/dev/ttyUSB7");
  EXPECT_EQ(ports.com[3], "");
  EXPECT_EQ(ports.lpt[0], "");
  EXPECT_EQ(ports.lpt[1], "");
  EXPECT_EQ(ports.lpt[2], "/dev/parport9");
}

// The keying device's word stays with the slot, for the table of keying
// devices to read: none of it is taken for a path here.
TEST(LinuxPortsTest, ADevicesWordReachesTheSlotAsItStands) {
  FakeMachine machine;
  machine.Uart("ttyS0");
  const HostPorts ports = machine.List({
      {"VARNO_COM1", "winkey:/dev/serial/by-id/usb-K1EL_WKUSB-if00-port0"},
      {"VARNO_COM2", "rigctld"},
  });
  EXPECT_EQ(ports.com[0], "winkey:/dev/serial/by-id/usb-K1EL_WKUSB-if00-port0");
  EXPECT_EQ(ports.com[1], "rigctld");
}

TEST(LinuxPortsTest, MachineWithoutSysfsHasOnlyTheOverrides) {
  PortEnvironment environment;
  environment.sys_root = "/nonexistent-varno-sys";
  environment.dev_root = "/nonexistent-varno-dev";
  environment.getenv = [](const std::string& name) -> std::optional<std::string> {
    if (name == "VARNO_COM2") return "/dev/ttyS1";
    return std::nullopt;
  };
  const HostPorts ports = ListHostPorts(environment);
  EXPECT_EQ(ports.com, (std::array<std::string, 4>{"", "/dev/ttyS1", "", ""}));
  EXPECT_EQ(ports.lpt, (std::array<std::string, 3>{"", "", ""}));
}

}  // namespace
}  // namespace varno
