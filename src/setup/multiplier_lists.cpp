// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/multiplier_lists.h"

#include <array>
#include <string>

#include "base/qso.h"
#include "platform/keys.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

namespace {

// Shows the counties in two ways. ShowMultiplierChecklist writes a row for each part and band into
// whatever window is current and returns without waiting for a key. ShowCountyList opens a popup
// and loops over keys, while DrawCountyPage repaints the page from the one number kept between
// them, how far the table is scrolled.
constexpr int kListRows = 21;  // counties shown at once

// The text colour of each part's rows: light cyan, light red, light
// magenta, yellow.
constexpr std::array<int, kParts + 1> kPartColour = {0, 11, 12, 13, 14};
// Were kParts raised without a new colour, the missing last element would be 0 and this would stop
// the build. Element 0 is a filler, as parts count from 1.
static_assert(kPartColour.back() != 0, "each part's rows have a colour of their own");

void DrawCountyPage(System& s, int top) {
  Console& console = s.console;
  console.ClearWindow();
  for (int r = 1; r <= kListRows; ++r) {
    const CountyEntry& county = s.counties.entries[static_cast<size_t>(top + r)];
    // The skip takes the line end with it, so the next county moves up and no empty row is left.
    if (county.letter.empty()) continue;
    console.TextColor(11);
    console.Write(" " + county.letter.str());
    console.TextColor(1);
    console.Write(" " + county.name.str());
    console.TextColor(15);
    console.Write(" " + county.abbreviation.str());
    // No line end after the last row: it would scroll the popup.
    if (r < kListRows) console.WriteLine();
  }
}

}  // namespace

void ShowMultiplierChecklist(System& s) {
  constexpr screen_map::Rect kList = screen_map::kMultiplierList;
  static_assert(kParts * kBands <= kList.bottom - kList.top + 1, "the list has a row for each part and band");
  Console& console = s.console;
  for (int p = 1; p <= kParts; ++p) {
    console.TextColor(kPartColour[static_cast<size_t>(p)]);
    for (int b = 1; b <= kBands; ++b) {
      // The bands of one part stand together: with two bands, part 3 band 1 goes to row 2 * 2 + 1
      // = 5.
      console.GoTo(2, kBands * (p - 1) + b);
      std::string row =
          "(" + std::to_string(p) + ") " + std::string(BandName(static_cast<uint8_t>(b))) + "    ";
      const uint8_t count = s.score.worked_count[p][b];
      for (int j = 1; j <= count; ++j)
        row += s.score.worked_counties[p][b][static_cast<size_t>(j)].str() + " ";
      row += "<" + std::to_string(count) + ">";
      console.Write(row);  // a long row wraps to the next
    }
  }
}

void ShowCountyList(System& s) {
  const screen_map::Rect& r = screen_map::kCountyListPopup;
  s.popups.OpenPopup(r.left, r.top, r.right, r.bottom, " RUDURUDADOV ", 0x0B, 0x0C);
  s.popups.HideCursor();
  s.console.ClearWindow();
  int top = 0;
  for (;;) {
    DrawCountyPage(s, top);
    const KeyCode key = s.popups.GetKey();
    if (key == kEsc) return;
    if (key == Extended(scan::kUp) || key == Extended(scan::kPgUp)) {
      if (top > 0) --top;
    } else if (key == Extended(scan::kDown) || key == Extended(scan::kPgDn)) {
      // With 47 counties top stops at 26, where the page shows entries 27 to 47.
      if (top + kListRows < s.counties.count) ++top;
    }
  }
}

}  // namespace varno
