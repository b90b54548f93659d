// SPDX-License-Identifier: GPL-3.0-or-later
// The serial keying line against a real pseudo-terminal: a helper process
// keys it through LinuxLines with the TIOCM shim preloaded, which gives the
// pty modem lines and logs every change. The helper is a process of its
// own, built without sanitizers, because a preloaded library and a
// sanitizer runtime both want to come first.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace varno {
namespace {

namespace fs = std::filesystem;

struct LineChange {
  int dtr;
  int rts;
  std::string cause;
  bool operator==(const LineChange&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LineChange& c) {
  return out << c.cause << " DTR=" << c.dtr << " RTS=" << c.rts;
}

class SerialLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = fs::temp_directory_path() / ("varno-tiocm-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove(log_);
  }
  void TearDown() override { fs::remove(log_); }

  // Runs the probe with `words` and gives its standard output.
  std::string Probe(const std::vector<std::string>& words) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + VARNO_TIOCM_SHIM,
                                    "TIOCM_SHIM_LOG=" + log_.string()};
    std::vector<std::string> args = {VARNO_SERIAL_PROBE};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, VARNO_SERIAL_PROBE, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    return text;
  }

  // The line changes the shim logged, in order; their times never go back.
  std::vector<LineChange> Changes() {
    std::vector<LineChange> changes;
    std::ifstream in(log_);
    long long last_ns = 0;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      long long ns = 0;
      LineChange change;
      std::string path;
      words >> ns >> change.dtr >> change.rts >> change.cause >> path;
      EXPECT_GE(ns, last_ns) << line;
      last_ns = ns;
      changes.push_back(change);
    }
    return changes;
  }

  fs::path log_;
};

TEST_F(SerialLineTest, OpenGlitchIsPutBackKeyingMovesDtrAndTheCloseDropsAll) {
  const std::string out =
      Probe({"pty", "nohupcl", "select", "3FC", "00", "hupcl", "write", "3FC", "01", "write", "3FC", "00",
             "write", "3FC", "0A", "write", "2FC", "01", "release"});
  EXPECT_NE(out.find("select \nhupcl 1\n"), std::string::npos) << out;
  EXPECT_EQ(Changes(), (std::vector<LineChange>{{1, 1, "open"},
                                                {0, 0, "TIOCMBIC"},
                                                {1, 0, "TIOCMBIS"},
                                                {0, 0, "TIOCMBIC"},
                                                {0, 1, "TIOCMBIS"},
                                                {0, 0, "close"}}));
}

TEST_F(SerialLineTest, APulledAdapterStopsTheKeyingWithOneReport) {
  const std::string out =
      Probe({"pty", "select", "3FC", "00", "write", "3FC", "01", "pending", "hangup", "write", "3FC", "00",
             "write", "3FC", "01", "pending", "fault", "pending", "fault"});
  const std::string pty = out.substr(4, out.find('\n') - 4);
  // Pending from the failed write on (it wakes the key wait), until taken.
  EXPECT_NE(out.find("pending 0\npending 1\nfault COM1: Input/output error - keying stopped on " + pty +
                     "\npending 0\nfault \n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Changes(), (std::vector<LineChange>{{1, 1, "open"}, {0, 0, "TIOCMBIC"}, {1, 0, "TIOCMBIS"}}));
}

TEST_F(SerialLineTest, EmergencyDropClearsDtrAndRts) {
  Probe({"pty", "select", "3FC", "00", "write", "3FC", "03", "emergency"});
  const std::vector<LineChange> changes = Changes();
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), (LineChange{0, 0, "TIOCMBIC"}));
  EXPECT_EQ(changes[changes.size() - 2], (LineChange{1, 1, "TIOCMBIS"}));
}

}  // namespace
}  // namespace varno
