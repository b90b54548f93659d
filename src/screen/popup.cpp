// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/popup.h"

#include <algorithm>

namespace varno {

// Keeps nested popups on a stack and offers the drawing, key reading, input field and menu that
// dialogs use. Opening saves the console state and the cells underneath before it draws; closing
// undoes this in reverse, so popups must be closed newest first. Keys pass through GetKey or
// straight from the console, where a 0 announces an extended key whose scan code is the next read.
void Popups::OpenPopup(int left, int top, int right, int bottom, std::string_view title, uint8_t title_attr,
                       uint8_t frame_attr) {
  title = title.substr(0, std::min<size_t>(title.size(), 63));
  // Taken before the covered popup is reframed, since that moves the console window; ClosePopup
  // returns to this state.
  const WindowState saved = console_.SaveWindow();
  if (!stack_.empty()) {
    // The covered popup keeps its place but drops to a single frame, its
    // title in the frame colour.
    const PopupWindow& covered = stack_.back();
    console_.SetWindow(covered.outer.left, covered.outer.top, covered.outer.right, covered.outer.bottom);
    console_.FrameWindow(covered.title, covered.frame_attr, covered.frame_attr, kSingleFrame);
  }
  PopupWindow popup;
  popup.saved = saved;
  console_.SetAttribute(saved.attribute);
  popup.title = std::string(title);
  popup.title_attr = title_attr;
  popup.frame_attr = frame_attr;
  console_.SetWindow(left, top, right, bottom);
  // Read back from the console instead of taken from the arguments, so that closing and reframing
  // use the window the console really set.
  popup.outer = console_.Window();
  // The copy must come before the new frame is drawn, or closing would put that frame back on the
  // screen.
  popup.cells = console_.CopyWindowOut();
  console_.FrameWindow(popup.title, title_attr, frame_attr, kDoubleFrame);
  // The cursor waits on the frame's top-left corner.
  console_.pc().SetCursorPosition(left - 1, top - 1);
  stack_.push_back(std::move(popup));
}

void Popups::ClosePopup() {
  if (stack_.empty()) return;
  PopupWindow popup = std::move(stack_.back());
  stack_.pop_back();
  // The cells go back into the outer rectangle they were copied from, so the window is set to it
  // first; the saved window follows only afterwards.
  console_.SetWindow(popup.outer.left, popup.outer.top, popup.outer.right, popup.outer.bottom);
  console_.CopyWindowIn(popup.cells);
  console_.RestoreWindow(popup.saved);
  if (!stack_.empty()) {
    const PopupWindow& top = stack_.back();
    // OpenPopup drew the single frame before it copied the cells, so the uncovered popup needs its
    // double frame again. The scope keeps the window just restored from being lost to that
    // drawing.
    const ScopedWindow kept(console_);
    console_.SetWindow(top.outer.left, top.outer.top, top.outer.right, top.outer.bottom);
    console_.FrameWindow(top.title, top.title_attr, top.frame_attr, kDoubleFrame);
  }
}

void Popups::DrawDoubleBox(int left, int top, int right, int bottom, int colour) {
  console_.TextColor(colour);
  console_.GoTo(left, top);
  console_.WriteChar(0xC9);
  for (int c = left + 1; c <= right - 1; ++c) console_.WriteChar(0xCD);
  console_.WriteChar(0xBB);
  for (int r = top + 1; r <= bottom - 1; ++r) {
    console_.GoTo(right, r);
    console_.WriteChar(0xBA);
  }
  console_.GoTo(right, bottom);
  console_.WriteChar(0xBC);
  console_.GoTo(left, bottom);
  console_.WriteChar(0xC8);
  for (int c = left + 1; c <= right - 1; ++c) console_.WriteChar(0xCD);
  for (int r = top + 1; r <= bottom - 1; ++r) {
    console_.GoTo(left, r);
    console_.WriteChar(0xBA);
  }
}

// Bit 5 of the start line switches the text cursor off.
void Popups::HideCursor() { console_.pc().SetCursorShape(0x20, 0x20); }
void Popups::ShowCursor() { console_.pc().SetCursorShape(6, 7); }

void Popups::FlushKeys() {
  while (console_.KeyPressed()) console_.ReadKey();
}

void Popups::WriteAt(int column, int row, std::string_view text) {
  console_.WriteStringAt(column, row, text, console_.Attribute());
}

void Popups::BlankField(int column, int row, int width) {
  // A full block shows only its foreground, so the background half of the attribute becomes the
  // colour: 0x4F gives 4.
  console_.WriteRunAt(column, row, 0xDB, width, static_cast<uint8_t>(console_.Attribute() >> 4));
}

std::string Popups::ReadField(int column, int row, int max_length, std::string_view initial) {
  std::string text(initial);
  auto show = [&](bool with_cursor) {
    // One column more than max_length leaves room for the "_" behind a full text.
    BlankField(column, row, max_length + 1);
    WriteAt(column, row, with_cursor ? text + "_" : text);
  };
  show(true);
  uint8_t key = console_.ReadKey();
  // The first key is handled apart from the rest: Enter accepts the initial text, and an extended
  // key or Backspace leaves it whole for further editing. Flushing also discards the scan code
  // that follows the 0.
  if (key == 0) {
    FlushKeys();
  } else if (key >= 32) {
    // A control key is no character, first or later: a Ctrl-J or Ctrl-Z
    // in a message or an address would break the parameter file's lines.
    text.assign(1, static_cast<char>(key));
  }
  for (;;) {
    if (key == 13) break;
    if (key == 27) {
      // A caller cannot tell Escape from Enter on an empty field.
      text.clear();
      break;
    }
    show(true);
    key = console_.ReadKey();
    if (key == 8) {
      if (!text.empty()) text.pop_back();
    } else if (key == 0) {
      FlushKeys();
    } else if (key >= 32) {
      text.push_back(static_cast<char>(key));
    }
    // With max_length 3, "ABC" and then D becomes "BCD". The equality test relies on an initial
    // text no longer than max_length, which then grows by one character per key.
    if (static_cast<int>(text.size()) == max_length + 1) text.erase(0, 1);
  }
  show(false);
  return text;
}

KeyCode Popups::GetKey() {
  const uint8_t key = console_.ReadKey();
  if (key != 0) return key;
  // Up arrives as 0 and then 0x48, giving 0x4800, which cannot collide with an ordinary code.
  return static_cast<KeyCode>(console_.ReadKey() << 8);
}

int Popups::HotkeyIndex(std::string_view hot_keys, KeyCode key) {
  // Extended keys must go first, as the cast to char would keep just their low byte.
  if (key >= 256) return 0;
  char c = static_cast<char>(key);
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  const size_t at = hot_keys.find(c);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void Popups::ToggleBar(int column, int row, int width, uint8_t mask) {
  Pc& pc = console_.pc();
  for (int i = 0; i < width; ++i) {
    console_.GoTo(column + i, row);
    uint8_t ch = 0, attr = 0;
    pc.ReadCharAttr(ch, attr);
    pc.WriteCharAttr(ch, static_cast<uint8_t>(attr ^ mask), 1);
  }
}

int Popups::PickFromMenu(int left, int top, int right, int bottom, int default_row, uint8_t mask,
                         std::string_view hot_keys) {
  HideCursor();
  const int width = right - left;
  // The index of the last row, not the number of rows; the default row must not exceed it.
  const int last = bottom - top;
  int row = default_row < 0 ? 0 : default_row;
  // A menu without rows (a machine without ports) shows no bar.
  auto light = [&] {
    if (last >= 0) ToggleBar(left, top + row, width, mask);
  };
  light();
  int chosen = row;
  KeyCode key = 0;
  do {
    key = GetKey();
    if (key < 256) {
      const int i = HotkeyIndex(hot_keys, key);
      if (i > 0 && i - 1 <= last) {
        // The bar is an XOR, so each move has to unlight the old row before row changes and light
        // the new one after.
        light();
        row = i - 1;
        light();
      }
    } else {
      light();
      if (key == 0x4800 && row > 0) --row;
      if (key == 0x5000 && row < last) ++row;
      light();
    }
    chosen = row;
  } while (key != 27 && key != 13);
  // Unlight the row that is lit, then answer.
  row = chosen;
  light();
  ShowCursor();
  // Escape returns default_row unclamped, so a caller passing -1 can recognise a cancelled menu.
  return key == 27 ? default_row : chosen;
}

}  // namespace varno
