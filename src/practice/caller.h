// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One simulated station in the pile-up and what it answers to each
// transmission of the operator.

#include <cstdint>
#include <string>

#include "practice/keyed_text.h"
#include "practice/random_stream.h"

namespace varno {

enum class CallerState : uint8_t {
  kCalling,  // calls after a CQ, waits to be picked
  kNeedEnd,  // heard its call and sent its exchange, waits for TU
  kDone,     // heard TU after its exchange: the QSO stands for it
  kGone,     // ran out of patience, or was told QSO B4
};

struct Caller {
  int station = 0;     // index into the population
  std::string call;    // as it would be logged: LA3QQ/F, JW5XX
  std::string county;  // the abbreviation it really has
  CallerState state = CallerState::kCalling;
  int patience = 5;                // messages it waits through before it goes
  int repeats = 1;                 // times it sends its call in one go
  int failures = 0;                // tries that did not get its call across
  bool lid_accepts_wrong = false;  // takes an almost-call for its own
  bool lid_wrong_county = false;   // sends a wrong county first
  bool sent_wrong_county = false;  // has done so
  std::string report = "5NN";      // or 599
  int o_for_slash_o = 0;           // 0: Ø, 1: O (TRO for TRØ), 2: OE
  std::string wrong_county;        // what a lid sends first
  bool got_exchange = false;       // heard the operator's county
  bool told_b4 = false;
  bool slowed = false;  // QRS after failed tries
  double wpm = 25;
};

// What a caller sends back; nothing when text is empty.
struct CallerReply {
  std::string text;
};

// The county as this caller keys it (TRO or TROE for TRØ).
std::string KeyedCounty(const Caller& c, const std::string& county);

// The caller hears one finished transmission: its state, patience and
// speed change, and it may answer.
CallerReply HearTransmission(Caller& c, const Heard& h);

// The operator said nothing for a while after the caller's last call: it
// calls again, or gives up.
CallerReply WaitedInVain(Caller& c);

}  // namespace varno
