#include "logbook/radio_band.h"

#include <string>

#include "logbook/editors.h"
#include "screen/screen_map.h"
#include "system.h"

namespace varno {

namespace {

// The row above the keying fault's, so that both can be read at once.
constexpr int kRadioFaultRow = screen_map::kCheckArea.bottom - screen_map::kCheckArea.top;

void ShowRadioFault(System& s) {
  const std::string fault = s.pc.TakeRadioFault();
  if (fault.empty()) return;
  Console& console = s.console;
  const WindowState before = console.SaveWindow();
  screen_map::UseRect(console, screen_map::kCheckArea);
  console.TextBackground(4);
  console.TextColor(15);
  const screen_map::Rect& area = screen_map::kCheckArea;
  std::string line = " " + fault + " ";
  line.resize(static_cast<size_t>(area.right - area.left + 1), ' ');
  console.WriteStringAt(1, kRadioFaultRow, line, console.Attribute());
  console.RestoreWindow(before);
}

}  // namespace

uint8_t BandForFrequency(uint64_t hz, uint8_t band) {
  if (hz >= 3'500'000 && hz < 4'000'000) return 1;
  if (hz >= 7'000'000 && hz < 7'300'000) return 2;
  return band;
}

bool AwaitCallFieldKey(System& s) {
  for (;;) {
    ShowRadioFault(s);
    // Keys typed ahead were typed on the band shown: they go first.
    if (s.log.current_qso == s.log.next_qso && !s.console.KeyPressed()) {
      const uint8_t radio = s.pc.RadioBand();
      if (radio != 0 && radio != s.log.new_band) {
        SetBand(s, radio);
        return false;
      }
    }
    if (s.pc.WaitKeyOrRadio()) return true;
  }
}

}  // namespace varno
