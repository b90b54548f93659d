// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook/radio_band.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "keyer/keyer_keys.h"
#include "keyer/keying.h"
#include "logbook/contest_clock.h"
#include "logbook/editors.h"
#include "logbook/qso_record.h"
#include "logbook/side_writer.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

namespace {

struct BandEdges {
  uint8_t band;
  uint64_t low_hz;
  uint64_t high_hz;  // the first frequency above the band
};
constexpr BandEdges kBandEdges[] = {{1, 3'500'000, 4'000'000}, {2, 7'000'000, 7'300'000}};

// The radio, on hz, can be tuned from low_hz up to (not with) high_hz
// and stay on the band it is on, or on none.
void QuietWhileOnTheBand(System& s, uint64_t hz) {
  uint64_t low_hz = 0, high_hz = UINT64_MAX;
  for (const BandEdges& edges : kBandEdges) {
    if (hz >= edges.low_hz && hz < edges.high_hz) {
      low_hz = edges.low_hz;
      high_hz = edges.high_hz;
      break;
    }
    if (edges.high_hz <= hz) low_hz = std::max(low_hz, edges.high_hz);
    if (edges.low_hz > hz) high_hz = std::min(high_hz, edges.low_hz);
  }
  s.pc.SetRadioQuietSpan(low_hz, high_hz);
}

// Above the keying fault's two rows, so that all can be read at once.
constexpr int kRadioFaultRow = screen_map::kCheckArea.bottom - screen_map::kCheckArea.top - 1;

void ShowRadioFault(System& s) {
  const std::string fault = s.pc.TakeRadioFault();
  if (!fault.empty()) WriteFaultRows(s, kRadioFaultRow, 1, " " + fault + " ");
}

// The radio's new band on the QSO being entered: the panel as the band
// keys draw it and the band on the entry row; the cursor stays in the call.
void FollowRadio(System& s, uint8_t band) {
  ChangeWaitingEntry(s, screen_map::entry_column::kBand, BandName(band), [&] {
    SetBand(s, band);
    s.log[s.log.next_qso].band = band;
  });
}

void AwaitFieldKey(System& s, bool takes_radio) {
  for (;;) {
    ShowRadioFault(s);
    ShowSideFileNews(s);
    // Keys typed ahead were typed on the band shown: they go first.
    const bool new_qso_waits = takes_radio && s.log.current_qso == s.log.next_qso && !s.console.KeyPressed();
    if (new_qso_waits) {
      // Tuning within a band is no move. Off the bands (0) is one: it sets
      // nothing, but makes the way back a move again.
      if (const std::optional<Pc::RadioMove> move = s.pc.TakeRadioMove()) {
        QuietWhileOnTheBand(s, move->to_hz);
        const uint8_t band = BandForFrequency(move->to_hz, 0);
        if (band != BandForFrequency(move->from_hz, 0) && band != 0 && band != s.log.new_band)
          FollowRadio(s, band);
      }
    }
    FollowContestClock(s, new_qso_waits);
    if (s.pc.WaitKeyOrNews()) return;
    KeyerBetweenKeys(s);  // a line or device fault that woke the wait
  }
}

}  // namespace

void ChangeWaitingEntry(System& s, int column, std::string_view text, const std::function<void()>& change) {
  Console& console = s.console;
  const ScopedWindow before(console);  // the panel takes the cursor
  change();
  screen_map::UseRect(console, screen_map::kLogWindow);
  console.WriteStringAt(column, s.entry.log_row, text, before.state().attribute);
}

uint8_t BandForFrequency(uint64_t hz, uint8_t band) {
  for (const BandEdges& edges : kBandEdges)
    if (hz >= edges.low_hz && hz < edges.high_hz) return edges.band;
  return band;
}

void AwaitCallFieldKey(System& s) { AwaitFieldKey(s, true); }

void AwaitExchangeFieldKey(System& s) { AwaitFieldKey(s, false); }

}  // namespace varno
