// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/console.h"

#include <gtest/gtest.h>

#include "platform/dos_files.h"
#include "screen/popup.h"
#include "support/harness.h"

namespace varno {
namespace {

using testing::Harness;

// Runs body on a console of the scripted PC, then waits for a key so the
// test can look at the screen.
template <typename Body>
void RunOnConsole(Harness& harness, Body body, std::vector<std::string> args = {}) {
  harness.Start(
      [body](Pc& pc, const std::vector<std::string>& a, std::string&) {
        Console console(pc, a);
        body(console);
        console.ReadKey();
        return 0;
      },
      std::move(args));
}

TEST(Console, WritingWrapsAtTheWindowEdgeAndScrollsAtTheBottom) {
  Harness h;
  RunOnConsole(h, [](Console& c) {
    c.SetWindow(11, 5, 15, 7);  // 5 columns, 3 rows
    c.TextBackground(1);
    c.ClearWindow();
    c.Write("ABCDEFGHIJKLM");  // fills rows 1-2, wraps into row 3
    c.WriteLine();             // the line end on the bottom row scrolls
    c.Write("NOPQR");          // and so does filling the bottom-right cell
  });
  EXPECT_TRUE(h.TextIs(10, 5, " KLM   "));
  EXPECT_TRUE(h.TextIs(10, 6, " NOPQR "));
  EXPECT_TRUE(h.TextIs(10, 7, "       "));
  EXPECT_EQ(h.CellAt(11, 5).attr, 0x17);
  EXPECT_EQ(h.CellAt(16, 7).attr, 0x07);  // outside: untouched
  // The cursor wrapped onto a fresh blank bottom row after the scroll.
  EXPECT_EQ(h.pc().CursorRow(), 6);
  EXPECT_EQ(h.pc().CursorColumn(), 10);
}

TEST(Console, WindowGotoAndColours) {
  Harness h;
  WindowRect window;
  int x = 0, y = 0;
  uint8_t attr = 0;
  RunOnConsole(h, [&](Console& c) {
    c.SetWindow(2, 10, 60, 16);
    c.SetWindow(0, 1, 90, 25);  // impossible: ignored
    c.SetWindow(30, 5, 20, 6);  // impossible: ignored
    c.GoTo(5, 3);
    c.GoTo(60, 3);  // outside: ignored
    window = c.Window();
    x = c.WhereX();
    y = c.WhereY();
    c.TextColor(14);
    c.TextBackground(2);
    c.TextColor(12 + 16);  // blink
    attr = c.Attribute();
    c.Write("X");
  });
  EXPECT_EQ(window, (WindowRect{2, 10, 60, 16}));
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(attr, 0xAC);
  EXPECT_EQ(h.CellAt(6, 12).ch, 'X');
}

TEST(Console, NumbersInFieldWidths) {
  EXPECT_EQ(Console::NumberText(7, 3), "  7");
  EXPECT_EQ(Console::NumberText(80000, 3), "80000");
  EXPECT_EQ(Console::NumberText(0), "0");
  EXPECT_EQ(Console::FixedText(1.0, 3, 1), "1.0");
  EXPECT_EQ(Console::FixedText(3.25, 5, 2), " 3.25");
}

TEST(Console, ReadLineEchoesAndEditsAndReadNumberRefusesGarbage) {
  Harness h;
  std::string line;
  std::optional<int64_t> good, bad, empty;
  h.Queue("my<bs><bs>my log<enter>x<esc> 42 <enter>4x<enter><enter>");
  RunOnConsole(h, [&](Console& c) {
    line = c.ReadLine(5);
    good = c.ReadNumber();
    bad = c.ReadNumber();
    empty = c.ReadNumber();
  });
  EXPECT_EQ(line, "my lo");
  EXPECT_TRUE(h.TextIs(1, 1, "my log  "));
  EXPECT_EQ(good, 42);
  EXPECT_EQ(bad, std::nullopt);
  EXPECT_EQ(empty, std::nullopt);
}

TEST(Console, ReadKeyGivesZeroThenScanCode) {
  Harness h;
  std::vector<int> codes;
  h.Queue("a<f1><a-x>");
  RunOnConsole(h, [&](Console& c) {
    for (int i = 0; i < 5; ++i) codes.push_back(c.ReadKey());
  });
  EXPECT_EQ(codes, (std::vector<int>{'a', 0, 0x3B, 0, 0x2D}));
}

TEST(Console, FramePrimitivesClipAndCopy) {
  Harness h;
  size_t size = 0;
  RunOnConsole(h, [&](Console& c) {
    c.SetWindow(5, 5, 14, 8);
    size = c.WindowSizeBytes();
    c.WriteStringAt(8, 2, "ABCDEFG", 0x1E);  // clipped at the window's edge
    c.WriteRunAt(-1, 3, '*', 4, 0x0F);
    const auto cells = c.CopyWindowOut();
    c.ClearWindow();
    c.CopyWindowIn(cells);
  });
  EXPECT_EQ(size, 2u * 10 * 4);
  EXPECT_TRUE(h.TextIs(11, 6, " ABC "));
  EXPECT_EQ(h.CellAt(14, 6).attr, 0x1E);
  EXPECT_TRUE(h.TextIs(4, 7, " ** "));
}

TEST(Console, DrawDoubleBoxLiesInsideTheWindow) {
  Harness h;
  RunOnConsole(h, [&](Console& c) {
    Popups popups(c);
    popups.DrawDoubleBox(1, 9, 61, 17, 7);
  });
  EXPECT_TRUE(h.TextIs(1, 9, "\xC9\xCD\xCD"));
  EXPECT_EQ(h.CellAt(61, 9).ch, 0xBB);
  EXPECT_EQ(h.CellAt(61, 17).ch, 0xBC);
  EXPECT_EQ(h.CellAt(1, 17).ch, 0xC8);
  EXPECT_EQ(h.CellAt(1, 12).ch, 0xBA);
  EXPECT_EQ(h.CellAt(61, 12).ch, 0xBA);
  EXPECT_EQ(h.CellAt(2, 12).ch, ' ');
}

// What draws elsewhere on the screen leaves window, cursor and colours as
// they were, however its scope is left: a run-time error met while the
// other window is in use included.
TEST(Console, ScopedWindowPutsTheWindowBackOnEveryWayOut) {
  Harness h;
  WindowState before, after_return, after_throw;
  RunOnConsole(h, [&](Console& c) {
    c.SetWindow(2, 10, 60, 16);
    c.TextBackground(2);
    c.GoTo(14, 3);
    before = c.SaveWindow();
    {
      const ScopedWindow kept(c);
      c.SetWindow(1, 18, 61, 25);
      c.TextColor(15);
      c.TextBackground(4);
      c.Write("elsewhere");
    }
    after_return = c.SaveWindow();
    try {
      const ScopedWindow kept(c);
      c.SetWindow(62, 2, 80, 22);
      c.GoTo(3, 3);
      throw ProgramHalt{101, "", ""};
    } catch (const ProgramHalt&) {
    }
    after_throw = c.SaveWindow();
  });
  EXPECT_EQ(after_return, before);
  EXPECT_EQ(after_throw, before);
  EXPECT_TRUE(h.TextIs(1, 18, "elsewhere"));
}

TEST(Console, CommandLineWords) {
  Harness h;
  int count = 0;
  std::string first, beyond;
  RunOnConsole(h,
               [&](Console& c) {
                 count = c.ParamCount();
                 first = c.ParamStr(1);
                 beyond = c.ParamStr(3);
               },
               {"test", "more"});
  EXPECT_EQ(count, 2);
  EXPECT_EQ(first, "test");
  EXPECT_EQ(beyond, "");
}

}  // namespace
}  // namespace varno
