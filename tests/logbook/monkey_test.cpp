// SPDX-License-Identifier: GPL-3.0-or-later
// The monkey: a long stream of every key the terminal can send, drawn from
// a fixed seed, with the timer ticking between the keys so that the keyer
// sends what they ask for, and now and then a QSO typed as an operator
// types it, or a quit. The program never stops taking keys, and whenever
// the score panel shows, it equals the score the records on disk give. A
// quit leaves the key up and the sidetone off, and the program is started
// again on the same files.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "logbook/qso_record.h"
#include "platform/keys.h"
#include "support/contest.h"

namespace varno {
namespace {

using testing::Contest;
using testing::Harness;
using testing::ScoreFromRecords;
using testing::ScoreRows;
using testing::Squeezed;

constexpr int kRandomKeys = 100000;
constexpr int kCheckEvery = 500;  // random keys
constexpr int kQsoOdds = 25;      // one step in this many types a QSO
constexpr int kQuitOdds = 5000;   // and one in this many quits
constexpr int kRadioOdds = 50;    // and one in this many moves the radio (80, 40 or off the bands)

// The keying registers of the machine's ports: COM1-COM4 (modem control,
// DTR in bit 0) and LPT1 (control, Select-In in bit 3, set while key up).
constexpr uint16_t kComRegisters[] = {0x3FC, 0x2FC, 0x3EC, 0x2EC};
constexpr uint16_t kLpt1Register = 0x37A;

// Every key the terminal gives the PC: the ordinary codes 1-255, control
// codes and the letters of code page 865 among them, and every extended
// key the decoder has a code for.
std::vector<KeyCode> EveryKey() {
  std::vector<KeyCode> keys;
  for (int code = 1; code <= 255; ++code) keys.push_back(static_cast<KeyCode>(code));
  for (char c = 'A'; c <= 'Z'; ++c) keys.push_back(AltKey(c));
  for (char c = '0'; c <= '9'; ++c) keys.push_back(AltKey(c));
  for (int i = 0; i < 10; ++i)
    for (const uint8_t first : {scan::kF1, scan::kShiftF1, scan::kCtrlF1, scan::kAltF1})
      keys.push_back(Extended(static_cast<uint8_t>(first + i)));
  for (const uint8_t code :
       {scan::kHome, scan::kUp, scan::kPgUp, scan::kLeft, scan::kRight, scan::kEnd, scan::kDown, scan::kPgDn,
        scan::kIns, scan::kDel, scan::kCtrlLeft, scan::kCtrlRight, scan::kCtrlHome, scan::kCtrlEnd,
        scan::kCtrlPgUp, scan::kCtrlPgDn})
    keys.push_back(Extended(code));
  keys.push_back(Extended(0x0F));  // Shift-Tab
  return keys;
}

// The machine of the contest: four serial ports and a parallel one, so the
// stored port (COM4) and the COM and LPT words find theirs.
void StartOn(Contest& c, bool first_run) {
  HostPorts ports;
  ports.com = {"/dev/c1", "/dev/c2", "/dev/c3", "/dev/c4"};
  ports.lpt = {"/dev/l1", "", ""};
  c.Ports(ports);
  if (first_run)
    c.Start();
  else
    c.Resume();
}

// The score panel is on the screen, not under a popup or the screen
// saver: its captions stand in their places, on its cyan (or, in the
// current part's row, on the brown of the part bar).
bool PanelShown(const Harness& h) {
  const struct {
    int column, row;
    std::string_view text;
  } captions[] = {{64, 7, "1"},  {64, 8, "2"},    {64, 9, "3"},
                  {64, 10, "4"}, {63, 12, "SUM"}, {63, 14, "TOT.SCORE"}};
  for (const auto& caption : captions) {
    if (h.Text(caption.column, caption.row, static_cast<int>(caption.text.size())) != caption.text)
      return false;
    for (int i = 0; i < 17; ++i) {
      const int background = (h.CellAt(63 + i, caption.row).attr >> 4) & 0x07;
      if (background != 3 && background != 6) return false;
    }
  }
  return true;
}

// A QSO as an operator types it, with calls that come again (dupes),
// calls without a county and messages that are no county; first the
// field is cleared of what the keys before left in it.
void TypeQso(Harness& h, std::minstd_rand& random) {
  static const std::vector<std::string> calls = {"LA1ABC/A", "LA2XYZ/C", "LA3QQ/C", "LA4K/D", "JW5E",
                                                 "LA6RR/B",  "LA9ZZ/E",  "LB1X/T",  "LA7A"};
  static const std::vector<std::string> messages = {"OSL", "AKE", "HED", "\x9DST", "OPP", "M\x9DR", "XXX"};
  const auto any = [&random](const std::vector<std::string>& list) {
    return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(random)];
  };
  std::string clear;
  for (int i = 0; i < 14; ++i) clear += "<bs>";
  h.Press(clear);
  h.Type(any(calls));
  h.Press("<enter><enter><enter>");
  h.Type(any(messages));
  h.Press(std::uniform_int_distribution<int>(0, 1)(random) ? "<enter>" : "+");
}

// The records of a log file, one line each, for a failure message.
std::string Records(const std::string& log) {
  std::string lines;
  for (size_t k = 0; k < log.size() / kQsoRecordSize; ++k) {
    const QsoRecord qso = testing::RecordOf(log, static_cast<int>(k));
    lines += qso.nr.str() + " " + qso.call.str() + " band " + std::to_string(qso.band) + " part " +
             std::to_string(qso.part) + " points " + std::to_string(qso.points) + " mark \"" +
             qso.mult.str() + "\"\n";
  }
  return lines;
}

TEST(Monkey, EveryKeyTheTerminalSendsWithTheTimerTicking) {
  const std::vector<KeyCode> keys = EveryKey();
  std::minstd_rand random(20261222);
  const auto draw = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };

  Contest owner;  // the folder of the contest, for every run on it
  std::unique_ptr<Contest> later;
  Harness* h = &owner.h;
  StartOn(owner, true);

  int random_keys = 0, qsos_typed = 0, checks = 0, restarts = 0, radio_moves = 0;
  bool check_due = true;
  KeyCode last_key = 0;
  while (random_keys < kRandomKeys) {
    if (draw(kQsoOdds) == 0) {
      TypeQso(*h, random);
      ++qsos_typed;
    } else if (draw(kQuitOdds) == 0) {
      h->Press("<a-x>y");  // where the keys before left the program
    } else if (draw(kRadioOdds) == 0) {
      h->machine().SetRadioFrequency(testing::FrequencyOnBand(static_cast<uint8_t>(draw(3))));
      h->Settle();
      ++radio_moves;
    } else {
      last_key = keys[draw(keys.size())];
      h->machine().PushKey(last_key);
      h->Settle();
      ++random_keys;
      if (random_keys % kCheckEvery == 0) check_due = true;
    }
    h->Tick(static_cast<int>(draw(4)));
    ASSERT_FALSE(::testing::Test::HasFailure())
        << "after " << random_keys << " keys, the last " << KeyName(last_key) << "; screen:\n"
        << h->Screen();

    if (h->Ended()) {
      // A quit: the files are written, the key is up, the sidetone off.
      ASSERT_EQ(h->ExitCode(), 0) << "after " << random_keys << " keys: " << h->Report();
      for (const uint16_t reg : kComRegisters) EXPECT_EQ(h->pc().In(reg) & 0x01, 0) << "COM register " << reg;
      for (const auto& write : h->machine().PortWrites()) {
        if (write.port != kLpt1Register) continue;
        EXPECT_EQ(h->pc().In(kLpt1Register) & 0x08, 0x08) << "LPT1 left key down";
        break;
      }
      EXPECT_FALSE(h->pc().ToneSounding());
      later.reset();
      later = std::make_unique<Contest>(owner.h.folder());
      h = &later->h;
      StartOn(*later, false);
      ++restarts;
      check_due = true;
      continue;
    }

    if (!check_due || !PanelShown(*h)) continue;
    check_due = false;
    ++checks;
    std::string faults;
    const std::string log = h->File("TEST.LOG");
    ASSERT_EQ(Squeezed(ScoreRows(*h)), ScoreFromRecords(log, faults))
        << "after " << random_keys << " keys; the records:\n"
        << Records(log) << "screen:\n"
        << h->Screen();
    ASSERT_EQ(faults, "") << "after " << random_keys << " keys";
  }
  std::printf(
      "monkey: %d random keys, %d QSOs typed, %d radio moves, %d checks, %d restarts, %zu QSOs logged\n",
      random_keys, qsos_typed, radio_moves, checks, restarts, h->File("TEST.LOG").size() / kQsoRecordSize);
}

}  // namespace
}  // namespace varno
