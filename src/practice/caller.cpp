// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/caller.h"

#include "practice/call_match.h"

namespace varno {

namespace {

std::string CallText(const Caller& c) {
  std::string text = c.call;
  for (int n = 1; n < c.repeats; ++n) text += " " + c.call;
  return text;
}

std::string Exchange(Caller& c) {
  std::string county = c.county;
  if (c.lid_wrong_county && !c.sent_wrong_county && !c.wrong_county.empty()) {
    county = c.wrong_county;
    c.sent_wrong_county = true;
  }
  return c.report + " " + KeyedCounty(c, county);
}

// The best match of the calls keyed against this caller's own.
CallMatch BestMatch(const Caller& c, const Heard& h) {
  CallMatch best = CallMatch::kNone;
  for (const std::string& word : h.calls) {
    const CallMatch m = MatchCall(word, c.call);
    if (static_cast<int>(m) > static_cast<int>(best)) best = m;
  }
  return best;
}

// Another station was keyed in full: the operator works somebody else.
bool OtherCallKeyed(const Caller& c, const Heard& h) {
  for (const std::string& word : h.calls)
    if (word.find('?') == std::string::npos && MatchCall(word, c.call) == CallMatch::kNone) return true;
  return false;
}

void Fail(Caller& c) {
  c.failures += 1;
  // Two or three tries in vain and an honest station sends slower.
  if (!c.slowed && c.failures >= 2 && !c.lid_accepts_wrong && !c.lid_wrong_county) {
    c.wpm *= 0.8;
    c.slowed = true;
  }
}

CallerReply LoseWith(Caller& c, CallerReply reply) {
  c.patience -= 1;
  if (c.patience <= 0) {
    c.state = CallerState::kGone;
    return {};
  }
  return reply;
}

}  // namespace

std::string KeyedCounty(const Caller& c, const std::string& county) {
  if (c.o_for_slash_o == 0) return county;
  std::string keyed;
  for (char ch : county) {
    if (static_cast<uint8_t>(ch) == 0x9D)
      keyed += c.o_for_slash_o == 1 ? "O" : "OE";
    else
      keyed += ch;
  }
  return keyed;
}

CallerReply HearTransmission(Caller& c, const Heard& h) {
  if (c.state == CallerState::kDone || c.state == CallerState::kGone) return {};
  CallMatch match = BestMatch(c, h);
  if (match == CallMatch::kAlmost && c.lid_accepts_wrong) match = CallMatch::kFull;
  const bool cut_mine = h.cut && !h.cut_word.empty() && c.call.starts_with(h.cut_word);

  if (h.b4 && (match == CallMatch::kFull || c.state == CallerState::kNeedEnd)) {
    c.told_b4 = true;
    c.state = CallerState::kGone;
    return {};
  }
  if (c.state == CallerState::kCalling) {
    if (match == CallMatch::kFull) {
      c.state = CallerState::kNeedEnd;
      c.patience = 5;
      c.got_exchange = !h.county.empty();
      return {Exchange(c)};
    }
    if (cut_mine) return LoseWith(c, {"?"});
    if (match == CallMatch::kAlmost) {
      Fail(c);
      return LoseWith(c, {c.call + " " + c.call});
    }
    if (match == CallMatch::kPartial) return LoseWith(c, {c.call});
    // Somebody else is being worked: wait for the TU or the next CQ.
    if (OtherCallKeyed(c, h)) return LoseWith(c, {});
    if (h.cq || h.tu || h.again) return LoseWith(c, {CallText(c)});
    return LoseWith(c, {});
  }
  // kNeedEnd
  if (!h.county.empty()) c.got_exchange = true;
  if (h.tu && match != CallMatch::kAlmost) {
    if (c.got_exchange) {
      c.state = CallerState::kDone;
      return {};
    }
    return LoseWith(c, {"NR?"});
  }
  if (cut_mine) return LoseWith(c, {"?"});
  if (match == CallMatch::kAlmost) {
    // Its call went wrong: it says it again, and the QSO waits for it.
    Fail(c);
    return LoseWith(c, {c.call + " " + c.call});
  }
  // After the exchange a "?" asks for the county.
  if (h.again) {
    const std::string county = KeyedCounty(c, c.county);
    return LoseWith(c, {county + " " + county});
  }
  if (h.rst_query || match == CallMatch::kFull)
    return LoseWith(c, {c.report + " " + KeyedCounty(c, c.county)});
  if (OtherCallKeyed(c, h) || h.cq) {
    // The operator went on without a TU: no QSO for this station.
    c.state = CallerState::kGone;
    return {};
  }
  return LoseWith(c, {});
}

CallerReply WaitedInVain(Caller& c) {
  if (c.state == CallerState::kCalling) return LoseWith(c, {CallText(c)});
  if (c.state == CallerState::kNeedEnd) return LoseWith(c, {});
  return {};
}

}  // namespace varno
