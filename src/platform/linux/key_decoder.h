#pragma once
// Turns the bytes a terminal sends for key presses into the PC's key codes.
// A pure decoder: the caller reads the terminal and pushes the bytes in, and
// tells it when the escape wait has run out. Nothing here reads a file
// descriptor or a clock, so it is tested with byte strings.

#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

struct TermKey;

namespace varno {

class KeyDecoder {
 public:
  // How long a lone Esc (or any unfinished sequence) waits for the rest of
  // its bytes before it stands for itself. Long enough for a sequence that
  // tmux or a network cuts in two, short enough that Esc feels at once.
  static constexpr int kEscapeWaitMs = 25;

  // term: the TERM value; its terminfo entry names the keys it knows. An
  // unknown or empty TERM still decodes the xterm-style sequences.
  explicit KeyDecoder(const std::string& term);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  // Feeds bytes as they came from the terminal; gives the keys they
  // complete, in order. Bytes of an unfinished sequence are kept for the
  // next Push. Keys the PC has no code for are dropped.
  std::vector<KeyCode> Push(std::string_view bytes);

  // The escape wait has run out: whatever is kept is taken as it stands
  // (a lone Esc is Esc, "Esc [" is Alt-[ and so dropped).
  std::vector<KeyCode> EscapeTimerExpired();

  // kEscapeWaitMs while bytes are kept for a sequence, -1 when none are.
  // The wait runs from the last Push.
  int PendingTimeoutMs() const { return pending_ ? kEscapeWaitMs : -1; }

 private:
  void Drain(std::vector<KeyCode>& keys, bool force);

  TermKey* termkey_ = nullptr;
  bool pending_ = false;
};

}  // namespace varno
