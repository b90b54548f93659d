// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A WinKeyer on a pseudo-terminal, for the tests and the keying benchmark:
// host open and close, the echo test, the immediate commands a logger
// uses, the buffer with its buffered speed (1C/1E) and merged letters, text
// keyed at its own speed with an echo at the end of each character, status
// bytes (C4 busy, C0 idle, XOFF at 2/3 of 160 bytes), and a log of the key
// edges. Each case scripts its own troubles: a missing or late version
// byte, no or late busy status, pot bytes, break-in, a WK2 pushbutton
// status, an echo after 0A, garbage, bytes to the host held back as a USB
// adapter holds them, an unplug (the master closed: the slave reads EIO).

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varno::testing {

class WinkeyEmulator {
 public:
  struct Script {
    bool answers = true;            // false: a port where nothing answers
    bool garbage = false;           // answers the echo test with garbage
    int version = 23;               // the host open's answer; -1: none
    int version_delay_ms = 0;       // before it
    bool status = true;             // false: never a C4 or C0 (the keyer of the so2sdr list)
    int busy_delay_ms = 0;          // the C4 that late after the first character
    int latency_ms = 0;             // every byte to the host held this long (an FTDI's timer)
    bool echo_after_clear = false;  // the character cut by 0A is still echoed,
    int echo_after_clear_ms = 5;    // that long after it
    int dot_ms = 0;                 // the dot, whatever the speed (fast test runs); 0: 1200 / wpm
  };
  struct Edge {
    int64_t ns;  // CLOCK_MONOTONIC
    bool down;
  };

  explicit WinkeyEmulator(Script script);
  ~WinkeyEmulator();
  WinkeyEmulator(const WinkeyEmulator&) = delete;
  WinkeyEmulator& operator=(const WinkeyEmulator&) = delete;

  // The slave side, for the device under test.
  const std::string& Path() const { return path_; }

  // What the operator or the keyer does of its own.
  void SendPot(uint8_t value);  // 10xxxxxx
  void BreakIn();               // C6 then C0, the buffer dropped
  void Pushbutton();            // a WK2 pushbutton status (bit 3)
  void Xoff(bool on);           // the buffer said nearly full, or no longer
  void SendRaw(std::vector<uint8_t> bytes);
  void Unplug();  // closes the master

  // What the host sent, every byte in order, and when each came.
  std::vector<uint8_t> Received() const;
  std::vector<int64_t> ReceivedTimes() const;
  // The characters keyed, in order (merged letters as their two).
  std::string Keyed() const;
  // When each of Keyed()'s characters ended (its echo left then).
  std::vector<int64_t> KeyedTimes() const;
  // What went to the host, every byte in order, and when each was written.
  std::vector<uint8_t> Sent() const;
  std::vector<int64_t> SentTimes() const;
  std::vector<Edge> KeyLog() const;
  // When the keyer went idle at the end of a transmission (its C0 leaves
  // then, plus the latency).
  std::vector<int64_t> IdleTimes() const;
  bool HostOpen() const;
  bool Closed() const;  // host close came
  int Speed() const;    // the WPM in force
  // Waits (up to timeout_ms) until `done` holds for the emulator's state;
  // false if it never did.
  bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000) const;
  // Received() ends with `bytes` somewhere after `from` bytes.
  bool WaitForBytes(const std::vector<uint8_t>& bytes, size_t from = 0, int timeout_ms = 5000) const;

  // Byte counts for a test's own waits.
  size_t ReceivedCount() const;
  // The most characters the host ever had given and not yet had echoed.
  int MostAhead() const;
  // Text characters received so far.
  int TextReceived() const;

 private:
  struct Queued {
    int64_t due_ns;
    uint8_t byte;
  };
  struct Element {
    int64_t end_ns;
    bool down;
  };

  void Run();
  void Take(uint8_t byte);
  void Command(const std::vector<uint8_t>& command);
  void ToHost(uint8_t byte, int64_t delay_ms = 0);
  void Status();
  void Clear();
  void StartNext(int64_t now);
  void Step(int64_t now);
  int64_t DotNs() const;
  static int64_t Now();
  static int Arguments(uint8_t command);

  const Script script_;
  std::string path_;
  int master_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  bool stop_ = false;  // guarded by mutex_

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<uint8_t> received_;
  std::vector<int64_t> received_ns_;
  std::vector<uint8_t> partial_;  // a command not yet whole
  std::deque<Queued> to_host_;
  std::deque<uint8_t> buffer_;     // text and buffered commands
  std::deque<int64_t> buffer_ns_;  // when each came
  int64_t free_at_ns_ = 0;         // the last character's letter space ends
  std::deque<Element> elements_;   // of the character being keyed
  uint8_t keying_[2] = {};         // its echo, or two for merged letters
  int keying_count_ = 0;
  bool busy_ = false;
  bool xoff_ = false;
  bool host_open_ = false;
  bool closed_ = false;
  bool unplugged_ = false;
  int speed_ = 20;
  int fast_speed_ = 0;  // a buffered 1C in force
  int ratio_ = 50;
  std::string keyed_;
  std::vector<int64_t> keyed_ns_;
  std::vector<uint8_t> sent_;
  std::vector<int64_t> sent_ns_;
  int text_in_ = 0;  // characters received (merged letters as one)
  int echoed_ = 0;   // characters echoed
  int most_ahead_ = 0;
  std::vector<Edge> key_log_;
  std::vector<int64_t> idle_ns_;
};

}  // namespace varno::testing
