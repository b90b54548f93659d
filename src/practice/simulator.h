// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The practice contest's stations: they hear what the keyer sends (the
// character tap's entries) and answer it, on simulated time that is the
// engine tick, never the wall clock. Pure and deterministic: the same seed,
// population and entries give the same transmissions and QSOs.

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/char_tap.h"
#include "practice/caller.h"
#include "practice/population.h"
#include "practice/random_stream.h"

namespace varno {

// The ticks of the engine's grid a second: IRQ0 at 1193182 / 5957 Hz.
inline constexpr double kTicksPerSecond = 1193182.0 / 5957.0;

struct PracticeSettings {
  double activity = 6;  // callers a CQ brings, twice the mean
  int noise = 5;        // band noise, 0 (none) .. 9
  int qsb = 5;          // fading depth, 0 .. 9
  int qrn = 3;          // static crashes, 0 .. 9
  bool qrm = true;      // now and then another station calls CQ near by
  bool qsk = false;     // the receiver heard between the elements
  int minutes = 60;     // the practice's length
};

// One transmission of a simulated station, as it starts.
struct Transmission {
  uint64_t tick;
  std::string call;
  std::string text;
  double wpm;
  int station = 0;  // in the population
};

// A QSO the station itself takes as complete: it heard TU after its
// exchange.
struct TruthQso {
  int station;
  uint8_t part;
  uint8_t band;
  uint64_t tick;
};

class Simulator {
 public:
  Simulator(uint64_t seed, const PracticeSettings& settings, std::vector<Station> stations,
            std::vector<std::string> counties, std::string own_call, uint64_t start_tick);

  // The entries in tick order, as the tap delivers them.
  void Hear(const TapEntry& entry);
  // Runs all that is due up to and with tick.
  void AdvanceTo(uint64_t tick);
  // The tick of the next thing due without a new entry (the end of the
  // operator's transmission, a reply, a caller calling again), or the
  // largest tick when nothing is.
  uint64_t NextDue() const;
  // The part and band the operator logs in, from now on.
  void SetPartAndBand(uint8_t part, uint8_t band);
  // The transmissions started since the last call, in order.
  std::vector<Transmission> TakeTransmissions();

  // Practice time; a tick before the start (the listener's horizon lags a
  // tick behind) is its start.
  double Seconds(uint64_t tick) const {
    return tick <= start_tick_ ? 0.0 : static_cast<double>(tick - start_tick_) / kTicksPerSecond;
  }
  bool TimeUp() const { return time_up_; }
  const std::vector<Station>& stations() const { return stations_; }
  const std::vector<TruthQso>& completed() const { return completed_; }
  // Every station that called, in the order they first did.
  const std::vector<int>& called() const { return called_; }
  // The operator's transmissions by the key that queued their first
  // character (F1 .. F10, Ins, the F3 after "+", the keyboard): for the
  // report only, never to understand them.
  const std::map<TapSource, int>& sent_by() const { return sent_by_; }
  // The callers in the pile-up or in a QSO now.
  std::vector<Caller> Active() const;
  // How long text takes at wpm, in ticks.
  static uint64_t SendingTicks(const std::string& text, double wpm);

 private:
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
  struct Slot {
    Caller caller;
    uint64_t reply_at = kNever;  // a reply waits to start then
    std::string reply;
    uint64_t busy_until = 0;
    uint64_t give_up_at = kNever;  // calls again, or goes, when nothing was said by then
  };
  void FinishMessage(uint64_t end_tick);
  void JoinCallers(uint64_t end_tick);
  Caller NewCaller(int station);
  void Schedule(Slot& slot, const std::string& text, uint64_t from_tick);
  void StartReply(Slot& slot, uint64_t tick);
  bool Worked(int station) const;
  uint64_t Ticks(double seconds) const { return static_cast<uint64_t>(seconds * kTicksPerSecond + 0.5); }

  uint64_t seed_;
  PracticeSettings settings_;
  std::vector<Station> stations_;
  std::vector<std::string> counties_;
  std::string own_call_;
  uint64_t start_tick_;
  std::vector<RandomStream> streams_;  // one a station
  RandomStream pile_;                  // who joins after a CQ
  uint8_t part_ = 1, band_ = 1;
  double operator_wpm_ = 25;
  uint64_t dot_ticks_ = 9;
  // The operator's transmission being keyed.
  bool in_message_ = false;
  bool keying_ = false;
  bool cut_ = false;
  uint64_t last_end_ = 0;
  std::string keyed_;
  int empty_cqs_ = 0;
  bool time_up_ = false;
  std::vector<Slot> slots_;
  std::vector<Transmission> sent_;
  std::vector<TruthQso> completed_;
  std::vector<int> called_;
  std::map<TapSource, int> sent_by_;
  TapSource message_source_ = TapSource::kNone;
  std::vector<bool> has_called_;
};

}  // namespace varno
