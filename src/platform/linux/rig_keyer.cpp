// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/rig_keyer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/rigctld_client.h"
#include "platform/linux/rigctld_socket.h"
#include "platform/pc.h"
#include "platform/threads.h"

namespace varno {

namespace {

constexpr char kStopLine[] = "\\stop_morse\n";
constexpr int64_t kMs = 1'000'000;

int64_t NowNs() { return RigctldNowNs(); }

// For the crash handler: one send, async-signal-safe.
void EmergencyStop(int fd, uint8_t, LineIoctl) {
  if (fd >= 0) send(fd, kStopLine, sizeof kStopLine - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// What may stand in a "b" line: printable ASCII. A control character would
// end the line and start a command of its own; letters beyond ASCII no
// radio's keyer takes.
bool Sendable(uint8_t c) { return c > 0x20 && c < 0x7f; }

// More than any answer line: a daemon that sends more without a line end
// is not answering. A CR before the line end is no part of the answer.
constexpr RigctldLineRule kAnswerLine{4096, true};

class RigKeyer final : public KeyingDevice {
 public:
  RigKeyer(const KeyingDeviceContext& context, RigKeyerTiming timing)
      : tap_(context.tap), news_(context.news), address_text_(context.rigctld), timing_(timing) {}
  ~RigKeyer() override { Close(); }

  std::string Open(const std::string& path, uint8_t reg) override;
  bool TakesText() const override { return true; }
  int DropKeying() override;
  void Close() override;
  int TakeError() override { return error_.exchange(0); }
  EmergencyKeyUp Emergency() const override { return {&EmergencyStop, fd_, 0}; }
  std::string Remedy(int error) const override;

 private:
  // What an answer is the answer to: the daemon answers each command in
  // turn on this connection.
  enum class Ask : uint8_t { kMorse, kSpeed, kStop, kMode };
  struct Asked {
    Ask ask;
    uint64_t message;  // the message it was asked in
    int64_t ns;        // when it was sent
  };
  enum class Mode : uint8_t { kAsking, kCw, kNotCw, kUnknown };
  struct Word {
    std::string text;
    int wpm;              // the speed in force at its first character
    bool speed_mark;      // a speed came before it: "L KEYSPD" goes first
    int64_t duration_ns;  // the dry run's, first start to last end
    int64_t gap_ns;       // the dry run's, from the word before
    uint64_t message;     // whose mode decides it
  };

  void Run();
  void Take(const TapEntry& entry, int64_t now);
  void Stop(int64_t now);
  void StartMessage(TapSource source);
  void EndWord(bool blank, int64_t now);
  void Key(const Word& word, int64_t now);
  void ReadAnswers(int64_t now);
  void Answer(const std::string& line, int64_t now);
  void ModeKnown(uint64_t message, const std::optional<std::string>& mode, int64_t now);
  void Command(const std::string& line, Ask ask, int64_t now);
  void Gone(int error);
  void UpdateBusy(int64_t now);
  int64_t WaitNs(int64_t now) const;

  CharTap* const tap_;
  KeyingDeviceNews* const news_;  // busy, the check area's lines, the fault
  const std::string address_text_;
  const RigKeyerTiming timing_;
  int fd_ = -1;  // from Open to Close
  std::thread thread_;
  std::atomic<bool> stopping_{false};    // Close asks the thread to end
  std::atomic<bool> done_{false};        // the thread has ended
  std::atomic<bool> drop_asked_{false};  // DropKeying asks for a stop
  std::atomic<int> error_{0};            // latched for TakeError

  // The device thread's own from Open to Close (then Close's).
  std::array<TapEntry, 1024> batch_{};
  bool gone_ = false;  // the daemon went away: nothing more is sent
  std::string received_;
  std::deque<Asked> asked_;
  bool passband_next_ = false;  // the line after a mode is its passband
  // The message the dry run is in.
  bool in_message_ = false;
  uint64_t message_ = 0;
  TapSource source_ = TapSource::kNone;
  Mode mode_ = Mode::kUnknown;
  std::vector<Word> held_;  // finished while the mode was being asked
  // The word the dry run is in.
  std::string word_;
  bool word_started_ = false;
  int64_t word_start_ns_ = 0;
  int64_t word_end_ns_ = -1;
  int word_wpm_ = 0;
  int64_t word_gap_ns_ = 0;
  int64_t last_end_ns_ = -1;  // the end of the message's last word in the dry run
  bool open_piece_ = false;   // the last word went without a blank after it
  bool space_owed_ = false;   // ... and the dry run then reached one
  bool speed_mark_ = false;   // a speed came since the last word began
  bool word_speed_mark_ = false;
  // After a character's end: when nothing starts before this, the dry run
  // has reached the end of the message.
  int64_t quiet_ns_ = -1;
  int wpm_ = 0;  // of the tap's last speed
  int64_t dash_ns_ = 150 * kMs;
  int sent_wpm_ = 0;          // the radio's, 0 before it is sent in a message
  int64_t radio_end_ns_ = 0;  // when the radio is reckoned to have keyed all it was given
  bool busy_ = false;
  // What was said in the check area, so it is said once.
  std::string mode_said_;
  bool stop_refusal_said_ = false;
  bool morse_refusal_said_ = false;
};

std::string RigKeyer::Open(const std::string& path, uint8_t reg) {
  (void)path;  // the daemon's address comes from VARNO_RIGCTLD
  (void)reg;   // no line is keyed
  Close();
  if (!tap_) return "the radio's keyer has no character tap";
  if (!news_) return "the radio's keyer has nobody to tell its state to";
  if (address_text_.empty()) return "VARNO_RIGCTLD is not set";
  const std::optional<RigctldAddress> address = ParseRigctldAddress(address_text_);
  if (!address) return "VARNO_RIGCTLD is not host[:port]";
  const RigctldConnection connection =
      ConnectRigctld(*address, {timing_.connect_ms, timing_.connect_ms}, kNoStopFd);
  if (!connection.found) return "no address for rigctld at " + address->Text();
  const int fd = connection.fd;
  if (fd < 0) return "no rigctld at " + address->Text() + " (" + std::strerror(connection.error) + ")";
  // A daemon answers "m" with a mode and its passband, or with "RPRT -n"
  // when the radio cannot tell; anything at all shows it is there.
  std::string pending;
  const int64_t deadline = NowNs() + timing_.answer_ms * kMs;
  std::optional<std::string> line;
  if (send(fd, "m\n", 2, MSG_NOSIGNAL | MSG_DONTWAIT) == 2)
    line = ReadLineBy(fd, pending, deadline, kAnswerLine, kNoStopFd);
  if (line && ParseModeReply(*line)) line = ReadLineBy(fd, pending, deadline, kAnswerLine, kNoStopFd);
  if (!line) {
    close(fd);
    return "rigctld at " + address->Text() + " does not answer";
  }
  fd_ = fd;
  received_ = pending;
  gone_ = false;
  stopping_.store(false);
  done_.store(false);
  thread_ = StartThread([this] { Run(); });
  return "";
}

int RigKeyer::DropKeying() {
  if (thread_.joinable()) {
    drop_asked_.store(true);
    tap_->Wake();
    return 0;
  }
  if (fd_ < 0) return 0;
  return send(fd_, kStopLine, sizeof kStopLine - 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 ? errno : 0;
}

void RigKeyer::Close() {
  if (thread_.joinable()) {
    stopping_.store(true);
    while (!done_.load()) {
      tap_->Wake();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
  }
  if (fd_ < 0) return;
  if (!gone_ && send(fd_, kStopLine, sizeof kStopLine - 1, MSG_NOSIGNAL | MSG_DONTWAIT) > 0) {
    // The daemon reads to the end before it hangs up: closing with its
    // answers unread would reset the connection, and might lose the stop.
    shutdown(fd_, SHUT_WR);
    const int64_t deadline = NowNs() + 200 * kMs;
    std::string rest;
    while (ReadLineBy(fd_, rest, deadline, kAnswerLine, kNoStopFd)) {
    }
  }
  close(fd_);
  fd_ = -1;
  if (busy_) news_->Busy(false);
  busy_ = false;
}

std::string RigKeyer::Remedy(int error) const {
  if (error == ECONNRESET || error == ETIMEDOUT || error == EPIPE) return " - is rigctld still running?";
  return "";
}

void RigKeyer::Run() {
  while (!stopping_.load()) {
    tap_->Wait(WaitNs(NowNs()));
    if (stopping_.load()) break;
    const int64_t now = NowNs();
    // All that is there; a stop among it goes out first, and what came
    // before it is dropped unsent.
    size_t count = 0;
    while (count < batch_.size() && tap_->Pop(batch_[count])) ++count;
    size_t from = 0;
    for (size_t i = count; i > 0; --i) {
      if (batch_[i - 1].kind == TapEntry::Kind::kStop) {
        from = i;
        break;
      }
    }
    if (from > 0 || drop_asked_.exchange(false)) Stop(now);
    // The speed in force stays, though its change came before the stop.
    for (size_t i = 0; i + 1 < from; ++i)
      if (batch_[i].kind == TapEntry::Kind::kSpeed) Take(batch_[i], now);
    for (size_t i = from; i < count; ++i) Take(batch_[i], now);
    ReadAnswers(now);
    if (quiet_ns_ >= 0 && now >= quiet_ns_) {
      quiet_ns_ = -1;
      EndWord(false, now);
      in_message_ = false;
    }
    if (!gone_ && !asked_.empty() && now - asked_.front().ns > timing_.stall_ms * kMs) Gone(ETIMEDOUT);
    UpdateBusy(now);
  }
  done_.store(true);
}

int64_t RigKeyer::WaitNs(int64_t now) const {
  int64_t at = std::numeric_limits<int64_t>::max();
  if (quiet_ns_ >= 0) at = std::min(at, quiet_ns_);
  if (busy_ && radio_end_ns_ > now) at = std::min(at, radio_end_ns_);
  if (!gone_) {
    // Words wait for the mode only as long as the daemon takes to say it,
    // usually well under a millisecond.
    if (!held_.empty()) at = std::min(at, now + kMs);
    if (!asked_.empty()) at = std::min(at, asked_.front().ns + timing_.stall_ms * kMs);
    at = std::min(at, now + timing_.idle_check_ms * kMs);
  }
  if (at == std::numeric_limits<int64_t>::max()) return -1;
  return std::max<int64_t>(0, at - now);
}

void RigKeyer::Take(const TapEntry& entry, int64_t now) {
  switch (entry.kind) {
    case TapEntry::Kind::kStop:
      Stop(now);
      break;
    case TapEntry::Kind::kSpeed:
      wpm_ = RigKeyerWpm(entry.dot_us);
      speed_mark_ = true;  // sent again even when it is the same: the radio's knob may have moved
      if (entry.dash_us > 0) dash_ns_ = int64_t{entry.dash_us} * 1000;
      break;
    case TapEntry::Kind::kCharStart:
      quiet_ns_ = -1;
      if (!in_message_ || entry.source != source_) {
        if (in_message_) EndWord(false, now);
        StartMessage(entry.source);
      }
      if (entry.ch == ' ') {
        EndWord(true, now);
        break;
      }
      if (!word_started_) {
        word_started_ = true;
        word_start_ns_ = now;
        word_end_ns_ = -1;
        word_wpm_ = wpm_;
        word_speed_mark_ = speed_mark_;
        speed_mark_ = false;
        word_gap_ns_ = last_end_ns_ >= 0 ? now - last_end_ns_ : 0;
        if (space_owed_) word_ += ' ';
        space_owed_ = false;
      }
      if (Sendable(entry.ch)) word_ += static_cast<char>(entry.ch);
      break;
    case TapEntry::Kind::kCharEnd:
      if (entry.ch != ' ' && word_started_) word_end_ns_ = now;
      // Past the gap between characters (a dash) with room to spare.
      quiet_ns_ = now + 2 * dash_ns_ + 20 * kMs;
      break;
  }
}

void RigKeyer::Stop(int64_t now) {
  word_.clear();
  word_started_ = false;
  held_.clear();
  space_owed_ = false;
  open_piece_ = false;
  quiet_ns_ = -1;
  in_message_ = false;
  last_end_ns_ = -1;
  sent_wpm_ = 0;
  radio_end_ns_ = now;
  Command(kStopLine, Ask::kStop, now);
}

void RigKeyer::StartMessage(TapSource source) {
  in_message_ = true;
  source_ = source;
  ++message_;
  sent_wpm_ = 0;
  last_end_ns_ = -1;
  if (gone_) {
    mode_ = Mode::kUnknown;
    return;
  }
  mode_ = Mode::kAsking;
  Command("m\n", Ask::kMode, NowNs());
}

void RigKeyer::EndWord(bool blank, int64_t now) {
  if (!word_started_) {
    // A blank after a word that went out without one (the operator paused
    // in the middle of keyboard sending): the next word brings it.
    if (blank && open_piece_) space_owed_ = true;
    open_piece_ = false;
    return;
  }
  const int64_t end = word_end_ns_ >= 0 ? word_end_ns_ : now;
  Word word{word_ + (blank ? " " : ""),
            word_wpm_,
            word_speed_mark_,
            std::max<int64_t>(0, end - word_start_ns_),
            word_gap_ns_,
            message_};
  word_.clear();
  word_started_ = false;
  last_end_ns_ = blank ? end : -1;
  open_piece_ = !blank;
  if (word.text.find_first_not_of(' ') == std::string::npos) return;  // nothing a radio could key
  switch (mode_) {
    case Mode::kAsking:
      held_.push_back(std::move(word));
      break;
    case Mode::kNotCw:
      break;  // the radio would not key it; the dry run times it all the same
    case Mode::kCw:
    case Mode::kUnknown:
      Key(word, now);
      break;
  }
}

void RigKeyer::Key(const Word& word, int64_t now) {
  if (gone_) return;
  if (word.wpm > 0 && (word.speed_mark || word.wpm != sent_wpm_)) {
    Command("L KEYSPD " + std::to_string(word.wpm) + "\n", Ask::kSpeed, now);
    sent_wpm_ = word.wpm;
  }
  Command("b " + word.text + "\n", Ask::kMorse, now);
  const int64_t start = std::max(now, radio_end_ns_ + word.gap_ns);
  radio_end_ns_ = start + word.duration_ns;
}

void RigKeyer::Command(const std::string& line, Ask ask, int64_t now) {
  if (gone_) return;
  const ssize_t n = send(fd_, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n == static_cast<ssize_t>(line.size())) {
    asked_.push_back({ask, message_, now});
    return;
  }
  // A socket too full to take a line is a daemon that stopped reading; a
  // broken pipe, one that hung up.
  if (n < 0 && errno == EPIPE) return Gone(ECONNRESET);
  Gone(n < 0 && errno != EAGAIN && errno != EWOULDBLOCK ? errno : ETIMEDOUT);
}

void RigKeyer::ReadAnswers(int64_t now) {
  if (gone_) return;
  for (;;) {
    char buffer[512];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      received_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return Gone(ECONNRESET);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    return Gone(errno);
  }
  while (const std::optional<std::string> line = TakeLine(received_, kAnswerLine.drop_cr)) {
    Answer(*line, now);
    if (gone_) return;
  }
  if (received_.size() > kAnswerLine.longest) received_.clear();
}

void RigKeyer::Answer(const std::string& line, int64_t now) {
  if (passband_next_) {
    passband_next_ = false;
    return;
  }
  if (asked_.empty()) return;  // nothing asked: not an answer
  const Asked asked = asked_.front();
  const bool report = line.starts_with("RPRT ");
  const int code = report ? std::atoi(line.c_str() + 5) : 0;
  if (asked.ask == Ask::kMode) {
    const std::optional<std::string> mode = ParseModeReply(line);
    if (!report && !mode) return;
    asked_.pop_front();
    passband_next_ = mode.has_value();
    ModeKnown(asked.message, mode, now);
    return;
  }
  // Some daemons echo a command before its report: only the report ends it.
  if (!report) return;
  asked_.pop_front();
  if (asked.ask == Ask::kStop && code != 0 && !stop_refusal_said_) {
    stop_refusal_said_ = true;
    news_->Note(RigStopRefusedText());
  }
  if (asked.ask == Ask::kMorse) {
    if (code != 0 && !morse_refusal_said_) news_->Note(RigMorseRefusedText(code));
    morse_refusal_said_ = code != 0;
  }
}

void RigKeyer::ModeKnown(uint64_t message, const std::optional<std::string>& mode, int64_t now) {
  Mode known = Mode::kUnknown;  // the radio cannot tell: the daemon judges each word
  if (mode && IsCwMode(*mode)) {
    known = Mode::kCw;
    mode_said_.clear();
  } else if (mode) {
    known = Mode::kNotCw;
    if (*mode != mode_said_) news_->Note(RigNotInCwText(*mode));
    mode_said_ = *mode;
  }
  if (message == message_ && mode_ == Mode::kAsking) mode_ = known;
  // The words of that message; a later message's wait for its own answer,
  // which comes after this one.
  std::vector<Word> held = std::move(held_);
  held_.clear();
  for (Word& word : held) {
    if (word.message != message)
      held_.push_back(std::move(word));
    else if (known != Mode::kNotCw)
      Key(word, now);
  }
}

void RigKeyer::Gone(int error) {
  if (gone_) return;
  gone_ = true;
  // Nothing more is asked or sent; the dry run alone times the messages.
  mode_ = Mode::kUnknown;
  held_.clear();
  asked_.clear();
  error_.store(error);
  // The fault line comes at once, as for an adapter pulled out, not at the
  // next key.
  news_->Failed(error);
}

void RigKeyer::UpdateBusy(int64_t now) {
  const bool busy = in_message_ || word_started_ || !held_.empty() || now < radio_end_ns_;
  if (busy == busy_) return;
  busy_ = busy;
  if (!busy) space_owed_ = open_piece_ = false;
  news_->Busy(busy);
}

}  // namespace

int RigKeyerWpm(uint32_t dot_us) {
  if (dot_us == 0) return 0;
  return std::max<int>(1, static_cast<int>((1'200'000u + dot_us / 2) / dot_us));
}

std::string RigNotInCwText(std::string_view mode) {
  return "Radio: in " + std::string(mode) + ", not in CW - the radio's keyer sends nothing";
}

std::string RigStopRefusedText() { return "Radio: cannot stop CW, Esc waits for the word to end"; }

std::string RigMorseRefusedText(int code) {
  return "Radio: the CW text was refused (RPRT " + std::to_string(code) + ")";
}

std::unique_ptr<KeyingDevice> MakeRigKeyer(const KeyingDeviceContext& context) {
  return MakeRigKeyer(context, RigKeyerTiming{});
}

std::unique_ptr<KeyingDevice> MakeRigKeyer(const KeyingDeviceContext& context, RigKeyerTiming timing) {
  return std::make_unique<RigKeyer>(context, timing);
}

}  // namespace varno
