// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/key_decoder.h"

#include <termkey.h>

#include <algorithm>
#include <string_view>

#include "platform/keys.h"
#include "platform/linux/cp865.h"

// libtermkey does the decoding. libtickit's terminal input is the same
// decoder underneath, but it times the escape wait on its own wall clock
// (a fixed 50 ms) and flushes only when that has passed, so a caller could
// neither choose the wait nor say "the wait is over" — the very input a
// pure, testable decoder needs. termkey_getkey_force is that input.

namespace varno {

namespace {

constexpr int kNone = 0;
constexpr int kShift = TERMKEY_KEYMOD_SHIFT;
constexpr int kAlt = TERMKEY_KEYMOD_ALT;
constexpr int kCtrl = TERMKEY_KEYMOD_CTRL;

enum class Match { kSym, kFunction, kChar };

enum class Gives {
  kKey,         // `key`
  kCounting,    // `key` for `first`, one scan code more for each next one
  kAltKey,      // the PC's Alt scan code of the letter or digit
  kControl,     // the control code (Ctrl-C is 3)
  kText,        // the character's code page 865 byte, if it has one
  kTwoEscapes,  // Esc, Esc
};

struct Row {
  Match match;
  long first, last;  // keysym, function key number or code point range
  int modifiers;     // exactly these
  Gives gives;
  KeyCode key = 0;
};

constexpr KeyCode Scan(uint8_t code) { return Extended(code); }

// The whole mapping from what libtermkey reports to the PC's key codes.
// libtermkey names a key after the TERM's terminfo where terminfo knows it,
// so one key may arrive under several names; each name has its row.
constexpr Row kKeyTable[] = {
    {Match::kSym, TERMKEY_SYM_ENTER, TERMKEY_SYM_ENTER, kNone, Gives::kKey, kEnter},
    // Keypad Enter in application mode (\eOM); tmux sends it so.
    {Match::kSym, TERMKEY_SYM_KPENTER, TERMKEY_SYM_KPENTER, kNone, Gives::kKey, kEnter},
    {Match::kSym, TERMKEY_SYM_TAB, TERMKEY_SYM_TAB, kNone, Gives::kKey, kTab},
    // Shift-Tab (\e[Z), the PC's back-tab.
    {Match::kSym, TERMKEY_SYM_TAB, TERMKEY_SYM_TAB, kShift, Gives::kKey, Scan(0x0F)},
    // 7Fh; libtermkey is told to read DEL as Backspace. 08h arrives as
    // Ctrl-H and becomes 8 by the control-code row below.
    {Match::kSym, TERMKEY_SYM_BACKSPACE, TERMKEY_SYM_BACKSPACE, kNone, Gives::kKey, kBackspace},
    // Only once the escape wait has run out.
    {Match::kSym, TERMKEY_SYM_ESCAPE, TERMKEY_SYM_ESCAPE, kNone, Gives::kKey, kEsc},
    // Esc Esc within the wait reads as Alt-Esc; the operator pressed Esc
    // twice (leaving a dialog and the field under it).
    {Match::kSym, TERMKEY_SYM_ESCAPE, TERMKEY_SYM_ESCAPE, kAlt, Gives::kTwoEscapes},

    // The cursor block. xterm sends Home/End as \eOH/\eOF or \e[H/\e[F,
    // tmux as \e[1~/\e[4~, which terminfo for xterm calls Find and Select.
    {Match::kSym, TERMKEY_SYM_HOME, TERMKEY_SYM_HOME, kNone, Gives::kKey, Scan(scan::kHome)},
    {Match::kSym, TERMKEY_SYM_FIND, TERMKEY_SYM_FIND, kNone, Gives::kKey, Scan(scan::kHome)},
    {Match::kSym, TERMKEY_SYM_END, TERMKEY_SYM_END, kNone, Gives::kKey, Scan(scan::kEnd)},
    {Match::kSym, TERMKEY_SYM_SELECT, TERMKEY_SYM_SELECT, kNone, Gives::kKey, Scan(scan::kEnd)},
    {Match::kSym, TERMKEY_SYM_UP, TERMKEY_SYM_UP, kNone, Gives::kKey, Scan(scan::kUp)},
    {Match::kSym, TERMKEY_SYM_DOWN, TERMKEY_SYM_DOWN, kNone, Gives::kKey, Scan(scan::kDown)},
    {Match::kSym, TERMKEY_SYM_LEFT, TERMKEY_SYM_LEFT, kNone, Gives::kKey, Scan(scan::kLeft)},
    {Match::kSym, TERMKEY_SYM_RIGHT, TERMKEY_SYM_RIGHT, kNone, Gives::kKey, Scan(scan::kRight)},
    {Match::kSym, TERMKEY_SYM_PAGEUP, TERMKEY_SYM_PAGEUP, kNone, Gives::kKey, Scan(scan::kPgUp)},
    {Match::kSym, TERMKEY_SYM_PAGEDOWN, TERMKEY_SYM_PAGEDOWN, kNone, Gives::kKey, Scan(scan::kPgDn)},
    {Match::kSym, TERMKEY_SYM_INSERT, TERMKEY_SYM_INSERT, kNone, Gives::kKey, Scan(scan::kIns)},
    {Match::kSym, TERMKEY_SYM_DELETE, TERMKEY_SYM_DELETE, kNone, Gives::kKey, Scan(scan::kDel)},
    {Match::kSym, TERMKEY_SYM_LEFT, TERMKEY_SYM_LEFT, kCtrl, Gives::kKey, Scan(scan::kCtrlLeft)},
    {Match::kSym, TERMKEY_SYM_RIGHT, TERMKEY_SYM_RIGHT, kCtrl, Gives::kKey, Scan(scan::kCtrlRight)},
    {Match::kSym, TERMKEY_SYM_HOME, TERMKEY_SYM_HOME, kCtrl, Gives::kKey, Scan(scan::kCtrlHome)},
    {Match::kSym, TERMKEY_SYM_FIND, TERMKEY_SYM_FIND, kCtrl, Gives::kKey, Scan(scan::kCtrlHome)},
    {Match::kSym, TERMKEY_SYM_END, TERMKEY_SYM_END, kCtrl, Gives::kKey, Scan(scan::kCtrlEnd)},
    {Match::kSym, TERMKEY_SYM_SELECT, TERMKEY_SYM_SELECT, kCtrl, Gives::kKey, Scan(scan::kCtrlEnd)},
    {Match::kSym, TERMKEY_SYM_PAGEUP, TERMKEY_SYM_PAGEUP, kCtrl, Gives::kKey, Scan(scan::kCtrlPgUp)},
    {Match::kSym, TERMKEY_SYM_PAGEDOWN, TERMKEY_SYM_PAGEDOWN, kCtrl, Gives::kKey, Scan(scan::kCtrlPgDn)},

    // F1-F10 with and without Shift, Ctrl or Alt. Where terminfo lists the
    // modified keys (TERM=xterm*, tmux*), libtermkey reports them by its
    // numbers: kf13-kf24 are Shift-F1..F12, kf25-kf36 Ctrl-, kf49-kf60
    // Alt-. Where it does not (TERM=screen), it reports F1-F10 with the
    // modifier from the sequence itself.
    {Match::kFunction, 1, 10, kNone, Gives::kCounting, Scan(scan::kF1)},
    {Match::kFunction, 1, 10, kShift, Gives::kCounting, Scan(scan::kShiftF1)},
    {Match::kFunction, 13, 22, kNone, Gives::kCounting, Scan(scan::kShiftF1)},
    {Match::kFunction, 1, 10, kCtrl, Gives::kCounting, Scan(scan::kCtrlF1)},
    {Match::kFunction, 25, 34, kNone, Gives::kCounting, Scan(scan::kCtrlF1)},
    {Match::kFunction, 1, 10, kAlt, Gives::kCounting, Scan(scan::kAltF1)},
    {Match::kFunction, 49, 58, kNone, Gives::kCounting, Scan(scan::kAltF1)},

    // Alt with a letter or digit comes as Esc and the character (after
    // ESC[?1036h in xterm; by default xterm sets the eighth bit instead and
    // the key arrives as a Latin-1 letter, read by the text row below).
    {Match::kChar, 'a', 'z', kAlt, Gives::kAltKey},
    {Match::kChar, 'A', 'Z', kAlt, Gives::kAltKey},
    {Match::kChar, '0', '9', kAlt, Gives::kAltKey},
    // Ctrl-letters and Ctrl-\ ] ^ _ as their control codes; Ctrl-@ (NUL)
    // has no code the PC would give.
    {Match::kChar, 'a', 'z', kCtrl, Gives::kControl},
    {Match::kChar, '\\', '_', kCtrl, Gives::kControl},
    // Printable ASCII as itself, UTF-8 letters (ø Ø æ Æ å Å ü é ...) as their
    // code page 865 byte; characters outside the code page are dropped.
    {Match::kChar, 0x20, 0x10FFFF, kNone, Gives::kText},
};

void MapKey(const TermKeyKey& key, std::vector<KeyCode>& keys) {
  Match match;
  long code;
  switch (key.type) {
    case TERMKEY_TYPE_KEYSYM:
      match = Match::kSym;
      code = key.code.sym;
      break;
    case TERMKEY_TYPE_FUNCTION:
      match = Match::kFunction;
      code = key.code.number;
      break;
    case TERMKEY_TYPE_UNICODE:
      match = Match::kChar;
      code = key.code.codepoint;
      break;
    default:  // mouse, reports, unknown CSI: nothing for the PC
      return;
  }
  for (const Row& row : kKeyTable) {
    if (row.match != match || code < row.first || code > row.last || row.modifiers != key.modifiers) continue;
    switch (row.gives) {
      case Gives::kKey:
        keys.push_back(row.key);
        break;
      case Gives::kCounting:
        keys.push_back(static_cast<KeyCode>(row.key + ((code - row.first) << 8)));
        break;
      case Gives::kAltKey:
        if (KeyCode alt = AltKey(static_cast<char>(code))) keys.push_back(alt);
        break;
      case Gives::kControl:
        keys.push_back(static_cast<KeyCode>(code & 0x1F));
        break;
      case Gives::kText:
        if (auto byte = UnicodeToCp865(static_cast<char32_t>(code))) keys.push_back(*byte);
        break;
      case Gives::kTwoEscapes:
        keys.push_back(kEsc);
        keys.push_back(kEsc);
        break;
    }
    return;
  }
}

}  // namespace

namespace {

// The library keeps 16 numbers of a sequence; a number of up to 9 digits
// stays a positive number in it.
constexpr int kMostSeparators = 15;
constexpr int kMostDigits = 9;

bool NumberOk(int digits) { return digits >= 1 && digits <= kMostDigits; }

}  // namespace

void KeyDecoder::CsiGuard::StartCsi(bool seven_bit) {
  *this = CsiGuard();
  state_ = State::kCsi;
  seven_bit_ = seven_bit;
  first_ = true;
}

char KeyDecoder::CsiGuard::PassInCsi(uint8_t b) {
  // A final no handler of the library takes: the sequence reads as unknown.
  constexpr char kNeutralFinal = '@';
  const bool first = first_;
  first_ = false;
  // Everything up to the first byte of 40h-7Fh belongs to the sequence, as
  // the library reads it.
  if (b >= 0x40 && b < 0x80) {
    state_ = State::kGround;
    bool misread = crowded_;
    // The finals the library reads from its table of cursor and function
    // keys; the others (mouse events, reports) it reads safely.
    if (std::string_view("ABCDEFHPQRSZ").find(static_cast<char>(b)) != std::string_view::npos)
      misread |= marked_;
    // A character code: the first number, or with 27 first the third.
    if (b == 'u') misread |= !NumberOk(digits_[0]);
    if (b == '~') misread |= !(NumberOk(digits_[0]) && first_number_ != 27) && !NumberOk(digits_[2]);
    return misread ? kNeutralFinal : static_cast<char>(b);
  }
  if (first && b >= 0x3C && b <= 0x3F) marked_ = true;
  if (b >= 0x20 && b <= 0x2F) {
    // The library reads no number after an intermediate byte.
    marked_ = true;
    numbers_read_ = false;
  }
  if (!numbers_read_) return static_cast<char>(b);
  if (b >= '0' && b <= '9' && separators_ < 3) {
    int& digits = digits_[static_cast<size_t>(separators_)];
    ++digits;
    if (separators_ == 0 && digits <= kMostDigits) first_number_ = first_number_ * 10 + (b - '0');
  }
  if (b == ';') {
    if (separators_ == kMostSeparators) {
      crowded_ = true;
      return ':';
    }
    ++separators_;
  }
  // Terminfo names ESC [ < the mouse key, and the library then takes the
  // three bytes after it as a click, or does not, by how the reads fell.
  // As another initial byte it begins an unknown sequence, whole.
  if (first && b == '<' && seven_bit_) return '=';
  return static_cast<char>(b);
}

char KeyDecoder::CsiGuard::Pass(char byte) {
  const auto b = static_cast<uint8_t>(byte);
  if (state_ == State::kCsi) return PassInCsi(b);
  if (state_ == State::kEscape) {
    state_ = State::kGround;
    if (b == '[') {
      StartCsi(true);
      return byte;
    }
  }
  // A key starts here, unless the byte continues a UTF-8 letter: 9Bh is
  // the 8-bit CSI only where a key starts.
  if (continuations_ > 0 && b >= 0x80 && b < 0xC0) {
    --continuations_;
    return byte;
  }
  continuations_ = 0;
  if (b == 0x1B) {
    state_ = State::kEscape;
  } else if (b == 0x9B) {
    StartCsi(false);
  } else if (b >= 0xC0 && b < 0xFE) {
    continuations_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : b < 0xFC ? 4 : 5;
  }
  return byte;
}

KeyDecoder::KeyDecoder(const std::string& term) {
  // UTF-8 whatever the locale says; keypad digits as digits.
  termkey_ = termkey_new_abstract(term.c_str(), TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP);
  if (termkey_ == nullptr) termkey_ = termkey_new_abstract("", TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP);
  if (termkey_ == nullptr) return;
  termkey_set_canonflags(termkey_, termkey_get_canonflags(termkey_) | TERMKEY_CANON_DELBS);
  termkey_set_buffer_size(termkey_, 2 * kLongestSequence);
  buffer_size_ = termkey_get_buffer_size(termkey_);
  capacity_ = buffer_size_ / 2;
}

KeyDecoder::~KeyDecoder() {
  if (termkey_ != nullptr) termkey_destroy(termkey_);
}

bool KeyDecoder::Buffered() const { return Held() > 0; }

size_t KeyDecoder::Held() const { return buffer_size_ - termkey_get_buffer_remaining(termkey_); }

void KeyDecoder::Drain(std::vector<KeyCode>& keys, bool force) {
  // Every key takes at least one byte out of the buffer, so a full buffer
  // gives no more keys than it has bytes.
  TermKeyKey key;
  for (size_t i = 0; i < buffer_size_; ++i) {
    const TermKeyResult result =
        force ? termkey_getkey_force(termkey_, &key) : termkey_getkey(termkey_, &key);
    if (result != TERMKEY_RES_KEY) break;
    MapKey(key, keys);
  }
  pending_ = Buffered();
  if (force) guard_.Reset();
}

void KeyDecoder::DropUnfinished() {
  // libtermkey has no call that empties its buffer. Forced, it reads the
  // introducer as an Alt key and each byte after it as a key, at least a
  // byte a time, so this many rounds take everything out.
  TermKeyKey key;
  for (size_t i = 0; i < buffer_size_ && Buffered(); ++i)
    if (termkey_getkey_force(termkey_, &key) != TERMKEY_RES_KEY) break;
  pending_ = Buffered();
  guard_.Reset();
}

std::vector<KeyCode> KeyDecoder::Push(std::string_view bytes) {
  std::vector<KeyCode> keys;
  if (termkey_ == nullptr) return keys;
  // The library gets the bytes as much as it may hold at a time and gives
  // up its keys between. Every round takes bytes or empties the buffer, so
  // the rounds come to an end.
  while (!bytes.empty()) {
    if (Held() >= capacity_) {
      // Every complete key has been taken out: what fills the buffer is
      // one sequence that has not ended, and no key is that long.
      DropUnfinished();
      if (Held() >= capacity_) break;
    }
    const size_t room = capacity_ - Held();
    std::string round(bytes.substr(0, std::min(room, bytes.size())));
    for (char& byte : round) byte = guard_.Pass(byte);
    const size_t taken = termkey_push_bytes(termkey_, round.data(), round.size());
    if (taken == 0 || taken > bytes.size()) break;
    bytes.remove_prefix(taken);
    Drain(keys, false);
  }
  return keys;
}

std::vector<KeyCode> KeyDecoder::EscapeTimerExpired() {
  std::vector<KeyCode> keys;
  if (termkey_ != nullptr && pending_) Drain(keys, true);
  return keys;
}

}  // namespace varno
