// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/winkeyer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/linux/serial_line.h"
#include "platform/threads.h"

namespace varno {

namespace {

constexpr uint8_t kClear = 0x0A;
constexpr uint8_t kNull = 0x13;
constexpr uint8_t kAdmin = 0x00;
constexpr uint8_t kEchoTest = 0x04, kHostOpen = 0x02, kHostClose = 0x03;
constexpr uint8_t kSpeed = 0x02, kSidetoneCommand = 0x01, kPtt = 0x04, kPins = 0x09, kMode = 0x0E;
constexpr uint8_t kRatio = 0x17, kBufferedSpeed = 0x1C, kCancelBufferedSpeed = 0x1E, kMerge = 0x1B;
constexpr uint8_t kSerialEcho = 0x04;  // mode: each character echoed as it is sent

// Status bytes: 110 WAIT KEYDOWN BUSY BREAKIN XOFF; in WK2 mode bit 3
// marks a pushbutton status instead.
constexpr uint8_t kPushbutton = 0x08, kBusy = 0x04, kBreakIn = 0x02, kXoff = 0x01;

bool IsStatus(uint8_t byte) { return (byte & 0xC0) == 0xC0; }
bool IsPot(uint8_t byte) { return (byte & 0xC0) == 0x80; }

void ClearInOneWrite(int fd, uint8_t, LineIoctl) {
  const uint8_t clear = kClear;
  [[maybe_unused]] const ssize_t written = write(fd, &clear, 1);
}

}  // namespace

Winkeyer::Winkeyer(const KeyingDeviceContext& context) : context_(context) {}

Winkeyer::~Winkeyer() { Close(); }

int64_t Winkeyer::NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

uint8_t Winkeyer::WpmForDot(uint32_t dot_us) {
  if (dot_us == 0) return 25;
  const long wpm = std::lround(1200000.0 / dot_us);
  return static_cast<uint8_t>(std::clamp(wpm, 5L, 99L));
}

std::string Winkeyer::Remedy(int error) const { return SerialKeying::SerialRemedy(error); }

bool Winkeyer::WriteAll(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd_, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      // The tty's buffer full: at 1200 baud it empties a byte in 9 ms.
      pollfd out{fd_, POLLOUT, 0};
      if (poll(&out, 1, 100) > 0 && !(out.revents & (POLLERR | POLLHUP))) continue;
      errno = EIO;
    }
    return false;
  }
  return true;
}

int Winkeyer::Answer(int ms) {
  const int64_t until = NowNs() + static_cast<int64_t>(ms) * 1000000;
  for (;;) {
    const int64_t left = until - NowNs();
    if (left <= 0) return -1;
    pollfd in{fd_, POLLIN, 0};
    const int ready = poll(&in, 1, static_cast<int>((left + 999999) / 1000000));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -1;
    uint8_t byte = 0;
    const ssize_t got = read(fd_, &byte, 1);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return -1;
    // Status and pot bytes may come at any time.
    if (IsStatus(byte) || IsPot(byte)) continue;
    return byte;
  }
}

std::string Winkeyer::Open(const std::string& path, uint8_t reg) {
  (void)reg;  // DTR is no key here
  Close();
  const char* step = "open";
  int error = 0;
  fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    error = errno;
  } else {
    // RTS off; DTR stays up as the open left it.
    step = "set RTS";
    int rts = TIOCM_RTS;
    if (context_.io(fd_, TIOCMBIC, &rts) != 0) error = errno;
    if (!error) {
      step = "take exclusively";
      if (context_.io(fd_, TIOCEXCL, nullptr) != 0) error = errno;
    }
    if (!error) {
      step = "set 1200 8N2 on";
      termios settings{};
      if (tcgetattr(fd_, &settings) != 0) {
        error = errno;
      } else {
        cfmakeraw(&settings);
        settings.c_cflag &= ~(CSIZE | PARENB | CRTSCTS | HUPCL);
        settings.c_cflag |= CS8 | CSTOPB | CREAD | CLOCAL;
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        cfsetispeed(&settings, B1200);
        cfsetospeed(&settings, B1200);
        if (tcsetattr(fd_, TCSANOW, &settings) != 0) error = errno;
      }
    }
  }
  if (error) {
    Close();
    return std::string(std::strerror(error)) + Remedy(error) + " - cannot " + step + " " + path;
  }
  tcflush(fd_, TCIOFLUSH);
  const std::string failure = Identify(path);
  if (failure.empty()) wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (!failure.empty() || wake_fd_ < 0) {
    Close();
    return failure.empty() ? std::string(std::strerror(errno)) + " - cannot wait on " + path : failure;
  }
  stopping_.store(false);
  feeder_done_.store(false);
  reader_ = StartThread([this] { Read(); });
  if (context_.tap) feeder_ = StartThread([this] { Feed(); });
  return "";
}

std::string Winkeyer::Identify(const std::string& path) {
  const uint8_t echo_test[] = {kNull, kNull, kNull, kAdmin, kEchoTest, 0x55};
  if (!WriteAll(echo_test, sizeof echo_test))
    return std::string(std::strerror(errno)) + " - cannot write " + path;
  if (Answer(kAnswerMs) != 0x55) return "no WinKeyer answered on " + path;
  const uint8_t host_open[] = {kAdmin, kHostOpen};
  if (!WriteAll(host_open, sizeof host_open))
    return std::string(std::strerror(errno)) + " - cannot write " + path;
  version_ = Answer(kAnswerMs);
  if (version_ <= 0) return "the WinKeyer on " + path + " did not open (no version byte)";
  const PttTimes& ptt = context_.ptt;
  uint8_t setup[16];
  size_t n = 0;
  setup[n++] = kMode;
  setup[n++] = kSerialEcho;
  setup[n++] = kSidetoneCommand;
  setup[n++] = kSidetone;
  if (ptt.enabled) {
    // In units of 10 ms, the keyer's own.
    setup[n++] = kPtt;
    setup[n++] = static_cast<uint8_t>(std::min(250, (ptt.lead_ms + 5) / 10));
    setup[n++] = static_cast<uint8_t>(std::min(250, (ptt.tail_ms + 5) / 10));
  }
  setup[n++] = kPins;
  setup[n++] = static_cast<uint8_t>(kPinConfig | (ptt.enabled ? 0x01 : 0x00));
  setup[n++] = kRatio;
  setup[n++] = 50;
  setup[n++] = kSpeed;
  setup[n++] = WpmForDot(0);  // the start's speed, until the engine tells its own
  if (!WriteAll(setup, n)) return std::string(std::strerror(errno)) + " - cannot write " + path;
  return "";
}

int Winkeyer::DropKeying() {
  if (fd_ < 0) return 0;
  const uint8_t clear = kClear;
  return write(fd_, &clear, 1) == 1 ? 0 : errno;
}

int Winkeyer::Resume() {
  DeviceLock lock(mutex_);
  if (failed_ || fd_ < 0) return 0;
  // The emergency drop's 0A cleared the keyer behind the feeder's back:
  // what it held is gone and no echo will come for it, so the window
  // would stay full for ever. What waits goes as a transmission of its
  // own, with its speed and lead; the engine's next characters follow.
  sent_.clear();
  stale_until_ns_ = NowNs() + static_cast<int64_t>(kStaleEchoMs) * 1000000;
  if (!active_) return 0;
  std::deque<Out> rest;
  rest.swap(waiting_);
  const bool characters =
      std::any_of(rest.begin(), rest.end(), [](const Out& out) { return out.echoes > 0; });
  fast_sent_ = false;
  if (!characters) {
    EndTransmission();
    return 0;
  }
  active_ = false;
  StartTransmission();
  for (const Out& out : rest) waiting_.push_back(out);
  if (context_.tap) context_.tap->Wake();
  return 0;
}

void Winkeyer::Close() {
  if (fd_ < 0) return;
  stopping_.store(true);
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
  }
  if (feeder_.joinable()) {
    // A wake that comes between the feeder's look at stopping_ and its
    // wait is lost on an empty tap: woken until it is seen to end.
    while (!feeder_done_.load()) {
      context_.tap->Wake();
      usleep(1000);
    }
    feeder_.join();
  }
  if (reader_.joinable()) reader_.join();
  bool failed = false;
  {
    DeviceLock lock(mutex_);
    failed = failed_;
  }
  if (!failed && version_ > 0) {
    // The key up and the keyer out of host mode, given time to reach it
    // (two bytes at 1200 baud: some 30 ms), but no more than that.
    const uint8_t bye[] = {kClear, kAdmin, kHostClose};
    if (WriteAll(bye, sizeof bye)) {
      for (int i = 0; i < 50; ++i) {
        int queued = 0;
        if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued == 0) break;
        usleep(2000);
      }
    }
  }
  context_.io(fd_, TIOCNXCL, nullptr);
  close(fd_);
  fd_ = -1;
  if (wake_fd_ >= 0) close(wake_fd_);
  wake_fd_ = -1;
  version_ = 0;
}

EmergencyKeyUp Winkeyer::Emergency() const { return {&ClearInOneWrite, fd_, 0}; }

// --- The feeder: the tap into the keyer --------------------------------------

void Winkeyer::Feed() {
  CharTap& tap = *context_.tap;
  struct Done {
    std::atomic<bool>& done;
    ~Done() { done.store(true); }
  } done{feeder_done_};
  while (!stopping_.load()) {
    int64_t wait_ns = -1;
    {
      DeviceLock lock(mutex_);
      TapEntry entry;
      while (tap.Pop(entry)) Take(entry);
      Pump();
      if (start_at_ns_ != 0) wait_ns = std::max<int64_t>(start_at_ns_ - NowNs(), 0);
    }
    if (wait_ns != 0) tap.Wait(wait_ns);
  }
}

void Winkeyer::Take(const TapEntry& entry) {
  if (failed_) return;
  switch (entry.kind) {
    case TapEntry::Kind::kCharStart:
      // A blank before anything keyed (the one a stop leaves, the dupe
      // answer's two) is silence the dry run already times: given to the
      // keyer it would only make it busy, and raise its PTT, for nothing.
      if (!active_ && entry.ch == ' ') break;
      if (!active_) StartTransmission();
      QueueCharacter(entry.ch);
      break;
    case TapEntry::Kind::kCharEnd:
      break;
    case TapEntry::Kind::kStop:
      Clear();
      break;
    case TapEntry::Kind::kSpeed: {
      dash_us_ = entry.dash_us;
      TellRatio(entry.dot_us, entry.dash_us);
      if (entry.speed != panel_speed_ || base_dot_us_ == 0) {
        // A speed key: at once, from the keyer's next element, as in the
        // engine. A "+" part under way ends with it.
        panel_speed_ = entry.speed;
        base_dot_us_ = entry.dot_us;
        dot_us_ = entry.dot_us;
        if (fast_sent_) QueueCommand(kCancelBufferedSpeed);
        fast_sent_ = false;
        const uint8_t speed[] = {kSpeed, WpmForDot(entry.dot_us)};
        if (!WriteAll(speed, sizeof speed)) Fail(errno);
      } else if (entry.dot_us < base_dot_us_) {
        // "+": faster from here in the text.
        dot_us_ = entry.dot_us;
        QueueCommand(kBufferedSpeed, WpmForDot(entry.dot_us));
        fast_sent_ = true;
      } else {
        // "-": back to the speed from here.
        dot_us_ = entry.dot_us;
        if (fast_sent_) QueueCommand(kCancelBufferedSpeed);
        fast_sent_ = false;
      }
      break;
    }
  }
}

void Winkeyer::TellRatio(uint32_t dot_us, uint32_t dash_us) {
  if (dot_us == 0 || dash_us == 0) return;
  const int wanted = static_cast<int>(std::lround(50.0 * dash_us / (3.0 * dot_us)));
  const int ratio = std::clamp(wanted, 33, 66);
  if (ratio != ratio_sent_) {
    const uint8_t command[] = {kRatio, static_cast<uint8_t>(ratio)};
    if (!WriteAll(command, sizeof command)) Fail(errno);
    ratio_sent_ = ratio;
  }
  if (ratio != wanted && wanted != ratio_told_ && context_.news) {
    char text[96];
    std::snprintf(text, sizeof text, "%s: the WinKeyer keys dashes of 1:2.0 to 1:4.0, not 1:%.1f",
                  context_.port.c_str(), static_cast<double>(dash_us) / dot_us);
    context_.news->Note(text);
  }
  ratio_told_ = ratio != wanted ? wanted : 0;
}

void Winkeyer::QueueCommand(uint8_t a, int b, int c) {
  Out out;
  out.bytes[out.count++] = a;
  if (b >= 0) out.bytes[out.count++] = static_cast<uint8_t>(b);
  if (c >= 0) out.bytes[out.count++] = static_cast<uint8_t>(c);
  waiting_.push_back(out);
}

void Winkeyer::QueueCharacter(uint8_t ch) {
  Out out;
  if (ch == 0x9D) {
    // Ø (---.) is not in the keyer's table: O and E run together.
    out.bytes[0] = kMerge;
    out.bytes[1] = 'O';
    out.bytes[2] = 'E';
    out.count = 3;
    out.echo[0] = 'O';
    out.echo[1] = 'E';
    out.echoes = 2;
  } else if (ch == ' ' || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '?' || ch == '=' ||
             ch == '/') {
    out.bytes[0] = ch;
    out.count = 1;
    out.echo[0] = ch;
    out.echoes = 1;
  } else {
    return;  // nothing the keyer could key
  }
  waiting_.push_back(out);
}

void Winkeyer::StartTransmission() {
  active_ = true;
  busy_seen_ = false;
  start_at_ns_ = NowNs() + static_cast<int64_t>(kLeadMs) * 1000000;
  if (context_.news) context_.news->Busy(true);
  if (base_dot_us_ != 0) QueueCommand(kSpeed, WpmForDot(base_dot_us_));
  if (dot_us_ != 0 && dot_us_ < base_dot_us_) {
    QueueCommand(kBufferedSpeed, WpmForDot(dot_us_));
    fast_sent_ = true;
  }
}

void Winkeyer::EndTransmission() {
  active_ = false;
  start_at_ns_ = 0;
  if (fast_sent_) {
    // The end of the text ends a "+" part too.
    const uint8_t cancel = kCancelBufferedSpeed;
    if (!WriteAll(&cancel, 1)) Fail(errno);
    fast_sent_ = false;
  }
  if (context_.news) context_.news->Busy(false);
}

void Winkeyer::Clear() {
  // First of all, before anything can delay it.
  const uint8_t clear = kClear;
  if (!WriteAll(&clear, 1)) {
    Fail(errno);
    return;
  }
  waiting_.clear();
  sent_.clear();
  stale_until_ns_ = NowNs() + static_cast<int64_t>(kStaleEchoMs) * 1000000;
  EndTransmission();
}

void Winkeyer::Pump() {
  if (failed_ || xoff_) return;
  if (start_at_ns_ != 0) {
    if (NowNs() < start_at_ns_) return;
    start_at_ns_ = 0;
  }
  while (!waiting_.empty()) {
    const Out& out = waiting_.front();
    if (out.echoes && sent_.size() >= static_cast<size_t>(kWindow)) break;
    if (!WriteAll(out.bytes, out.count)) {
      Fail(errno);
      return;
    }
    if (out.echoes) sent_.push_back({{out.echo[0], out.echo[1]}, out.echoes, 0});
    waiting_.pop_front();
  }
}

void Winkeyer::Fail(int error) {
  if (failed_) return;
  failed_ = true;
  waiting_.clear();
  sent_.clear();
  active_ = false;
  start_at_ns_ = 0;
  if (context_.news) {
    context_.news->Busy(false);
    context_.news->Failed(error ? error : EIO);
  }
}

// --- The reader: what the keyer says -----------------------------------------

void Winkeyer::Read() {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  while (!stopping_.load()) {
    const int ready = poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      DeviceLock lock(mutex_);
      Fail(errno);
      return;
    }
    if (fds[1].revents) return;
    if (fds[0].revents & POLLIN) {
      uint8_t bytes[64];
      const ssize_t got = read(fd_, bytes, sizeof bytes);
      if (got > 0) {
        DeviceLock lock(mutex_);
        for (ssize_t i = 0; i < got; ++i) Heard(bytes[i]);
        continue;
      }
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // Pulled out: the tty reads EIO (or nothing more at all).
      DeviceLock lock(mutex_);
      Fail(got < 0 ? errno : EIO);
      return;
    }
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      DeviceLock lock(mutex_);
      Fail(EIO);
      return;
    }
  }
}

void Winkeyer::Heard(uint8_t byte) {
  if (failed_) return;
  if (IsStatus(byte)) {
    if (byte & kPushbutton) return;
    // Told once as the paddle is taken, not at every status while it is
    // held.
    const bool break_in = (byte & kBreakIn) != 0;
    const bool taken = break_in && !break_in_;
    break_in_ = break_in;
    if (taken) {
      // The operator took the paddle: the keyer dropped its buffer, and
      // what waits here goes too; the main flow stops as on Esc.
      waiting_.clear();
      sent_.clear();
      stale_until_ns_ = NowNs() + static_cast<int64_t>(kStaleEchoMs) * 1000000;
      if (active_) EndTransmission();
      if (context_.news) context_.news->PaddleBreakIn();
      return;
    }
    xoff_ = (byte & kXoff) != 0;
    idle_said_ = !(byte & kBusy);
    if (byte & kBusy) {
      if (active_) busy_seen_ = true;
    } else {
      // Idle. An idle status said before the keyer had the characters
      // sent since may still be on its way, so only the echoes tell what
      // was keyed; the transmission ends here once they all came.
      Pump();
      if (active_ && sent_.empty() && waiting_.empty() && start_at_ns_ == 0) EndTransmission();
      return;
    }
    Pump();
    return;
  }
  if (IsPot(byte)) return;                // the pot changes nothing: the logger sets the speed
  if (NowNs() < stale_until_ns_) return;  // keyed before the 0A
  for (size_t i = 0; i < sent_.size(); ++i) {
    Sent& sent = sent_[i];
    if (sent.echo[sent.got] != byte) continue;
    // Echoes lost before this one: theirs were keyed too.
    sent_.erase(sent_.begin(), sent_.begin() + static_cast<long>(i));
    if (++sent_.front().got == sent_.front().count) sent_.pop_front();
    break;
  }
  Pump();
  // A keyer that tells no busy state ends the transmission with its last
  // echo; one that does, with its idle status (before it or after).
  if (active_ && (!busy_seen_ || idle_said_) && sent_.empty() && waiting_.empty() && start_at_ns_ == 0)
    EndTransmission();
}

std::unique_ptr<KeyingDevice> MakeWinkeyer(const KeyingDeviceContext& context) {
  return std::make_unique<Winkeyer>(context);
}

}  // namespace varno
