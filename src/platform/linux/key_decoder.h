// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns the bytes a terminal sends for key presses into the PC's key codes.
// A pure decoder: the caller reads the terminal and pushes the bytes in, and
// tells it when the escape wait has run out. Nothing here reads a file
// descriptor or a clock, so it is tested with byte strings.

#include <array>
#include <cstddef>
#include <cstdint>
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

  // The longest unfinished sequence kept. No key sends a tenth of this
  // (the longest read here, a modified function key, is 7 bytes); more bytes without
  // an end are a runaway sequence or keys pasted after an Alt-[, Alt-] or
  // Alt-Shift-P, and waiting for its end would hold up every key behind it.
  static constexpr size_t kLongestSequence = 256;

  // term: the TERM value; its terminfo entry names the keys it knows. An
  // unknown or empty TERM still decodes the xterm-style sequences.
  explicit KeyDecoder(const std::string& term);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  // Feeds bytes as they came from the terminal, any number at a time;
  // gives the keys they complete, in order. Bytes of an unfinished sequence
  // are kept for the next Push. When an unfinished sequence has
  // kLongestSequence bytes and still more come, the bytes kept are
  // dropped and decoding starts afresh with the bytes that come. Keys the
  // PC has no code for are dropped.
  std::vector<KeyCode> Push(std::string_view bytes);

  // The escape wait has run out: whatever is kept is taken as it stands
  // (a lone Esc is Esc, "Esc [" is Alt-[ and so dropped).
  std::vector<KeyCode> EscapeTimerExpired();

  // kEscapeWaitMs while bytes are kept for a sequence, -1 when none are.
  // The wait runs from the last Push.
  int PendingTimeoutMs() const { return pending_ ? kEscapeWaitMs : -1; }

 private:
  // Takes every key the buffered bytes complete (or, forced, every key
  // they hold as they stand).
  void Drain(std::vector<KeyCode>& keys, bool force);
  // Empties the buffer, which holds one unfinished sequence and nothing else.
  void DropUnfinished();
  bool Buffered() const;
  size_t Held() const;  // bytes the library keeps

  // libtermkey 0.22 misreads CSI sequences that no key sends, and the
  // guard keeps them from it. Before a final it looks up in its table of
  // cursor and function keys, an initial byte (3Ch-3Fh, first) or an
  // intermediate byte (20h-2Fh) makes it read far outside that table ("ESC
  // [ 1 $ A": a crash, or a key of no kind). "~" and "u" make it use a
  // number that is missing or negative ("ESC [ ~", "ESC [ ; u", "ESC [ 27
  // ~"): a key at random, or a read outside its control-key table. More
  // than 16 numbers overrun its list of them. And ESC [ <, which terminfo
  // calls the mouse key, it reads one way or another by how the reads
  // fall. The guard follows the bytes as the library will read them, and
  // gives such a sequence a final that names nothing (it is then dropped
  // like any unknown sequence), a "<" first another initial byte, and a
  // 16th ";" a byte the library skips.
  class CsiGuard {
   public:
    // The byte to hand on for the next byte of the terminal.
    char Pass(char byte);
    // The library has been made to take every byte it held.
    void Reset() { *this = CsiGuard(); }

   private:
    char PassInCsi(uint8_t byte);
    void StartCsi(bool seven_bit);

    enum class State : uint8_t { kGround, kEscape, kCsi };
    State state_ = State::kGround;
    int continuations_ = 0;  // UTF-8 bytes still to come of a letter
    // Of the CSI sequence being read.
    bool seven_bit_ = false;       // begun with ESC [, not 9Bh
    bool first_ = false;           // the next byte is its first after the introducer
    bool marked_ = false;          // an initial or an intermediate byte seen
    bool numbers_read_ = true;     // by the library: until an intermediate byte
    int separators_ = 0;           // ";" handed on
    bool crowded_ = false;         // a ";" held back
    std::array<int, 3> digits_{};  // of the first three numbers
    uint32_t first_number_ = 0;    // while it has at most 9 digits
  };

  CsiGuard guard_;
  TermKey* termkey_ = nullptr;
  // libtermkey slides its buffer down by half once it has read past the
  // middle; doing so inside an Esc-prefixed key (ESC ESC and a sequence not
  // yet ended, looked ahead into) leaves it pointing before its buffer. Its
  // buffer is made twice what it is ever given to hold, so it never reads
  // past the middle.
  size_t buffer_size_ = 0;  // the library's: 2 x kLongestSequence unless it refused
  size_t capacity_ = 0;     // what it holds at most: half of that
  bool pending_ = false;
};

}  // namespace varno
