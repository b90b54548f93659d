// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"

namespace varno {
namespace {

using Keys = std::vector<KeyCode>;

constexpr KeyCode S(uint8_t scan_code) { return Extended(scan_code); }

std::string Visible(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[8];
    if (c == 0x1B)
      out += "\\e";
    else if (c < 0x20 || c >= 0x7F)
      std::snprintf(hex, sizeof hex, "\\x%02X", c), out += hex;
    else
      out += static_cast<char>(c);
  }
  return out;
}

struct Case {
  const char* bytes;
  Keys keys;
};

// Every sequence of terminal-keys.md, in all its columns: xterm with
// metaSendsEscape and keypad mode, xterm with default resources and no
// keypad mode, tmux in keypad and in normal mode.
const Case kMeasured[] = {
    {"\eOP", {S(scan::kF1)}},
    {"\eOQ", {S(scan::kF1 + 1)}},
    {"\eOR", {S(scan::kF1 + 2)}},
    {"\eOS", {S(scan::kF1 + 3)}},
    {"\e[15~", {S(scan::kF1 + 4)}},
    {"\e[17~", {S(scan::kF1 + 5)}},
    {"\e[18~", {S(scan::kF1 + 6)}},
    {"\e[19~", {S(scan::kF1 + 7)}},
    {"\e[20~", {S(scan::kF1 + 8)}},
    {"\e[21~", {S(scan::kF1 + 9)}},
    {"\e[1;2P", {S(scan::kShiftF1)}},
    {"\e[1;2Q", {S(scan::kShiftF1 + 1)}},
    {"\e[1;2R", {S(scan::kShiftF1 + 2)}},
    {"\e[1;2S", {S(scan::kShiftF1 + 3)}},
    {"\e[15;2~", {S(scan::kShiftF1 + 4)}},
    {"\e[17;2~", {S(scan::kShiftF1 + 5)}},
    {"\e[18;2~", {S(scan::kShiftF1 + 6)}},
    {"\e[19;2~", {S(scan::kShiftF1 + 7)}},
    {"\e[20;2~", {S(scan::kShiftF1 + 8)}},
    {"\e[21;2~", {S(scan::kShiftF1 + 9)}},
    {"\e[1;5P", {S(scan::kCtrlF1)}},
    {"\e[1;5Q", {S(scan::kCtrlF1 + 1)}},
    {"\e[1;5R", {S(scan::kCtrlF1 + 2)}},
    {"\e[1;5S", {S(scan::kCtrlF1 + 3)}},
    {"\e[1;3P", {S(scan::kAltF1)}},
    {"\e[1;3Q", {S(scan::kAltF1 + 1)}},
    {"\e[19;3~", {S(scan::kAltF1 + 7)}},
    // Alt keys with metaSendsEscape; without it xterm sends a Latin-1
    // letter, which can only be read as that letter (or as nothing where
    // code page 865 has none): the reason for ESC[?1036h.
    {"\ee", {S(scan::kAltE)}},
    {"\xC3\xA5", {0x86}},  // å
    {"\et", {S(scan::kAltT)}},
    {"\xC3\xB4", {0x93}},  // ô
    {"\eb", {S(scan::kAltB)}},
    {"\xC3\xA2", {0x83}},  // â
    {"\ep", {S(scan::kAltP)}},
    {"\xC3\xB0", {}},  // ð
    {"\ef", {S(scan::kAltF)}},
    {"\xC3\xA6", {0x91}},  // æ
    {"\ei", {S(scan::kAltI)}},
    {"\xC3\xA9", {0x82}},  // é
    {"\eh", {S(scan::kAltH)}},
    {"\xC3\xA8", {0x8A}},  // è
    {"\ek", {S(scan::kAltK)}},
    {"\xC3\xAB", {0x89}},  // ë
    {"\ex", {S(scan::kAltX)}},
    {"\xC3\xB8", {0x9B}},  // ø, also the ø key itself
    {"\em", {S(scan::kAltM)}},
    {"\xC3\xAD", {0xA1}},  // í
    {"\ew", {S(scan::kAltW)}},
    {"\xC3\xB7", {0xF6}},  // ÷
    {"\e1", {S(scan::kAlt1)}},
    {"\xC2\xB1", {0xF1}},  // ±
    {"\e2", {S(scan::kAlt1 + 1)}},
    {"\xC2\xB2", {0xFD}},  // ²
    {"\e3", {S(scan::kAlt1 + 2)}},
    {"\xC2\xB3", {}},  // ³
    {"\e4", {S(scan::kAlt1 + 3)}},
    {"\xC2\xB4", {}},  // ´
    {"\e5", {S(scan::kAlt1 + 4)}},
    {"\xC2\xB5", {0xE6}},  // µ
    {"\eOH", {S(scan::kHome)}},
    {"\e[H", {S(scan::kHome)}},
    {"\e[1~", {S(scan::kHome)}},  // tmux; "Find" in xterm's terminfo
    {"\eOF", {S(scan::kEnd)}},
    {"\e[F", {S(scan::kEnd)}},
    {"\e[4~", {S(scan::kEnd)}},  // tmux; "Select" in xterm's terminfo
    {"\e[5~", {S(scan::kPgUp)}},
    {"\e[6~", {S(scan::kPgDn)}},
    {"\e[2~", {S(scan::kIns)}},
    {"\e[3~", {S(scan::kDel)}},
    {"\eOA", {S(scan::kUp)}},
    {"\e[A", {S(scan::kUp)}},
    {"\eOB", {S(scan::kDown)}},
    {"\e[B", {S(scan::kDown)}},
    {"\eOD", {S(scan::kLeft)}},
    {"\e[D", {S(scan::kLeft)}},
    {"\eOC", {S(scan::kRight)}},
    {"\e[C", {S(scan::kRight)}},
    {"\e[1;5D", {S(scan::kCtrlLeft)}},
    {"\e[1;5C", {S(scan::kCtrlRight)}},
    {"\e[1;5H", {S(scan::kCtrlHome)}},
    {"\e[1;5F", {S(scan::kCtrlEnd)}},
    {"\e[5;5~", {S(scan::kCtrlPgUp)}},
    {"\e[6;5~", {S(scan::kCtrlPgDn)}},
    {"\t", {kTab}},
    {"\x7F", {kBackspace}},
    {"\r", {kEnter}},
    {"\xC3\x98", {0x9D}},  // Ø
};

// Keys beyond the measured table that the program reads.
const Case kMore[] = {
    {"\x08", {kBackspace}},  // Ctrl-H, what some terminals send for Backspace
    {"\eOM", {kEnter}},      // keypad Enter in application mode
    {"\e[Z", {S(0x0F)}},     // Shift-Tab
    {"\x03", {3}},           // Ctrl-C is a key, not a signal
    {"\x1A", {26}},          // Ctrl-Z likewise
    {"/", {'/'}},
    {" ", {' '}},
    {"\xC3\x86", {0x92}},  // Æ
    {"\xC3\x85", {0x8F}},  // Å
    {"\xC3\xBC", {0x81}},  // ü
    {"\xE2\x82\xAC", {}},  // € is not in the code page
    {"LA1ABC/A", {'L', 'A', '1', 'A', 'B', 'C', '/', 'A'}},
    {"a\eOPb", {'a', S(scan::kF1), 'b'}},
    {"\e[1;5A", {}},  // Ctrl-Up: the PC of this program has no such key
    {"\e[24~", {}},   // F12, likewise
};

class KeyDecoderTest : public testing::TestWithParam<const char*> {
 protected:
  KeyDecoder decoder_{GetParam()};

  void ExpectDecoded(const Case& c) {
    const Keys keys = decoder_.Push(c.bytes);
    EXPECT_EQ(KeyNames(keys), KeyNames(c.keys)) << Visible(c.bytes);
    EXPECT_EQ(decoder_.PendingTimeoutMs(), -1) << Visible(c.bytes) << " left bytes waiting";
  }
};

TEST_P(KeyDecoderTest, MeasuredSequences) {
  for (const Case& c : kMeasured) ExpectDecoded(c);
  for (const Case& c : kMore) ExpectDecoded(c);
}

// F1-F10 alone and with Shift, Alt and Ctrl, as xterm and tmux send them
// (modifier 2 Shift, 3 Alt, 5 Ctrl).
TEST_P(KeyDecoderTest, FunctionKeysWithModifiers) {
  const char finals[] = "PQRS";
  const int numbers[] = {15, 17, 18, 19, 20, 21};
  const struct {
    int modifier;
    uint8_t first_scan;
  } groups[] = {{1, scan::kF1}, {2, scan::kShiftF1}, {3, scan::kAltF1}, {5, scan::kCtrlF1}};
  for (const auto& group : groups) {
    for (int i = 0; i < 10; ++i) {
      std::string bytes;
      if (i < 4) {
        bytes = group.modifier == 1 ? std::string("\eO") + finals[i]
                                    : "\e[1;" + std::to_string(group.modifier) + finals[i];
      } else {
        bytes = "\e[" + std::to_string(numbers[i - 4]) +
                (group.modifier == 1 ? "" : ";" + std::to_string(group.modifier)) + "~";
      }
      ExpectDecoded({bytes.c_str(), {S(static_cast<uint8_t>(group.first_scan + i))}});
    }
  }
}

// The PC's Alt scan codes follow the keyboard rows; Shift does not change
// them.
TEST_P(KeyDecoderTest, AltLettersAndDigits) {
  const char* order = "QWERTYUIOPASDFGHJKLZXCVBNM";
  const uint8_t scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
                           0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (int i = 0; i < 26; ++i) {
    const std::string lower = {'\e', static_cast<char>(order[i] - 'A' + 'a')};
    const std::string upper = {'\e', order[i]};
    for (const std::string& bytes : {lower, upper}) {
      if (bytes == "\eO" || bytes == "\eP") {
        // Also the start of SS3 and DCS sequences: these wait for the
        // escape timer (tmux holds them just the same).
        EXPECT_EQ(KeyNames(decoder_.Push(bytes)), "");
        EXPECT_EQ(KeyNames(decoder_.EscapeTimerExpired()), KeyNames({S(scans[i])})) << Visible(bytes);
        continue;
      }
      ExpectDecoded({bytes.c_str(), {S(scans[i])}});
    }
  }
  const char* digits = "1234567890";
  for (int i = 0; i < 10; ++i) {
    const std::string bytes = {'\e', digits[i]};
    ExpectDecoded({bytes.c_str(), {S(static_cast<uint8_t>(0x78 + i))}});
  }
}

TEST_P(KeyDecoderTest, LoneEscWaitsForTheTimer) {
  EXPECT_EQ(KeyNames(decoder_.Push("\e")), "");
  EXPECT_EQ(decoder_.PendingTimeoutMs(), KeyDecoder::kEscapeWaitMs);
  EXPECT_EQ(KeyNames(decoder_.EscapeTimerExpired()), KeyNames({kEsc}));
  EXPECT_EQ(decoder_.PendingTimeoutMs(), -1);
  EXPECT_EQ(KeyNames(decoder_.EscapeTimerExpired()), "");
}

// tmux passes "Esc, x" typed quickly as one sequence: that is Alt-X, quit.
TEST_P(KeyDecoderTest, EscThenXWithinTheWaitIsAltX) {
  EXPECT_EQ(KeyNames(decoder_.Push("\e")), "");
  EXPECT_EQ(KeyNames(decoder_.Push("x")), KeyNames({S(scan::kAltX)}));
  EXPECT_EQ(decoder_.PendingTimeoutMs(), -1);
}

TEST_P(KeyDecoderTest, EscPressedTwiceIsTwoEscapes) {
  EXPECT_EQ(KeyNames(decoder_.Push("\e\e")), "");
  EXPECT_EQ(KeyNames(decoder_.EscapeTimerExpired()), KeyNames({kEsc, kEsc}));
}

TEST_P(KeyDecoderTest, SequenceSplitAcrossReads) {
  EXPECT_EQ(KeyNames(decoder_.Push("\e[1")), "");
  EXPECT_GE(decoder_.PendingTimeoutMs(), 0);
  EXPECT_EQ(KeyNames(decoder_.Push("5;2~")), KeyNames({S(scan::kShiftF1 + 4)}));
  EXPECT_EQ(KeyNames(decoder_.Push("\xC3")), "");  // half of ø
  EXPECT_EQ(KeyNames(decoder_.Push("\xB8")), KeyNames({0x9B}));
}

TEST_P(KeyDecoderTest, ManyKeysInOneRead) {
  std::string bytes;
  Keys expected;
  for (int i = 0; i < 200; ++i) {
    bytes += "\e[1;5D7";
    expected.push_back(S(scan::kCtrlLeft));
    expected.push_back('7');
  }
  EXPECT_EQ(KeyNames(decoder_.Push(bytes)), KeyNames(expected));
}

// A sequence opened and never ended, longer than any key, must not hold up
// the keys behind it: what the decoder kept of it is dropped, and the keys
// after it arrive, in the same read and in the next one.
TEST_P(KeyDecoderTest, OverlongUnfinishedSequenceIsDropped) {
  // Fillers: a digit and ';' are parameter bytes of a CSI and text of a
  // DCS or OSC; an Esc after an Esc keeps waiting as well.
  const struct {
    char byte;
    KeyCode key;
    bool same_read;  // keys typed right after it in the same read stand as typed
  } fillers[] = {{'1', '1', true}, {';', ';', true}, {'\e', kEsc, false}};
  const struct {
    const char* introducer;
    const char* kept_open_by;  // the fillers after which it is still unfinished
  } introducers[] = {
      {"\eP", "1;\e"},
      {"\e]", "1;\e"},
      {"\e[", "1;\e"},
      {"\eO", ""},   // SS3 takes the next byte, whatever it is
      {"\e", "\e"},  // Esc and a digit is Alt and the digit
      // The 8-bit forms.
      {"\x90", "1;\e"},
      {"\x9D", "1;\e"},
      {"\x9B", "1;\e"},
      {"\x8F", ""},
  };
  const std::string typed = "ab\eOP\ex";
  const Keys typed_keys = {'a', 'b', S(scan::kF1), S(scan::kAltX)};

  for (const auto& intro : introducers) {
    for (const auto& filler : fillers) {
      for (size_t length : {300, 1000, 4096}) {
        const std::string burst = intro.introducer + std::string(length, filler.byte);
        const std::string label = Visible(intro.introducer) + " and " + std::to_string(length) + " of " +
                                  Visible(std::string(1, filler.byte));

        // Alone, in one read and in reads of the size the terminal reads,
        // then the keys after the escape wait.
        for (size_t read : {burst.size(), size_t{256}}) {
          Keys keys;
          for (size_t at = 0; at < burst.size(); at += read)
            for (KeyCode key : decoder_.Push(std::string_view(burst).substr(at, read))) keys.push_back(key);
          for (KeyCode key : decoder_.EscapeTimerExpired()) keys.push_back(key);
          if (std::string_view(intro.kept_open_by).find(filler.byte) != std::string_view::npos) {
            for (KeyCode key : keys) ASSERT_EQ(KeyNames({key}), KeyNames({filler.key})) << label;
            ASSERT_LT(keys.size(), length) << label << ": nothing was dropped";
          }
          ASSERT_EQ(KeyNames(decoder_.Push(typed)), KeyNames(typed_keys)) << label;
          ASSERT_EQ(decoder_.PendingTimeoutMs(), -1) << label;
        }

        if (!filler.same_read) continue;
        // With the keys in the same read.
        const Keys keys = decoder_.Push(burst + typed);
        ASSERT_GE(keys.size(), typed_keys.size()) << label;
        EXPECT_EQ(KeyNames(Keys(keys.end() - typed_keys.size(), keys.end())), KeyNames(typed_keys)) << label;
        ASSERT_EQ(decoder_.PendingTimeoutMs(), -1) << label;
      }
    }
  }
}

// Keys cut anywhere across two reads, and so across the rounds in which the
// decoder hands bytes to the library, decode the same; a control string
// that ends within the limit is read whole (and means nothing).
TEST_P(KeyDecoderTest, LongReadsSplitAnywhere) {
  std::string bytes;
  Keys expected;
  for (int i = 0; i < 60; ++i) {
    bytes += "\e[15;2~x\xC3\xB8";  // Shift-F5, x, ø
    expected.insert(expected.end(), {S(scan::kShiftF1 + 4), 'x', 0x9B});
  }
  for (size_t cut = 0; cut <= bytes.size(); cut += 7) {
    Keys keys = decoder_.Push(std::string_view(bytes).substr(0, cut));
    for (KeyCode key : decoder_.Push(std::string_view(bytes).substr(cut))) keys.push_back(key);
    ASSERT_EQ(KeyNames(keys), KeyNames(expected)) << "cut at " << cut;
  }
  // A control string that ends inside the limit is read and dropped whole.
  const std::string dcs = "\eP" + std::string(KeyDecoder::kLongestSequence - 4, '1') + "\e\\";
  EXPECT_EQ(KeyNames(decoder_.Push(dcs + "ab")), KeyNames({'a', 'b'}));
}

// CSI sequences that no key sends and libtermkey 0.22 misread: with an
// initial byte (3Ch-3Fh) or an intermediate byte (20h-2Fh) before a cursor
// or function key's final (a crash, or a key of no kind), "~" and "u"
// with a number missing or negative (a key at random, or a read outside
// the library's tables), more than 16 numbers (written past its list),
// ESC [ < (the keys after it depended on how the reads fell). They are
// dropped, the 8-bit CSI too, in one read and byte by byte, and the keys
// around them stand. A UTF-8 letter holding a 9Bh (the 8-bit CSI) is
// still that letter.
TEST_P(KeyDecoderTest, CsiSequencesTheLibraryMisreadsAreNoKeys) {
  const Case cases[] = {
      {"\e[ A", {}},
      {"\e[1$P", {}},
      {"\e[1;2 Z", {}},
      {"\e[ H", {}},
      {"\e[ R", {}},
      {"\e[2 q", {}},  // a cursor style, as a terminal might echo it
      {"\x9B A", {}},
      {"\e\e[ A", {}},
      {"a\e[1$Ab", {'a', 'b'}},
      {"\e[ A\e[A", {S(scan::kUp)}},
      {"\xE2\x95\x9B A", {0xBE, ' ', 'A'}},  // ╛, a blank and A
      {"\e[~", {}},
      {"\e[u", {}},
      {"\x9B~\x1E", {0x1E}},
      {"\e[?~", {}},
      {"\e[;2~", {}},  // the number is there, as -1: no such key
      {"\e[3~", {S(scan::kDel)}},
      {"\e[=A", {}},
      {"\e[?A", {}},
      {"\e[>1;2P", {}},
      {"\e[?12;40R", {}},          // where the cursor is
      {"\e[1=A", {S(scan::kUp)}},  // not first, "=" is no initial byte
      // ESC [ < is terminfo's mouse key: once three bytes after it were a
      // click, or not, by where the reads fell.
      {"\e[<_[\e[A", {'[', S(scan::kUp)}},
      {"\e[<0;1;1M", {}},  // a mouse click where the terminal reports them
      {"\e[;u", {}},
      {"\e[99999999999999999999u", {}},
      {"\e[27~", {}},
      {"\e[27;5;~", {}},
      {"\e[27;3;120~", {S(scan::kAltX)}},  // Alt-x as xterm's modifyOtherKeys sends it
      {"\e['51~", {}},                     // after an intermediate byte the library reads no number
      {"\e[;;;;;;;;;;;;;;;;;;;;1A", {}},
      {"\e[;;;;;;;;;;;;;;1;1A", {S(scan::kUp)}},  // 16 numbers: as many as the library keeps
  };
  for (const Case& c : cases) {
    ExpectDecoded(c);
    const std::string_view bytes = c.bytes;
    Keys keys;
    for (size_t i = 0; i < bytes.size(); ++i)
      for (KeyCode key : decoder_.Push(bytes.substr(i, 1))) keys.push_back(key);
    EXPECT_EQ(KeyNames(keys), KeyNames(c.keys)) << Visible(c.bytes) << " byte by byte";
  }
}

// An Esc-prefixed sequence (Esc Esc and a key) left unfinished at the end
// of a long read, where the library has read half its buffer: looking
// ahead into it, the library slid its buffer down under it and then read
// from before the buffer.
TEST_P(KeyDecoderTest, AnUnfinishedEscapeAfterHalfABuffer) {
  for (size_t before = KeyDecoder::kLongestSequence / 2 - 4; before <= KeyDecoder::kLongestSequence / 2 + 4;
       ++before) {
    for (const char* unfinished : {"\e\e\e[1",
                                   "\e\e\e\x9B"
                                   "1"}) {
      Keys keys = decoder_.Push(std::string(before, 'h') + unfinished);
      for (KeyCode key : decoder_.Push("5~" + std::string(100, 'h'))) keys.push_back(key);
      size_t letters = 0;
      for (KeyCode key : keys) letters += key == 'h';
      EXPECT_EQ(letters, before + 100) << Visible(unfinished) << " after " << before;
      EXPECT_EQ(decoder_.PendingTimeoutMs(), -1);
    }
  }
}

// The TERM values the program meets: xterm's and tmux's own, and tmux's
// default, whose terminfo knows no modified keys.
INSTANTIATE_TEST_SUITE_P(Terms, KeyDecoderTest,
                         testing::Values("xterm-256color", "tmux-256color", "screen", "xterm", ""),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name.empty() ? std::string("unset") : name;
                         });

}  // namespace
}  // namespace varno
