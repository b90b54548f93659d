// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A WinKeyer (K1EL WK2 or WK3, and the keyers that answer as one) in host
// mode: the text goes to the keyer, which times the elements itself.
//
// The link is 1200 baud 8N2 raw, DTR on and RTS off; DTR is no key here and
// never moves. Open: three nulls (13h) to bring the keyer back in step, the
// echo test (00 04 55, answer 55h), host open (00 02, the version byte),
// then the mode (0Eh, serial echo on), the sidetone for the paddle only
// (01h, so the keyer's tone and varno's do not double), the PTT times
// (04h) and the pin configuration (09h), the ratio (17h) and the speed
// (02h).
//
// What the tap carries goes to the keyer on a thread of its own (the
// feeder); a second thread reads what the keyer says (the reader). A
// transmission starts kLeadMs after the engine reached its first
// character, so that every later character is in the keyer before it is
// due (the engine only hands out what it has reached); then each character
// goes as soon as the engine reaches it and fewer than kWindow sent ones
// are unconfirmed by their echo. A kill -9 of the program leaves at most
// kWindow characters to the keyer.
//
//   - speed: 02 wpm at the start of every transmission and at every speed
//     key, wpm = 1200 / the engine's dot in ms, rounded; a "+" part goes as
//     a buffered 1C wpm at its place, and 1E at "-" or the end;
//   - ratio: 17 r with r = 50 x dash / (3 x dot), which the keyer takes
//     from 33 to 66: beyond that the check area says so;
//   - status C0 (not busy) ends a transmission: the CQ loop's pause starts
//     there; a keyer that says nothing ends it with the last echo;
//   - every stop sends 0A at once and drops what waits; an echo that comes
//     after it is no confirmation;
//   - XOFF in a status byte holds the feeding until it clears;
//   - a paddle break-in drops what waits and is told as one (the main
//     flow acts as on Esc);
//   - the speed pot's bytes and WK2 pushbutton statuses change nothing;
//   - the end: 0A and host close (00 03); a crash: 0A in one write().

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/thread_safety.h"
#include "platform/linux/keying_device.h"

namespace varno {

// A plain mutex the thread-safety analysis knows.
class CAPABILITY("mutex") DeviceMutex {
 public:
  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

class SCOPED_CAPABILITY DeviceLock {
 public:
  explicit DeviceLock(DeviceMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~DeviceLock() RELEASE() { mutex_.Unlock(); }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  DeviceMutex& mutex_;
};

class Winkeyer final : public KeyingDevice {
 public:
  static constexpr int kWindow = 2;            // characters sent and not yet echoed
  static constexpr int kLeadMs = 60;           // from the engine's first character to the keyer's
  static constexpr int kAnswerMs = 500;        // for the echo test and the version byte
  static constexpr int kStaleEchoMs = 100;     // after 0A: echoes still on the way
  static constexpr uint8_t kPinConfig = 0x06;  // sidetone and key output 1; bit 0 PTT
  static constexpr uint8_t kSidetone = 0x85;   // about 800 Hz, paddle only

  explicit Winkeyer(const KeyingDeviceContext& context);
  ~Winkeyer() override;

  std::string Open(const std::string& path, uint8_t reg) override;
  bool TakesText() const override { return true; }
  int DropKeying() override;
  int Resume() override;
  void Close() override;
  int TakeError() override { return 0; }  // told through the news at once
  EmergencyKeyUp Emergency() const override;
  std::string Remedy(int error) const override;

  // The version byte host open answered (23 for a WK2, 30 or 31 for a WK3).
  int Version() const { return version_; }

  // The speed byte for a dot of dot_us.
  static uint8_t WpmForDot(uint32_t dot_us);

 private:
  struct Out {
    uint8_t bytes[3] = {};
    uint8_t count = 0;
    uint8_t echoes = 0;  // characters: the echo bytes that confirm it
    uint8_t echo[2] = {};
  };
  struct Sent {
    uint8_t echo[2] = {};
    uint8_t count = 0;
    uint8_t got = 0;
  };

  std::string Identify(const std::string& path);
  // The next byte the keyer says within ms that is no status or pot byte;
  // -1 when none comes.
  int Answer(int ms);
  bool WriteAll(const uint8_t* bytes, size_t count);

  void Feed();
  void Read();
  void Take(const TapEntry& entry) REQUIRES(mutex_);
  void QueueCharacter(uint8_t ch) REQUIRES(mutex_);
  void QueueCommand(uint8_t a, int b = -1, int c = -1) REQUIRES(mutex_);
  void StartTransmission() REQUIRES(mutex_);
  void EndTransmission() REQUIRES(mutex_);
  void Clear() REQUIRES(mutex_);
  void Pump() REQUIRES(mutex_);
  void Heard(uint8_t byte) REQUIRES(mutex_);
  void Fail(int error) REQUIRES(mutex_);
  void TellRatio(uint32_t dot_us, uint32_t dash_us) REQUIRES(mutex_);
  static int64_t NowNs();

  KeyingDeviceContext context_;
  int fd_ = -1;
  int wake_fd_ = -1;  // eventfd: ends the reader's poll
  int version_ = 0;
  std::thread feeder_;
  std::thread reader_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> feeder_done_{false};

  DeviceMutex mutex_;
  std::deque<Out> waiting_ GUARDED_BY(mutex_);  // not yet sent
  std::deque<Sent> sent_ GUARDED_BY(mutex_);    // sent, not yet echoed
  bool active_ GUARDED_BY(mutex_) = false;      // a transmission under way
  bool busy_seen_ GUARDED_BY(mutex_) = false;   // the keyer said busy in it
  bool idle_said_ GUARDED_BY(mutex_) = true;    // its last status said not busy
  bool xoff_ GUARDED_BY(mutex_) = false;
  bool break_in_ GUARDED_BY(mutex_) = false;  // the paddle held, as the last status said
  bool failed_ GUARDED_BY(mutex_) = false;
  int64_t start_at_ns_ GUARDED_BY(mutex_) = 0;  // the lead ends; 0: none
  int64_t stale_until_ns_ GUARDED_BY(mutex_) = 0;
  // The speeds: the engine's dot at the panel's speed, the one in force now
  // (shorter in a "+" part), and the ratio last given.
  uint8_t panel_speed_ GUARDED_BY(mutex_) = 0;
  uint32_t base_dot_us_ GUARDED_BY(mutex_) = 0;
  uint32_t dot_us_ GUARDED_BY(mutex_) = 0;
  uint32_t dash_us_ GUARDED_BY(mutex_) = 0;
  bool fast_sent_ GUARDED_BY(mutex_) = false;  // a 1C waits for its 1E
  int ratio_sent_ GUARDED_BY(mutex_) = 50;
  int ratio_told_ GUARDED_BY(mutex_) = 0;  // the ratio said beyond the keyer's, 0: none
};

// The table's factory for "winkey:PATH".
std::unique_ptr<KeyingDevice> MakeWinkeyer(const KeyingDeviceContext& context);

}  // namespace varno
