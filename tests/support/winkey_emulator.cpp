// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/winkey_emulator.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace varno::testing {

namespace {

// The patterns the emulator keys; anything else keys nothing.
const char* Pattern(uint8_t ch) {
  static const char* const kLetters[] = {".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
                                         ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
                                         "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
  static const char* const kDigits[] = {"-----", ".----", "..---", "...--", "....-",
                                        ".....", "-....", "--...", "---..", "----."};
  if (ch >= 'A' && ch <= 'Z') return kLetters[ch - 'A'];
  if (ch >= 'a' && ch <= 'z') return kLetters[ch - 'a'];
  if (ch >= '0' && ch <= '9') return kDigits[ch - '0'];
  if (ch == '?') return "..--..";
  if (ch == '=') return "-...-";
  if (ch == '/') return "-..-.";
  return nullptr;
}

}  // namespace

// Nanoseconds on CLOCK_MONOTONIC. Deadlines and recorded times come from this one clock, so a test
// can subtract them from each other.
int64_t WinkeyEmulator::Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// How many parameter bytes follow a command byte, which tells Take when the command is whole. 0x00
// also lands in the default here, but Take works out its length itself.
int WinkeyEmulator::Arguments(uint8_t command) {
  switch (command) {
    case 0x04:
    case 0x1B:
      return 2;
    case 0x05:
      return 3;
    case 0x07:
    case 0x08:
    case 0x0A:
    case 0x13:
    case 0x15:
    case 0x1E:
    case 0x1F:
      return 0;
    default:
      return 1;
  }
}

WinkeyEmulator::WinkeyEmulator(Script script) : script_(script) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
  path_ = ptsname(master_);
  // The master raw, so every byte passes as it is.
  termios settings{};
  tcgetattr(master_, &settings);
  cfmakeraw(&settings);
  tcsetattr(master_, TCSANOW, &settings);
  // Non-blocking at both ends: Run empties the pipe by reading until a read fails, and a caller
  // that pokes it must not hang.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe");
  // Started last, in the body: thread_ is declared ahead of mutex_ and the queues, and Run uses
  // them at once.
  thread_ = std::thread([this] { Run(); });
}

WinkeyEmulator::~WinkeyEmulator() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // Run may be in a poll without a timeout, so stop_ alone would not be noticed. The descriptors
  // are closed only after the join, as Run uses them until then.
  [[maybe_unused]] const ssize_t written = write(wake_[1], "x", 1);
  thread_.join();
  if (master_ >= 0) close(master_);
  close(wake_[0]);
  close(wake_[1]);
}

// The length of a dot: script_.dot_ms if set, else from the buffered speed if one is in force,
// else from speed_. 20 WPM gives 1200000000 / 20 = 60000000 ns, or 60 ms. The floor of 5 also
// keeps a speed of 0 from dividing by zero.
int64_t WinkeyEmulator::DotNs() const {
  if (script_.dot_ms > 0) return static_cast<int64_t>(script_.dot_ms) * 1000000;
  const int wpm = std::max(5, fast_speed_ ? fast_speed_ : speed_);
  return 1200000000LL / wpm;
}

// Queues a byte for Run to write when it is due; the caller holds mutex_. As order is kept, a
// delayed byte holds back those behind it: after one due in 50 ms, an undelayed echo also waits
// the 50 ms.
void WinkeyEmulator::ToHost(uint8_t byte, int64_t delay_ms) {
  const int64_t due = Now() + (delay_ms + script_.latency_ms) * 1000000;
  // Bytes leave in order: a later one never overtakes.
  const int64_t after = to_host_.empty() ? due : std::max(due, to_host_.back().due_ns);
  to_host_.push_back({after, byte});
}

// Busy gives C4, idle C0, and xoff_ adds 1 to either (C5, C1).
void WinkeyEmulator::Status() {
  if (!script_.status) return;
  ToHost(static_cast<uint8_t>(0xC0 | (busy_ ? 0x04 : 0) | (xoff_ ? 0x01 : 0)));
}

// Drops the buffer and cuts the character being keyed, closing the key at once if it is down. The
// cut character does not enter keyed_, and the idle time is not noted in idle_ns_, which Step
// alone fills.
void WinkeyEmulator::Clear() {
  const bool was_keying = keying_count_ > 0;
  const uint8_t cut[2] = {keying_[0], keying_[1]};
  const int cut_count = keying_count_;
  buffer_.clear();
  buffer_ns_.clear();
  if (!elements_.empty() && elements_.front().down) key_log_.push_back({Now(), false});
  elements_.clear();
  keying_count_ = 0;
  fast_speed_ = 0;
  echoed_ = text_in_;  // what was given is gone
  free_at_ns_ = Now();
  // busy_ goes false first so that Status reports idle; a keyer already idle sends nothing.
  if (busy_) {
    busy_ = false;
    Status();
  }
  // Queued after the idle status, so the late echo reaches the host behind it.
  if (script_.echo_after_clear && was_keying)
    for (int i = 0; i < cut_count; ++i) ToHost(cut[i], script_.echo_after_clear_ms);
}

// Carries out one whole command. Take has gathered its parameters, so c[1] is there wherever it is
// read.
void WinkeyEmulator::Command(const std::vector<uint8_t>& c) {
  switch (c[0]) {
    case 0x00:
      if (c[1] == 0x02) {
        host_open_ = true;
        if (script_.version >= 0) ToHost(static_cast<uint8_t>(script_.version), script_.version_delay_ms);
      } else if (c[1] == 0x03) {
        host_open_ = false;
        closed_ = true;
      } else if (c[1] == 0x04) {
        if (script_.garbage)
          ToHost(0x3F);
        else if (script_.answers)
          ToHost(c.size() > 2 ? c[2] : 0);
      }
      break;
    case 0x02:
      // Takes effect from the next character on: StartNext lays out a character's elements in one
      // go, at the speed of that moment.
      speed_ = c[1];
      break;
    case 0x0A:
      Clear();
      break;
    case 0x15:
      Status();
      break;
    case 0x17:
      ratio_ = c[1];
      break;
    case 0x1B:
      // Two merged letters count as one text character, as Step also counts their echo as one.
      ++text_in_;
      most_ahead_ = std::max(most_ahead_, text_in_ - echoed_);
      [[fallthrough]];
    case 0x1C:
    case 0x1E:
      // These wait their turn among the text, so a speed change meets the character it was sent
      // before. They go in whole, command byte and parameters, as StartNext takes them out.
      for (uint8_t byte : c) {
        buffer_.push_back(byte);
        buffer_ns_.push_back(Now());
      }
      break;
    default:
      break;  // sidetone, mode, PTT, pins, weight: taken, no effect here
  }
}

void WinkeyEmulator::Take(uint8_t byte) {
  // A byte from 0x20 up is text only between commands; inside one it is a parameter. In 1B 41 52
  // the letters complete the command and are not queued as text of their own.
  if (partial_.empty()) {
    if (byte >= 0x20) {
      buffer_.push_back(byte);
      buffer_ns_.push_back(Now());
      ++text_in_;
      most_ahead_ = std::max(most_ahead_, text_in_ - echoed_);
      return;
    }
    partial_.push_back(byte);
  } else {
    partial_.push_back(byte);
  }
  // Admin commands: 00 04 takes one more, the rest none.
  size_t whole = 1 + static_cast<size_t>(Arguments(partial_[0]));
  // The length of an admin command is known only at its second byte: after 00 alone whole is 2,
  // and 00 04 raises it to 3.
  if (partial_[0] == 0x00) whole = partial_.size() >= 2 && partial_[1] == 0x04 ? 3 : 2;
  if (partial_.size() < whole) return;
  const std::vector<uint8_t> command = std::move(partial_);
  partial_.clear();
  Command(command);
}

// Loads the next character from the buffer and lays out its elements with their end times.
// Buffered speed commands ahead of it are carried out on the way and take no time.
void WinkeyEmulator::StartNext(int64_t now) {
  (void)now;
  // buffer_ and buffer_ns_ run in parallel, so both lose their front together.
  auto pop = [this] {
    const uint8_t byte = buffer_.front();
    buffer_.pop_front();
    buffer_ns_.pop_front();
    return byte;
  };
  while (!buffer_.empty() && keying_count_ == 0) {
    const uint8_t first = buffer_.front();
    // Straight after the last character's letter space when it was here
    // by then, else as it came.
    const int64_t start = std::max(free_at_ns_, buffer_ns_.front());
    if (first == 0x1C) {
      if (buffer_.size() < 2) return;
      pop();
      fast_speed_ = pop();
      continue;
    }
    if (first == 0x1E) {
      pop();
      fast_speed_ = 0;
      continue;
    }
    std::string pattern;
    if (first == 0x1B) {
      if (buffer_.size() < 3) return;
      pop();
      keying_[0] = pop();
      keying_[1] = pop();
      keying_count_ = 2;
      // The patterns are joined with no letter space between them: A and R give .- and .-., keyed
      // as .-.-. in one piece.
      for (int i = 0; i < 2; ++i)
        if (const char* p = Pattern(keying_[i])) pattern += p;
    } else {
      keying_[0] = pop();
      keying_count_ = 1;
      if (const char* p = Pattern(first)) pattern = p;
    }
    if (!busy_) {
      busy_ = true;
      // Queued directly rather than through Status because this one can be scripted to come late.
      if (script_.status) ToHost(0xC4, script_.busy_delay_ms);
    }
    const int64_t dot = DotNs();
    // A ratio of 50 makes a dash three dots. With a 60 ms dot, 50 gives 180 ms and 60 gives 216
    // ms.
    const int64_t dash = dot * 3 * ratio_ / 50;
    int64_t t = start;
    if (pattern.empty()) {
      // A word space: four dots beyond the letter space before it.
      t += 4 * dot;
      // One key-up element: it takes its time and is echoed at its end, but leaves no edge in the
      // key log. Characters without a pattern go the same way.
      elements_.push_back({t, false});
    } else {
      for (char e : pattern) {
        t += e == '.' ? dot : dash;
        elements_.push_back({t, true});
        t += dot;
        elements_.push_back({t, false});
      }
      // The letter space: two dots beyond the element space.
      t += 2 * dot;
      // The last key-up is stretched over the letter space, so the echo comes after it. An E with
      // a 60 ms dot is down until 60 ms and up until 240 ms.
      elements_.back().end_ns = t;
      // Only the first key-down is logged here; Step logs the edges between elements as they pass.
      key_log_.push_back({start, true});
    }
    // The planned end, not the moment Run woke, so late wake-ups do not add up over a message.
    free_at_ns_ = t;
  }
}

// Brings the keying up to `now`. It loops because a late wake-up may have several elements, or
// whole characters, to catch up on.
void WinkeyEmulator::Step(int64_t now) {
  for (;;) {
    if (keying_count_ == 0) {
      StartNext(now);
      if (keying_count_ == 0) {
        // Nothing is keying and nothing is left: the transmission is over. Clearing busy_ makes
        // this happen once for each.
        if (busy_ && buffer_.empty()) {
          busy_ = false;
          idle_ns_.push_back(std::max(now, free_at_ns_));
          Status();
        }
        return;
      }
    }
    while (!elements_.empty() && elements_.front().end_ns <= now) {
      const Element done = elements_.front();
      elements_.pop_front();
      // Edges carry the planned time of the change, not that of the wake-up.
      if (done.down) key_log_.push_back({done.end_ns, false});
      if (!elements_.empty() && elements_.front().down) key_log_.push_back({done.end_ns, true});
    }
    if (!elements_.empty()) return;
    // The character is over: its echo goes to the host.
    for (int i = 0; i < keying_count_; ++i) {
      keyed_ += static_cast<char>(keying_[i]);
      keyed_ns_.push_back(now);
      ToHost(keying_[i]);
    }
    ++echoed_;
    keying_count_ = 0;
    changed_.notify_all();
  }
}

// The emulator's thread: it keys what is due, writes what is due to the host, then sleeps until
// the next deadline, a byte from the host or a poke on the pipe. mutex_ is held throughout except
// during the poll.
void WinkeyEmulator::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    const int64_t now = Now();
    if (!unplugged_) {
      Step(now);
      while (!to_host_.empty() && to_host_.front().due_ns <= now) {
        const uint8_t byte = to_host_.front().byte;
        to_host_.pop_front();
        // Only a byte the terminal took is recorded as sent.
        if (write(master_, &byte, 1) == 1) {
          sent_.push_back(byte);
          sent_ns_.push_back(Now());
        }
      }
    }
    int64_t next = -1;
    if (!elements_.empty()) next = elements_.front().end_ns;
    if (!to_host_.empty())
      next = next < 0 ? to_host_.front().due_ns : std::min(next, to_host_.front().due_ns);
    // Rounded up to whole milliseconds: 2.3 ms left waits 3, where rounding down would wake early
    // and spin on a timeout of 0. No deadline gives -1, to wait for a descriptor alone.
    const int timeout =
        next < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, (next - now + 999999) / 1000000));
    // poll ignores a negative descriptor, so after an unplug only the pipe is watched.
    pollfd fds[2] = {{unplugged_ ? -1 : master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    changed_.notify_all();
    lock.unlock();
    poll(fds, 2, timeout);
    lock.lock();
    if (fds[1].revents & POLLIN) {
      char drain[16];
      // Emptied fully, or the bytes left over would end the next poll at once.
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & POLLIN) {
      uint8_t bytes[256];
      // If Unplug ran during the poll, master_ is -1 here; the read fails and the loop below does
      // nothing.
      const ssize_t got = read(master_, bytes, sizeof bytes);
      for (ssize_t i = 0; i < got; ++i) {
        received_.push_back(bytes[i]);
        received_ns_.push_back(Now());
        Take(bytes[i]);
      }
    }
  }
}

// Six bits of value are kept: 15 goes out as 8F, 70 as 86. The poke on the pipe, here and in the
// calls below, makes Run work out its timeout anew for the queued byte.
void WinkeyEmulator::SendPot(uint8_t value) {
  std::lock_guard lock(mutex_);
  ToHost(static_cast<uint8_t>(0x80 | (value & 0x3F)));
  [[maybe_unused]] const ssize_t written = write(wake_[1], "x", 1);
}

// Drops text and cuts the character as Clear does, but sends its two bytes even when idle or when
// script_.status is off.
void WinkeyEmulator::BreakIn() {
  std::lock_guard lock(mutex_);
  buffer_.clear();
  buffer_ns_.clear();
  if (!elements_.empty() && elements_.front().down) key_log_.push_back({Now(), false});
  elements_.clear();
  keying_count_ = 0;
  echoed_ = text_in_;
  free_at_ns_ = Now();
  busy_ = false;
  ToHost(0xC6);
  ToHost(0xC0);
  [[maybe_unused]] const ssize_t written = write(wake_[1], "x", 1);
}

void WinkeyEmulator::Pushbutton() {
  std::lock_guard lock(mutex_);
  ToHost(0xC8 | 0x01);  // pushbutton 1, in WK2 mode
  [[maybe_unused]] const ssize_t written = write(wake_[1], "x", 1);
}

// xoff_ changes only here, not with the fill of the buffer, and stays in later status bytes until
// turned off.
void WinkeyEmulator::Xoff(bool on) {
  std::lock_guard lock(mutex_);
  xoff_ = on;
  ToHost(static_cast<uint8_t>(0xC0 | (busy_ ? 0x04 : 0) | (on ? 0x01 : 0)));
  [[maybe_unused]] const ssize_t written = write(wake_[1], "x", 1);
}

void WinkeyEmulator::SendRaw(std::vector<uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  for (uint8_t byte : bytes) ToHost(byte);
  [[maybe_unused]] const ssize_t written = write(wake_[1], "x", 1);
}

void WinkeyEmulator::Unplug() {
  std::lock_guard lock(mutex_);
  unplugged_ = true;
  close(master_);
  // Keeps the destructor from closing the descriptor a second time.
  master_ = -1;
  [[maybe_unused]] const ssize_t written = write(wake_[1], "x", 1);
}

std::vector<uint8_t> WinkeyEmulator::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

// Entry i belongs to byte i of Received(). Each call locks by itself, so the later of two may
// return more entries.
std::vector<int64_t> WinkeyEmulator::ReceivedTimes() const {
  std::lock_guard lock(mutex_);
  return received_ns_;
}

size_t WinkeyEmulator::ReceivedCount() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

std::string WinkeyEmulator::Keyed() const {
  std::lock_guard lock(mutex_);
  return keyed_;
}

std::vector<int64_t> WinkeyEmulator::KeyedTimes() const {
  std::lock_guard lock(mutex_);
  return keyed_ns_;
}

std::vector<uint8_t> WinkeyEmulator::Sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::vector<int64_t> WinkeyEmulator::SentTimes() const {
  std::lock_guard lock(mutex_);
  return sent_ns_;
}

std::vector<WinkeyEmulator::Edge> WinkeyEmulator::KeyLog() const {
  std::lock_guard lock(mutex_);
  return key_log_;
}

std::vector<int64_t> WinkeyEmulator::IdleTimes() const {
  std::lock_guard lock(mutex_);
  return idle_ns_;
}

bool WinkeyEmulator::HostOpen() const {
  std::lock_guard lock(mutex_);
  return host_open_;
}

// Stays true once a host close has come, even if the host opens again.
bool WinkeyEmulator::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

int WinkeyEmulator::MostAhead() const {
  std::lock_guard lock(mutex_);
  return most_ahead_;
}

int WinkeyEmulator::TextReceived() const {
  std::lock_guard lock(mutex_);
  return text_in_;
}

// The speed last set by command 02; a buffered speed in force does not show here.
int WinkeyEmulator::Speed() const {
  std::lock_guard lock(mutex_);
  return speed_;
}

// `done` is called without mutex_ held, since the getters it uses lock it themselves. It is tried
// once more after the deadline, so even a timeout of 0 checks once.
bool WinkeyEmulator::WaitFor(const std::function<bool()>& done, int timeout_ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

bool WinkeyEmulator::WaitForBytes(const std::vector<uint8_t>& bytes, size_t from, int timeout_ms) const {
  return WaitFor(
      [&] {
        const std::vector<uint8_t> got = Received();
        // Fewer bytes than `from` would put the start of the search past the end.
        if (got.size() < from) return false;
        return std::search(got.begin() + static_cast<long>(from), got.end(), bytes.begin(), bytes.end()) !=
               got.end();
      },
      timeout_ms);
}

}  // namespace varno::testing
