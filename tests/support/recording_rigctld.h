// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in for Hamlib's rig daemon on a loopback port that records what
// a keying client sends: every line ("b CQ ", "\stop_morse", "L KEYSPD 25",
// "m") with the CLOCK_MONOTONIC time it was read, and answers as the test
// chose: the radio's mode, the RPRT code of a send or a stop. It serves one
// connection at a time and can hang up on it, or refuse every new one.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varno::testing {

class RecordingRigctld {
 public:
  struct Line {
    std::string text;  // without its line end
    int64_t ns;        // CLOCK_MONOTONIC when it was read
    int connection;    // 1 for the first connection
  };

  RecordingRigctld();
  ~RecordingRigctld();
  RecordingRigctld(const RecordingRigctld&) = delete;
  RecordingRigctld& operator=(const RecordingRigctld&) = delete;

  uint16_t port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  // What "m" names, with a passband line after it; empty: "RPRT -11", a
  // radio that cannot tell.
  void SetMode(std::string mode);
  // The codes "b" and "\stop_morse" answer (0: done; -11: not available).
  void SetMorseReply(int code);
  void SetStopReply(int code);
  // Answers nothing from now on (a daemon stuck on its radio).
  void SetSilent(bool silent);
  // Closes the connection being served, and every new one from now on.
  void HangUp();

  std::vector<Line> Lines() const;
  // Only the lines that key: "b ...", "\stop_morse", "L KEYSPD n".
  std::vector<std::string> Keying() const;
  int Connections() const;
  // Waits until condition holds over the lines so far; false after ten
  // seconds, far beyond any wait a test means. The condition runs with the
  // stand-in's lock held: it reads the lines it is given, and calls
  // nothing of the stand-in.
  bool WaitFor(const std::function<bool(const std::vector<Line>&)>& condition) const;
  // Waits until at least n lines were read.
  bool WaitForLines(size_t n) const;

 private:
  void Serve();
  void Converse(int fd, int connection);
  std::string Answer(const std::string& line);

  int listen_fd_ = -1;
  int wake_fd_ = -1;  // an eventfd: ends the serving thread
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Line> lines_;
  std::string mode_ = "CW";
  int morse_reply_ = 0;
  int stop_reply_ = 0;
  bool silent_ = false;
  bool hung_up_ = false;
  int connections_ = 0;
  int serving_fd_ = -1;
  std::thread thread_;
};

}  // namespace varno::testing
