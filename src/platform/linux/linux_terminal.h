// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The operator's terminal as the PC's screen and keyboard: the screen is
// drawn by an AnsiRenderer on the alternate screen, key presses are decoded
// by a KeyDecoder and queued in the Pc. The terminal is put back as it was
// on every way out, and EmergencyRestore does the same from a crash.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/backends.h"
#include "platform/linux/ansi_renderer.h"
#include "platform/linux/open_result.h"
#include "platform/pc.h"

struct termios;

namespace varno {

class LinuxTerminal final : public DisplayBackend {
 public:
  // The controlling terminal (/dev/tty) with TERM from the environment;
  // none and the reason when the process has none.
  static OpenResult<LinuxTerminal> OpenControllingTerminal();

  // A terminal on the given descriptors (one tty, or the same one twice).
  // They must stay open while this object lives; it does not close them.
  // term is the TERM value, for the key decoder.
  LinuxTerminal(int input_fd, int output_fd, std::string term);
  // Stop() and Close().
  ~LinuxTerminal() override;
  LinuxTerminal(const LinuxTerminal&) = delete;
  LinuxTerminal& operator=(const LinuxTerminal&) = delete;

  // Takes the terminal over: raw mode (the old settings are kept), the
  // alternate screen, Esc-prefixed Alt keys in xterm (ESC[?1036h). Empty,
  // or the reason when the input is not a terminal. At most one terminal
  // is open at a time, for EmergencyRestore.
  std::string Open();
  // The bytes each screen character is written as (AnsiRenderer::UseGlyphs).
  void UseGlyphs(const std::array<Utf8Glyph, 256>& glyphs);

  // Starts the input thread (keys to pc.PushKey; the terminal going away
  // is pc.RequestHangup) and the render thread, which sleeps until the Pc
  // tells of a change while the program rests (ScreenChanged, and
  // ScreenChangedByTick when the timer cannot draw it itself) or the
  // terminal is resized (SIGWINCH, handled while started), and then shows
  // pc.TakeScreenChanges(). After Open; the Pc must outlive Stop(). At most
  // one terminal is started at a time.
  void Start(Pc& pc);
  // Stops both threads and waits for them. Call before the Pc is destroyed.
  void Stop();
  // Tells both threads to end and returns at once; Stop() waits for them.
  void AskStop();
  // Stop(), then puts the terminal back: attributes, cursor shape and
  // visibility, the main screen, xterm's Alt setting, the termios settings.
  // Does nothing the second time.
  void Close();

  // Job control. Suspend gives the terminal back as Close does (raw mode,
  // alternate screen, cursor, xterm's Alt setting) and draws nothing until
  // Resume, which takes it again and redraws the whole screen, unless the
  // process is in the background then (a later Resume does it). The
  // threads run on. Both are for the one thread that handles signals.
  void Suspend();
  void Resume();

  // Shows the frame now, in one write. A terminal smaller than 80x25 shows
  // a notice instead until it is made big enough. Once started, the
  // picture is taken afresh under the lock of the render thread, so a
  // frame it showed is never followed by an older one.
  //
  // No write waits for the terminal (a stalled ssh session, a frozen
  // window): what it does not take at once waits in a queue of at most
  // kMaxQueued bytes, which the render thread hands on as the terminal
  // takes them. A queue that would grow beyond is dropped, and once the
  // terminal reads again the whole screen is drawn anew.
  void Flush(const ScreenFrame& frame) override;
  static constexpr size_t kMaxQueued = 64 * 1024;
  // How long Close and Suspend wait, at most, for the terminal to take the
  // bytes that put it back.
  static constexpr int kRestoreWaitMs = 300;
  // Wakes the render thread: one write to an eventfd, from any thread.
  void ScreenChanged() override;
  // The timer's thread after a tick that changed the screen at rest (the
  // clock): shows pc.TakeScreenChanges() from that thread, so a second at
  // rest costs one wake-up, not two. When the render thread or a Flush
  // holds the terminal, or before Start, it is woken as ScreenChanged does
  // instead: the timer never waits for the terminal's lock, and its writes,
  // like every other, never wait for the terminal.
  void ScreenChangedByTick() override;

  // For a crash signal handler: puts the terminal back from state kept
  // since Open, with async-signal-safe calls only (write, tcsetattr).
  static void EmergencyRestore();

 private:
  void InputLoop();
  void RenderLoop();
  // Renders the frame or the size notice; mutex_ held.
  void ShowLocked(const ScreenFrame& frame);
  // Queues bytes and writes what the terminal takes now; mutex_ held.
  void WriteLocked(std::string_view bytes);
  // Writes queued bytes until the terminal takes no more; mutex_ held.
  void DrainLocked();
  // The queue dropped, bytes written waiting at most kRestoreWaitMs for the
  // terminal: for the bytes that put it back. mutex_ held.
  void WriteRestoreLocked(std::string_view bytes);

  const int input_fd_;
  const int output_fd_;
  const std::string term_;
  int owned_fd_ = -1;                              // /dev/tty when we opened it
  std::unique_ptr<struct termios> saved_termios_;  // as Open found them
  std::unique_ptr<struct termios> raw_termios_;    // as Open set them
  bool open_ = false;                              // guarded by mutex_ after Start
  bool suspended_ = false;                         // guarded by mutex_

  std::mutex mutex_;
  AnsiRenderer renderer_;        // guarded by mutex_
  int shown_rows_ = 0;           // terminal size at the last show; guarded by mutex_
  int shown_columns_ = 0;        // guarded by mutex_
  bool notice_shown_ = false;    // guarded by mutex_
  std::string queued_;           // bytes the terminal has not taken yet; guarded by mutex_
  bool dropped_ = false;         // the queue overflowed: redraw once writable; guarded by mutex_
  bool gone_ = false;            // a write failed for good: the input side reports it; guarded by mutex_
  int saved_output_flags_ = -1;  // the output's file status flags before Open set O_NONBLOCK

  Pc* pc_ = nullptr;             // set by Start before the threads run, cleared by Stop after they end
  int wake_pipe_[2] = {-1, -1};  // wakes both threads to stop
  // Counts what the render thread has to show: changes and resizes. Open
  // for the object's whole life, so a late ScreenChanged or SIGWINCH never
  // writes to a closed descriptor.
  int show_fd_ = -1;
  bool resize_handler_ = false;  // SIGWINCH is ours between Start and Stop
  std::thread input_thread_;
  std::thread render_thread_;
};

}  // namespace varno
