// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/simulator.h"

#include <algorithm>
#include <cmath>

#include "keyer/tick/morse.h"

namespace varno {

namespace {

// Plays the simulated stations against what the operator keys. Hear runs the clock up to the
// entry's tick, then gathers characters into a message; a silence, a cut or a stop closes it in
// FinishMessage, where the callers in slots_ hear it and new ones may join. Answers are put on the
// slot as deadlines, which NextDue reads and AdvanceTo works off in turn. Entries must come in
// tick order, and a seed repeats a run only while the order of the random draws stays as it is.
constexpr uint64_t kPileStream = 0x9111E;

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

Simulator::Simulator(uint64_t seed, const PracticeSettings& settings, std::vector<Station> stations,
                     std::vector<std::string> counties, std::string own_call, uint64_t start_tick)
    : seed_(seed),
      settings_(settings),
      stations_(std::move(stations)),
      counties_(std::move(counties)),
      own_call_(std::move(own_call)),
      start_tick_(start_tick),
      pile_(seed, kPileStream),
      has_called_(stations_.size(), false) {
  // Station n draws from stream n + 1 and the pile-up from kPileStream. streams_[n] must belong to
  // stations_[n], since a caller's station number indexes both.
  streams_.reserve(stations_.size());
  for (size_t n = 0; n < stations_.size(); ++n) streams_.emplace_back(seed, n + 1);
}

// Counts the text in dots and rounds to the nearest tick. PARIS has 31 dots of characters and four
// gaps of three, 43 in all; at 25 wpm that is 2.064 s or 413 ticks.
uint64_t Simulator::SendingTicks(const std::string& text, double wpm) {
  // PARIS: a dot is 1.2 / wpm seconds; an element gap one dot, a character
  // gap three, a word space seven.
  int dots = 0;
  bool after_char = false;
  for (char c : text) {
    if (c == ' ') {
      dots += 7;  // a word space
      // The seven stands in place of the gap of three, so the next character adds none.
      after_char = false;
      continue;
    }
    const std::string_view pattern = MorsePattern(static_cast<uint8_t>(c));
    if (after_char) dots += 3;
    for (size_t n = 0; n < pattern.size(); ++n)
      dots += (pattern[n] == '-' ? 3 : 1) + (n + 1 < pattern.size() ? 1 : 0);
    after_char = true;
  }
  return static_cast<uint64_t>(dots * 1.2 / wpm * kTicksPerSecond + 0.5);
}

void Simulator::SetPartAndBand(uint8_t part, uint8_t band) {
  part_ = part;
  band_ = band;
}

std::vector<Transmission> Simulator::TakeTransmissions() {
  std::vector<Transmission> taken;
  taken.swap(sent_);
  return taken;
}

std::vector<Caller> Simulator::Active() const {
  std::vector<Caller> callers;
  for (const Slot& slot : slots_) callers.push_back(slot.caller);
  return callers;
}

void Simulator::Hear(const TapEntry& entry) {
  // What fell due up to this entry is settled with the old speed and message state, before the
  // entry changes them.
  AdvanceTo(entry.tick);
  switch (entry.kind) {
    case TapEntry::Kind::kSpeed:
      // A zero length would divide by zero. 48000 us gives 25 wpm and 10 ticks; the floor of one
      // tick keeps the wait for the message's end above zero.
      if (entry.dot_us > 0) {
        operator_wpm_ = 1.2e6 / entry.dot_us;
        dot_ticks_ = std::max<uint64_t>(1, Ticks(entry.dot_us / 1e6));
      }
      break;
    case TapEntry::Kind::kCharStart:
      if (entry.ch == ' ') {
        if (in_message_) keyed_ += ' ';
        break;
      }
      if (!in_message_) {
        message_source_ = entry.source;
        // The operator keys again: what the callers were about to say waits
        // for what comes now.
        for (Slot& slot : slots_) {
          slot.reply_at = kNever;
          slot.give_up_at = kNever;
        }
      }
      in_message_ = true;
      keying_ = true;
      keyed_ += static_cast<char>(entry.ch);
      break;
    case TapEntry::Kind::kCharEnd:
      if (entry.ch == ' ') break;
      keying_ = false;
      last_end_ = entry.tick;
      if (entry.cut) {
        cut_ = true;
        FinishMessage(entry.tick);
      }
      break;
    case TapEntry::Kind::kStop:
      if (in_message_) {
        // A stop in the gap between two characters leaves the message whole.
        cut_ = cut_ || keying_;
        FinishMessage(entry.tick);
      }
      break;
  }
}

uint64_t Simulator::NextDue() const {
  // A transmission is over when no character follows the last within a
  // character gap and a dot.
  uint64_t next = in_message_ && !keying_ ? last_end_ + 4 * dot_ticks_ : kNever;
  for (const Slot& slot : slots_) {
    next = std::min(next, slot.reply_at);
    if (!in_message_) next = std::min(next, slot.give_up_at);
  }
  return next;
}

void Simulator::AdvanceTo(uint64_t tick) {
  for (;;) {
    const uint64_t next = NextDue();
    if (next > tick) break;
    // The message is dated from its last key-up, not from when the silence proved it over. With
    // 10-tick dots that is 40 ticks later, so a reply drawn at 0.1 s (20 ticks) is already due and
    // starts at its own, earlier tick on the next pass.
    if (in_message_ && !keying_ && next == last_end_ + 4 * dot_ticks_) {
      FinishMessage(last_end_);
      continue;
    }
    for (Slot& slot : slots_) {
      if (slot.reply_at == next) {
        StartReply(slot, next);
      } else if (!in_message_ && slot.give_up_at == next) {
        // Cleared before the caller decides: if it has nothing to say, the old deadline would stay
        // due and the loop would never end.
        slot.give_up_at = kNever;
        const CallerReply reply = WaitedInVain(slot.caller);
        if (!reply.text.empty()) Schedule(slot, reply.text, next);
      }
    }
    std::erase_if(slots_,
                  [](const Slot& s) { return s.reply_at == kNever && s.caller.state == CallerState::kGone; });
  }
  if (!time_up_ && Seconds(tick) >= settings_.minutes * 60.0) time_up_ = true;
}

void Simulator::Schedule(Slot& slot, const std::string& text, uint64_t from_tick) {
  RandomStream& r = streams_[static_cast<size_t>(slot.caller.station)];
  // 0.1 to 0.6 s after the operator's last key-up, never over its own.
  const uint64_t at = std::max(from_tick + Ticks(r.Between(0.1, 0.6)), slot.busy_until + 1);
  slot.reply = text;
  slot.reply_at = at;
  slot.give_up_at = kNever;
}

void Simulator::StartReply(Slot& slot, uint64_t tick) {
  const Caller& c = slot.caller;
  sent_.push_back({tick, c.call, slot.reply, c.wpm, c.station});
  if (!has_called_[static_cast<size_t>(c.station)]) {
    has_called_[static_cast<size_t>(c.station)] = true;
    called_.push_back(c.station);
  }
  // Needs the reply's text, so it comes before the clear; the caller's patience then runs from the
  // end of its own sending.
  slot.busy_until = tick + SendingTicks(slot.reply, c.wpm);
  slot.reply_at = kNever;
  slot.reply.clear();
  RandomStream& r = streams_[static_cast<size_t>(c.station)];
  slot.give_up_at = slot.busy_until + Ticks(r.Between(3.0, 5.0));
}

void Simulator::FinishMessage(uint64_t end_tick) {
  const Heard heard = InterpretKeyed(Trimmed(keyed_), cut_, counties_, own_call_);
  sent_by_[message_source_] += 1;
  in_message_ = false;
  keying_ = false;
  cut_ = false;
  keyed_.clear();
  // Tells a TU that some caller's QSO was waiting for from one that concerned nobody; the latter
  // brings callers as a CQ does.
  bool addressed = false;
  for (Slot& slot : slots_) {
    const CallerState before = slot.caller.state;
    const CallerReply reply = HearTransmission(slot.caller, heard);
    if (before == CallerState::kNeedEnd || slot.caller.state == CallerState::kNeedEnd) addressed = true;
    if (slot.caller.state == CallerState::kDone)
      completed_.push_back({slot.caller.station, part_, band_, end_tick});
    if (!reply.text.empty()) {
      Schedule(slot, reply.text, end_tick);
    } else {
      RandomStream& r = streams_[static_cast<size_t>(slot.caller.station)];
      slot.give_up_at = end_tick + Ticks(r.Between(3.0, 5.0));
    }
  }
  std::erase_if(slots_, [](const Slot& s) {
    return s.caller.state == CallerState::kDone || s.caller.state == CallerState::kGone;
  });
  // A TU that closed a QSO brings new callers only when nobody is left, so this has to follow the
  // erase above.
  if (heard.cq || (heard.tu && !addressed) || (heard.tu && slots_.empty())) JoinCallers(end_tick);
}

// Goes by the QSOs the stations took as complete, not by the operator's log, and only for the part
// and band now set.
bool Simulator::Worked(int station) const {
  for (const TruthQso& q : completed_)
    if (q.station == station && q.part == part_ && q.band == band_) return true;
  return false;
}

void Simulator::JoinCallers(uint64_t end_tick) {
  if (time_up_ || stations_.empty()) return;
  int calling = 0;
  for (const Slot& slot : slots_)
    if (slot.caller.state == CallerState::kCalling) ++calling;
  // The draw is the size the pile-up should have, so those still calling are taken off. Activity 6
  // gives a mean of 3; a draw of 4 with one still calling lets three join.
  int joining = pile_.Poisson(settings_.activity / 2) - calling;
  // The order of the tests matters: the count rises only when nobody calls and nobody would join.
  // At three, one station is asked for.
  if (calling == 0 && joining <= 0 && ++empty_cqs_ >= 3) joining = 1;
  if (joining > 0) empty_cqs_ = 0;
  for (int n = 0; n < joining; ++n) {
    // Most are stations not yet worked in this part on this band; now and
    // then one already worked calls again, a dupe.
    const bool dupe = pile_.Chance(0.05);
    // The tries are bounded because no station may fit, such as a dupe before any QSO is complete;
    // that place then stays empty.
    for (int tries = 0; tries < 50; ++tries) {
      const int station = pile_.Below(static_cast<int>(stations_.size()));
      if (!StationOnAir(seed_, static_cast<size_t>(station), part_, band_)) continue;
      if (Worked(station) != dupe) continue;
      if (std::any_of(slots_.begin(), slots_.end(),
                      [station](const Slot& s) { return s.caller.station == station; }))
        continue;
      Slot slot;
      slot.caller = NewCaller(station);
      std::string text = slot.caller.call;
      for (int k = 1; k < slot.caller.repeats; ++k) text += " " + slot.caller.call;
      slots_.push_back(slot);
      Schedule(slots_.back(), text, end_tick);
      break;
    }
  }
}

// The traits come from the station's own stream, so moving, adding or dropping a draw changes what
// it does later under the same seed.
Caller Simulator::NewCaller(int station) {
  RandomStream& r = streams_[static_cast<size_t>(station)];
  const Station& st = stations_[static_cast<size_t>(station)];
  Caller c;
  c.station = station;
  c.call = st.call;
  c.county = st.county;
  c.patience = 3 + static_cast<int>(std::lround(r.Rayleigh(3)));
  c.repeats = r.Chance(0.1) ? 2 : 1;
  c.lid_accepts_wrong = r.Chance(0.04);
  c.lid_wrong_county = r.Chance(0.03);
  if (c.lid_wrong_county && !counties_.empty()) {
    c.wrong_county = counties_[static_cast<size_t>(r.Below(static_cast<int>(counties_.size())))];
    if (c.wrong_county == c.county) c.lid_wrong_county = false;
  }
  c.report = r.Chance(0.2) ? "599" : "5NN";
  if (c.county.find('\x9D') != std::string::npos) {
    const double u = r.Uniform();
    c.o_for_slash_o = u < 0.25 ? 1 : (u < 0.35 ? 2 : 0);
  }
  // An operator at 25 wpm gets callers at 20 to 31.25 wpm; at 40 wpm a draw of 50 is held to 45.
  c.wpm = std::clamp(operator_wpm_ * r.Between(0.8, 1.25), 12.0, 45.0);
  return c;
}

}  // namespace varno
