// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console layer under all screen, key, speaker and file work: a text
// window on the 80x25 screen with a cursor and one current attribute,
// writing that wraps and scrolls, line and key input, the speaker, the
// window primitives the popups are built from, the command line, and the
// files of the current folder. File errors end the run through Halt,
// except where a caller asks for the error back (the Try writes).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace varno {

// Run-time error numbers, as DOS programs report them.
namespace runtime_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kSharingViolation = 32;  // the log is kept by another run
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kInvalidNumericFormat = 106;
inline constexpr int kRangeCheckError = 201;
inline constexpr int kHeapOverflow = 203;
}  // namespace runtime_error

// The end of the run, thrown from deep inside the flow and caught at the
// top (RunProgram). Code is the exit code; a non-empty report is printed
// on standard error once the terminal is back. where is what a run-time
// error names: the operation, the file and the reason.
struct ProgramHalt {
  int code;
  std::string report;
  std::string where;
};

// Ends the run with an exit code and no report.
[[noreturn]] void Halt(int code);
// Ends the run with "Runtime error <code> at <where>" and exit code code.
[[noreturn]] void RunError(int code, std::string_view where);
// The run-time error number of an errno value met while reading or
// writing a file.
int RuntimeCodeOf(int err, bool writing);

struct WindowRect {
  int left = 1, top = 1, right = 80, bottom = 25;  // absolute, 1-based
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  bool operator==(const WindowRect&) const = default;
};

// What a popup saves and puts back: window, cursor and attribute.
struct WindowState {
  WindowRect window;
  int column = 1, row = 1;  // window-relative
  uint8_t attribute = 0x07;
  bool operator==(const WindowState&) const = default;
};

class Console {
 public:
  // args: the command-line words after the program name.
  Console(Pc& pc, std::vector<std::string> args);

  Pc& pc() { return pc_; }

  // --- Window and cursor. Positions are (column, row) from 1, relative to
  // the window.
  void SetWindow(int left, int top, int right, int bottom);  // impossible: ignored
  const WindowRect& Window() const { return window_; }
  void GoTo(int column, int row);  // outside the window: ignored
  int WhereX() const;
  int WhereY() const;
  void ClearWindow();
  void ClearToEndOfLine();

  // --- Attribute.
  void TextColor(int colour);       // 0-15; 16 and more add blink
  void TextBackground(int colour);  // 0-7
  void NormalAttribute();           // the start-up attribute
  uint8_t Attribute() const { return attribute_; }
  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }

  // --- Writing at the cursor in the current attribute: wraps at the
  // window's right edge and scrolls it at the bottom. CR, LF, BS and BEL
  // act as on the PC; every other byte is a glyph.
  void Write(std::string_view text);
  void WriteChar(uint8_t ch);
  void WriteLine(std::string_view text = {});  // text, then CR LF
  // GoTo(column, row), then Write(text): the cursor ends behind the text.
  void WriteFrom(int column, int row, std::string_view text);
  // A number right-aligned in width (wider when it needs it).
  void WriteNumber(int64_t value, int width = 0);
  // A number with decimals, right-aligned in width.
  void WriteFixed(double value, int width, int decimals);
  static std::string NumberText(int64_t value, int width = 0);
  static std::string FixedText(double value, int width, int decimals);

  // --- Input.
  // A line with echo: Backspace deletes, Escape clears, Enter ends (and
  // moves to the next line). The result is cut to max_length.
  std::string ReadLine(size_t max_length = 255);
  // A line holding a number; nullopt when it is malformed (input error).
  std::optional<int64_t> ReadNumber();
  // 0 then the scan code for an extended key.
  uint8_t ReadKey();
  bool KeyPressed();
  void Delay(uint32_t ms);

  // --- Speaker.
  void ToneOn(uint32_t hz);
  void ToneOff();

  // --- Window primitives.
  WindowState SaveWindow() const;
  void RestoreWindow(const WindowState& state);
  // Frames the window on its outer cells: the eight characters top-left,
  // top, top-right, left, right, bottom-left, bottom, bottom-right in
  // frame_attr, the title (cut to 63 and to the width less 2) centred on
  // the top line in title_attr. The window then shrinks by one cell on
  // each side.
  void FrameWindow(std::string_view title, uint8_t title_attr, uint8_t frame_attr,
                   const std::array<uint8_t, 8>& frame);
  void UnframeWindow();  // grows the window back by one cell on each side
  // Straight into screen memory at a window position, clipped to the
  // window; the cursor does not move.
  void WriteStringAt(int column, int row, std::string_view text, uint8_t attr);
  void WriteRunAt(int column, int row, uint8_t ch, int count, uint8_t attr);
  size_t WindowSizeBytes() const;
  std::vector<uint8_t> CopyWindowOut() const;
  void CopyWindowIn(const std::vector<uint8_t>& cells);

  // --- Command line.
  int ParamCount() const { return static_cast<int>(args_.size()); }
  std::string ParamStr(int n) const;  // 1-based; empty beyond the last

  // --- Files of the current folder. DOS ignores case: an existing file is
  // found whatever the case of its name; a new one is made as named.
  std::string ResolveFileName(const std::string& name);
  bool FileExists(const std::string& name);
  // The whole file; a missing file or a read error ends the run.
  std::string ReadFile(const std::string& name);
  // The lines of a text file, without their line ends.
  std::vector<std::string> ReadTextLines(const std::string& name);
  // Replaces the file whole, durably (temporary file and rename).
  void WriteFile(const std::string& name, std::string_view data);
  // Writes the bytes at offset (creating the file), durably.
  void WriteFileAt(const std::string& name, uint64_t offset, std::string_view data);
  // As the two above, but a failure comes back as an errno value (0 when
  // written) and the run goes on: for the log, which must outlive a bad
  // disk.
  int TryWriteFile(const std::string& name, std::string_view data);
  int TryWriteFileAt(const std::string& name, uint64_t offset, std::string_view data);

  // --- Keeping a log. Each ends the run with a run-time error naming
  // file_name when it cannot be done.
  // The folder of file_name must take new files.
  void CheckFolderWritable(const std::string& file_name);
  // file_name must be a regular file (through links) or not there yet: a
  // named pipe, a device or a folder would hang the run or be replaced by
  // it, so the run ends naming what it is.
  void CheckRegularOrAbsent(const std::string& file_name);
  // Claims the files of the log named log_name for this run, whatever the
  // case the name is typed in and whatever links lead to the log file; a
  // second run on them is refused. Held until ReleaseLog or the end of the
  // process.
  void ClaimLog(const std::string& log_name, const std::string& file_name);
  void ReleaseLog();
  // Removes what a run cut short left of a whole-file write of the file
  // name; only with the log claimed.
  void RemoveLeftovers(const std::string& name);
  // The lock file of a log: its name in capitals, hidden.
  static std::string LockFileName(const std::string& log_name);

 private:
  void AdvanceLine();
  void ScrollUp();
  [[noreturn]] void FileError(int err, const char* operation, const std::string& name);
  int Resolve(const std::string& name, std::string& resolved);

  Pc& pc_;
  std::vector<std::string> args_;
  WindowRect window_;
  uint8_t attribute_ = 0x07;
  uint8_t normal_attribute_ = 0x07;
  uint8_t pending_scan_ = 0;  // second half of an extended key
};

}  // namespace varno
