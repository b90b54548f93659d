// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/keying.h"

#include <algorithm>

#include "keyer/keyer_state.h"
#include "keyer/keying.h"
#include "keyer/tick/morse.h"

namespace varno::testing {

namespace {

// Turns recorded port writes or tone events into text in three steps: state changes become edges
// stamped in engine ticks, neighbouring edges become key-down and key-up spans, and DecodeSpans
// matches the span lengths against a KeyTiming to build dot-dash patterns. Keyed and Heard run the
// whole chain for a port and for the sidetone. The rest starts a keyer on a rig and fires IRQ0s by
// hand until its send buffer is empty.
struct Edge {
  uint64_t tick;
  bool down;
};

bool IsComRegister(uint16_t port) {
  return std::any_of(kComBase.begin(), kComBase.end(), [port](uint16_t b) { return port == b + 4; });
}

bool IsLptRegister(uint16_t port) {
  return std::any_of(kLptBase.begin(), kLptBase.end(), [port](uint16_t b) { return port == b + 2; });
}

// Edges into spans; changes that come back within the same tick (the
// parallel binding's two writes) are no edges.
std::vector<KeySpan> SpansOf(const std::vector<Edge>& raw) {
  std::vector<Edge> edges;
  for (const Edge& e : raw) {
    // Down at 5, up at 9, down at 9, up at 12 loses the pair at 9 and becomes one key-down of 7
    // ticks. Removing both edges keeps down and up alternating.
    if (!edges.empty() && edges.back().tick == e.tick && edges.back().down != e.down) {
      edges.pop_back();
      continue;
    }
    edges.push_back(e);
  }
  while (!edges.empty() && !edges.front().down) edges.erase(edges.begin());
  std::vector<KeySpan> spans;
  // Each span needs an edge at both ends, so a key still down at the last edge yields no span for
  // that stretch, and fewer than two edges yield none at all.
  for (size_t i = 1; i < edges.size(); ++i)
    spans.push_back({edges[i - 1].down, edges[i].tick - edges[i - 1].tick});
  return spans;
}

std::string CharacterOf(const std::string& pattern) {
  // The lowest code with this pattern wins. The counter is an int because a uint8_t would wrap and
  // never reach 256.
  for (int ch = 1; ch < 256; ++ch)
    if (MorsePattern(static_cast<uint8_t>(ch)) == pattern) return std::string(1, static_cast<char>(ch));
  return "<" + pattern + ">";
}

}  // namespace

// IRQ0 10 gives 10, 11 still gives 10, 12 gives 11 and 22 gives 20.
uint64_t EngineTicks(uint64_t irq0) { return irq0 - irq0 / 11; }

std::vector<KeySpan> LineSpans(const std::vector<ScriptedMachine::PortWrite>& writes, uint16_t port,
                               uint64_t from_irq0) {
  const bool lpt = IsLptRegister(port);
  std::vector<Edge> edges;
  // The key is taken as up at from_irq0, so if it was held from before, the release that follows
  // makes no edge.
  bool down = false;
  for (const auto& w : writes) {
    if (w.port != port || w.irq0 < from_irq0) continue;
    const bool now = lpt ? (w.value & 0x08) == 0 : (w.value & 0x01) != 0;
    if (now != down) edges.push_back({EngineTicks(w.irq0), now});
    down = now;
  }
  return SpansOf(edges);
}

std::vector<KeySpan> ToneSpans(const std::vector<ScriptedMachine::ToneEvent>& tones, uint64_t from_irq0) {
  std::vector<Edge> edges;
  bool on = false;
  for (const auto& t : tones) {
    if (t.irq0 < from_irq0) continue;
    if (t.on != on) edges.push_back({EngineTicks(t.irq0), t.on});
    on = t.on;
  }
  return SpansOf(edges);
}

std::string DecodeSpans(const std::vector<KeySpan>& spans, const KeyTiming& timing) {
  // With the default timing these are 8 and 31 ticks. A key-up of 31 ends a character without a
  // blank, 39 adds one blank, 45 also adds one with 6 ticks let pass, and 20 shows as "<up 20>".
  const uint64_t within = timing.element_gap + 2u, between = timing.char_gap + 3u;
  std::string out, pattern;
  const auto flush = [&] {
    if (!pattern.empty()) out += CharacterOf(pattern);
    pattern.clear();
  };
  for (const KeySpan& span : spans) {
    if (span.down) {
      if (span.ticks == timing.dot) {
        pattern += '.';
      } else if (span.ticks == timing.dash) {
        pattern += '-';
      } else {
        // The pending pattern goes out first, so the marker stands after the character it follows.
        flush();
        out += "<down " + std::to_string(span.ticks) + ">";
      }
      continue;
    }
    if (span.ticks == within) continue;
    flush();
    if (span.ticks >= between)
      out.append((span.ticks - between) / within, ' ');
    else
      out += "<up " + std::to_string(span.ticks) + ">";
  }
  // The spans normally end with a key-down, so the last character is still pending here.
  flush();
  return out;
}

std::string Keyed(const ScriptedMachine& m, const KeyTiming& timing, uint64_t from_irq0) {
  const auto writes = m.PortWrites();
  uint16_t port = 0;
  // The search covers writes before from_irq0 too, and the last register wins; keying on a
  // register used earlier is left out.
  for (const auto& w : writes)
    if (IsComRegister(w.port) || IsLptRegister(w.port)) port = w.port;
  return DecodeSpans(LineSpans(writes, port, from_irq0), timing);
}

std::string Heard(const ScriptedMachine& m, const KeyTiming& timing, uint64_t from_irq0) {
  return DecodeSpans(ToneSpans(m.Tones(), from_irq0), timing);
}

void StartKeyer(System& s) {
  PrepareKeyer(s);
  PublishCurrentQso(s);
  s.keyer_owner.Install();
}

std::string SendBufferOf(System& s) {
  // The string is copied before the guard is released, so the caller never reads the live buffer.
  InterruptsOff off(s.pc);
  return s.keyer.send_buffer.str();
}

int TickUntilSent(ScriptedMachine& m, System& s, int limit) {
  int fired = 0;
  // Returns 0 when the buffer is already empty, and limit may mean that text is left.
  while (fired < limit && !SendBufferOf(s).empty()) {
    m.Tick();
    ++fired;
  }
  return fired;
}

KeyerRig::KeyerRig() {
  // The ports must exist before StartKeyer builds its port tables.
  InstallTwoComsAndLpt1(pc());
  StartKeyer(s());
  BindSerialKeying(s(), kCom2Register);
}

std::string KeyerRig::Send(std::string_view text, const KeyTiming& timing) {
  // Taken before the text is queued, so an earlier Send's keying stays out of the result.
  const uint64_t from = pc().Irq0Count();
  AppendToSendBuffer(s(), text);
  TickUntilSent(m(), s());
  return Keyed(m(), timing, from);
}

}  // namespace varno::testing
