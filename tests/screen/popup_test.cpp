// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/popup.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/harness.h"

namespace varno {
namespace {

using testing::Harness;

// Runs body on a console and popups of the scripted PC; the program then
// waits for one key so the test can look at the screen, and ends.
struct PopupRig {
  Harness harness;
  std::function<void(Console&, Popups&)> body;
  std::function<void(Console&, Popups&)> after;
  std::string result;

  void Run() {
    harness.Start([this](Pc& pc, const std::vector<std::string>& args, std::string&) {
      Console console(pc, args);
      Popups popups(console);
      body(console, popups);
      console.ReadKey();
      if (after) after(console, popups);
      console.ReadKey();
      return 0;
    });
  }
};

void FillScreen(Console& console) {
  console.SetWindow(1, 1, 80, 25);
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      console.WriteStringAt(column, row, std::string(1, static_cast<char>('A' + (row + column) % 26)),
                            static_cast<uint8_t>((row * 3 + column) & 0x7F));
}

TEST(Popups, ThreeNestedPopupsPutBackEveryCellWindowCursorAndAttribute) {
  PopupRig rig;
  std::vector<uint8_t> before_cells;
  WindowState before, after;
  std::vector<uint8_t> after_cells;
  rig.body = [&](Console& console, Popups& popups) {
    FillScreen(console);
    console.SetWindow(2, 10, 60, 16);
    console.GoTo(7, 3);
    console.TextColor(14);
    console.TextBackground(2);
    before = console.SaveWindow();
    console.SetWindow(1, 1, 80, 25);
    before_cells = console.CopyWindowOut();
    console.RestoreWindow(before);

    popups.OpenPopup(10, 5, 50, 15, " ONE ", 0x0A, 0x0B);
    console.ClearWindow();
    console.Write("first");
    popups.OpenPopup(20, 8, 60, 20, " TWO ", 0x0B, 0x0C);
    console.TextBackground(4);
    console.ClearWindow();
    popups.OpenPopup(1, 1, 80, 25, " THREE ", 0x0E, 0x0F);
    console.ClearWindow();
    popups.ClosePopup();
    popups.ClosePopup();
    popups.ClosePopup();
    popups.ClosePopup();  // one more than opened: nothing happens

    after = console.SaveWindow();
    console.SetWindow(1, 1, 80, 25);
    after_cells = console.CopyWindowOut();
    console.RestoreWindow(after);
  };
  rig.Run();
  EXPECT_EQ(after, before);
  EXPECT_TRUE(after_cells == before_cells);
  EXPECT_EQ(rig.harness.pc().CursorColumn(), 2 + 7 - 2);
  EXPECT_EQ(rig.harness.pc().CursorRow(), 10 + 3 - 2);
}

TEST(Popups, CoveredPopupShowsSingleFrameAndRegainsDoubleFrame) {
  PopupRig rig;
  rig.body = [](Console&, Popups& popups) {
    popups.OpenPopup(10, 5, 30, 10, " LOW ", 0x0A, 0x0C);
    popups.OpenPopup(40, 12, 60, 15, " HIGH ", 0x0E, 0x0F);
  };
  rig.after = [](Console&, Popups& popups) { popups.ClosePopup(); };
  rig.Run();
  Harness& h = rig.harness;
  // Covered: single frame, title in the frame attribute.
  EXPECT_EQ(h.CellAt(10, 5).ch, 0xDA);
  EXPECT_EQ(h.CellAt(30, 10).ch, 0xD9);
  EXPECT_EQ(h.CellAt(10, 7).ch, 0xB3);
  EXPECT_TRUE(h.TextIs(18, 5, " LOW "));  // (21 - 5) / 2 + 1 = column 9 of the popup
  EXPECT_EQ(h.CellAt(19, 5).attr, 0x0C);
  // Active: double frame, title in its own attribute.
  EXPECT_EQ(h.CellAt(40, 12).ch, 0xC9);
  EXPECT_EQ(h.CellAt(48, 12).attr, 0x0E);
  EXPECT_TRUE(h.TextIs(47, 12, " HIGH "));

  h.Press("x");
  EXPECT_EQ(h.CellAt(10, 5).ch, 0xC9);
  EXPECT_EQ(h.CellAt(30, 10).ch, 0xBC);
  EXPECT_EQ(h.CellAt(10, 7).ch, 0xBA);
  EXPECT_EQ(h.CellAt(19, 5).attr, 0x0A);
  EXPECT_EQ(h.CellAt(40, 12).ch, ' ');  // the upper popup is gone
}

TEST(Popups, TitleIsCutToTheFrame) {
  PopupRig rig;
  rig.body = [](Console&, Popups& popups) { popups.OpenPopup(1, 1, 8, 4, "ABCDEFGHIJ", 0x0A, 0x0B); };
  rig.Run();
  EXPECT_TRUE(rig.harness.TextIs(1, 1,
                                 "\xC9"
                                 "ABCDEF"
                                 "\xBB"));
}

TEST(Popups, ReadFieldCases) {
  struct Case {
    const char* keys;
    const char* initial;
    int max_length;
    const char* result;
  } cases[] = {
      {"<enter>", "1430", 5, "1430"},  // Enter first: initial text unchanged
      {"<esc>", "1430", 5, ""},        // Escape: empty
      {"12<esc>", "1430", 5, ""},
      {"9<enter>", "1430", 5, "9"},                 // the first printable key replaces the text
      {"<bs><enter>", "1430", 5, "1430"},           // Backspace first leaves the initial text
      {"<bs>X<enter>", "1430", 5, "1430X"},         // only the very first key replaces
      {"ABC<bs><bs><bs><bs>Z<enter>", "", 5, "Z"},  // Backspace on an empty text does nothing
      {"123456<enter>", "", 5, "23456"},            // n + 1 typed keeps the last n
      // A control key is no character, first or later, and leaves the
      // initial text as Backspace does.
      {"<0x0a>X<enter>", "1430", 5, "1430X"},
      {"<0x1a><tab><enter>", "", 5, ""},
      {"A<0x0a><enter>", "", 5, "A"},
  };
  for (const Case& c : cases) {
    PopupRig rig;
    rig.body = [&](Console& console, Popups& popups) {
      console.SetWindow(1, 1, 80, 25);
      console.TextBackground(1);
      rig.result = popups.ReadField(5, 3, c.max_length, c.initial);
    };
    rig.harness.Queue(c.keys);
    rig.Run();
    EXPECT_EQ(rig.result, c.result) << "keys " << c.keys;
    // The final text without "_", the rest of the field solid blue bars.
    EXPECT_TRUE(
        rig.harness.TextIs(5, 3,
                           std::string(c.result) +
                               std::string(static_cast<size_t>(c.max_length + 1) - strlen(c.result), '\xDB')))
        << "keys " << c.keys;
    EXPECT_EQ(rig.harness.CellAt(5 + c.max_length, 3).attr, 0x01);
  }
}

TEST(Popups, ReadFieldThrowsExtendedKeysAwayWithEverythingTypedAhead) {
  PopupRig rig;
  rig.body = [&](Console& console, Popups& popups) {
    console.SetWindow(1, 1, 80, 25);
    rig.result = popups.ReadField(5, 3, 5, "Q");
  };
  rig.Run();
  rig.harness.Press("<f1>AB");  // the keys behind F1 go with it
  rig.harness.Press("C");
  rig.harness.Press("<up>D");
  rig.harness.Press("E<enter>");
  EXPECT_EQ(rig.result, "QCE");
}

TEST(Popups, PickFromMenuCases) {
  struct Case {
    const char* keys;
    int default_row;
    const char* hot_keys;
    int result;
  } cases[] = {
      {"<enter>", 1, "", 1},
      {"<up><up><enter>", 0, "", 0},                  // up on row 0 stays
      {"<down><down><down><down><enter>", 0, "", 2},  // down on the last row stays
      {"b<enter>", 0, "ABC", 1},                      // hot key in either case moves the bar
      {"C<enter>", 0, "ABC", 2},
      {"c<down><esc>", 1, "ABC", 1},  // Escape gives the default row
      {"<esc>", -1, "", -1},
      {"<f5><left><enter>", 2, "", 2},  // other extended keys change nothing
  };
  for (const Case& c : cases) {
    PopupRig rig;
    rig.body = [&](Console& console, Popups& popups) {
      console.SetWindow(1, 1, 80, 25);
      rig.result = std::to_string(popups.PickFromMenu(3, 2, 13, 4, c.default_row, 0x40, c.hot_keys));
    };
    rig.harness.Queue(c.keys);
    rig.Run();
    EXPECT_EQ(rig.result, std::to_string(c.result)) << "keys " << c.keys;
    for (int row = 2; row <= 4; ++row)  // the bar is gone before the answer
      EXPECT_EQ(rig.harness.CellAt(5, row).attr, 0x07) << "keys " << c.keys << " row " << row;
    EXPECT_EQ(rig.harness.pc().CursorStart(), 6);
  }
}

TEST(Popups, PickFromMenuWithoutRowsWaitsForEnterAndLightsNothing) {
  PopupRig rig;
  rig.body = [&](Console& console, Popups& popups) {
    console.SetWindow(1, 1, 80, 25);
    rig.result = std::to_string(popups.PickFromMenu(2, 1, 21, 0, 1, 0x20, "1"));
  };
  rig.harness.Queue("1<down><enter>");
  rig.Run();
  EXPECT_EQ(rig.result, "1");
  for (int column = 1; column <= 22; ++column) EXPECT_EQ(rig.harness.CellAt(column, 1).attr, 0x07);
}

TEST(Popups, MenuBarLightsTheChosenRowWhileOpen) {
  PopupRig rig;
  rig.body = [&](Console& console, Popups& popups) {
    console.SetWindow(1, 1, 80, 25);
    popups.ToggleBar(3, 2, 4, 0x40);
  };
  rig.Run();
  EXPECT_EQ(rig.harness.CellAt(3, 2).attr, 0x47);
  EXPECT_EQ(rig.harness.CellAt(6, 2).attr, 0x47);
  EXPECT_EQ(rig.harness.CellAt(7, 2).attr, 0x07);
}

TEST(Popups, GetKeyAndHotkeyIndex) {
  PopupRig rig;
  std::vector<KeyCode> keys;
  rig.body = [&](Console&, Popups& popups) {
    for (int i = 0; i < 3; ++i) keys.push_back(popups.GetKey());
  };
  rig.harness.Queue("<up>a<a-x>");
  rig.Run();
  EXPECT_EQ(keys, (std::vector<KeyCode>{0x4800, 'a', 0x2D00}));
  EXPECT_EQ(Popups::HotkeyIndex("ABCD", 'c'), 3);
  EXPECT_EQ(Popups::HotkeyIndex("ABCD", 'E'), 0);
  EXPECT_EQ(Popups::HotkeyIndex("ABCD", 0x4800), 0);
}

TEST(Harness, ScreenComparisonCanFail) {
  PopupRig rig;
  rig.body = [](Console& console, Popups&) { console.Write("CQ TEST"); };
  rig.Run();
  EXPECT_TRUE(rig.harness.TextIs(1, 1, "CQ TEST"));
  EXPECT_FALSE(rig.harness.TextIs(1, 1, "CQ TEXT"));
  EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(rig.harness.TextIs(1, 1, "QRZ")), "first difference at column 1");
}

}  // namespace
}  // namespace varno
