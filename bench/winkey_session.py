# SPDX-License-Identifier: GPL-3.0-or-later
"""The real varno keying the WinKeyer emulator (tests/support/winkey_emulator*,
its program varno_winkey_emulator) on a pseudo-terminal, with the bytes to
the host held back by a USB adapter's latency: from the key written to the
terminal's pty to the keyer's wire, and the CQ loop's pause from the
keyer's idle status.

- Esc: F6 is sent, and Esc written to the terminal's pty at a random moment
  in it; the time until the emulator read 0A. Esc alone waits out the key
  decoder's escape wait (a lone ESC byte could start an Alt key or a
  function key's sequence), so F8 cutting a CQ (F1's text is always a loop
  message, and a message key cuts it) is timed beside it: a key that is
  known at once, through the same stop.
- The CQ loop (CQCQ1, 18 user ticks): from each C0 the host's tty got to
  the next CQ's first text byte at the keyer and its first key-down,
  against the loop's interval of 18 user ticks (988.5 ms).

All times are CLOCK_MONOTONIC, the bench's and the emulator's log's.
"""

import os
import random
import subprocess
import tempfile
import time

import parameter_file
import report
import varno_session
from pty_harness import KEYS

USER_TICK_NS = 11 * 5957 * 1e9 / 1193182  # every eleventh IRQ0: 54.92 ms
LOOP_TICKS = 18  # CQCQ1
# F1 short so the loop turns often; F6 long enough to be cut anywhere.
MESSAGES = ["CQ TEST"] + parameter_file.MESSAGES[1:]
CUT_MESSAGE = "f6"


class Emulator:
    """varno_winkey_emulator on a pty linked at `link`, its log read as it grows."""

    def __init__(self, path, folder, latency_ms):
        self.link = os.path.join(folder, "wk")
        self.log = os.path.join(folder, "wk.log")
        self.process = subprocess.Popen(
            [path, "--link", self.link, "--log", self.log, "--latency", str(latency_ms)],
            stdin=subprocess.DEVNULL,
        )
        deadline = time.monotonic() + 5
        while not os.path.islink(self.link):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("the WinKeyer emulator made no pseudo-terminal")
            time.sleep(0.02)

    def events(self):
        """(ns, kind, value) of every timed line so far, in time order."""
        out = []
        try:
            with open(self.log) as f:
                for line in f:
                    fields = line.split()
                    if len(fields) >= 2 and fields[0] != "keyed":
                        out.append((int(fields[0]), fields[1], fields[2] if len(fields) > 2 else None))
        except FileNotFoundError:
            pass
        out.sort(key=lambda e: e[0])
        return out

    def downs(self):
        return sum(1 for _, kind, _ in self.events() if kind == "down")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def wait_keying(program, emulator, before, timeout=10.0):
    """Reads the program until the emulator has keyed a key-down beyond `before`."""
    deadline = time.monotonic() + timeout
    while emulator.downs() <= before:
        if time.monotonic() > deadline:
            raise TimeoutError("the WinKeyer keyed nothing; the screen:\n" + program.screen.text())
        program.pump(0.01)


def wait_quiet(program, emulator, seconds=0.6, timeout=30.0):
    """Until the emulator's log has not grown for `seconds`."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        program.pump(0.02)
        size = os.path.getsize(emulator.log) if os.path.exists(emulator.log) else 0
        if size != last:
            last, since = size, time.monotonic()
        elif time.monotonic() - since >= seconds:
            return
    raise TimeoutError("the WinKeyer never went quiet")


def cut_trials(program, emulator, key, cut_key, trials, rng):
    """Sends `key`, writes `cut_key` at a random moment in its keying; gives
    the write times."""
    times = []
    for _ in range(trials):
        before = emulator.downs()
        program.press(key)
        wait_keying(program, emulator, before)
        program.drain(rng.uniform(0.05, 0.6))
        times.append(program.type(KEYS[cut_key]))
        wait_quiet(program, emulator)
    return times


def to_clear(events, pressed):
    """ms from each press to the first 0A the keyer read after it."""
    clears = [ns for ns, kind, v in events if kind == "rx" and v == "0A"]
    out = []
    for t in pressed:
        after = next((c for c in clears if c >= t), None)
        if after is None:
            raise RuntimeError("a stop reached the keyer with no 0A")
        out.append(after - t)
    return out


def loop_pauses(events, start, end):
    """From each C0 the host got in [start, end) to the next text byte at the
    keyer and the next key-down, in ns, for the pauses a CQ followed."""
    idles = [ns for ns, kind, v in events if kind == "tx" and v == "C0" and start <= ns < end]
    texts = [ns for ns, kind, v in events if kind == "rx" and int(v, 16) >= 0x20 and start <= ns < end]
    downs = [ns for ns, kind, _ in events if kind == "down" and start <= ns < end]
    pauses = []
    for idle in idles:
        text = next((t for t in texts if t > idle), None)
        down = next((d for d in downs if d > idle), None)
        # The C0 of a CQ's end, not one in the middle of a message.
        if text is None or down is None or text - idle < 0.5 * LOOP_TICKS * USER_TICK_NS:
            continue
        pauses.append((text - idle, down - idle))
    return pauses


def measure(binary, emulator_path, shim, latency_ms, trials, loops, seed=1):
    folder = tempfile.mkdtemp(prefix="varno-winkey-")
    emulator = Emulator(os.path.abspath(emulator_path), folder, latency_ms)
    # The shim gives the pty the modem lines a serial port has.
    lines = os.path.join(folder, "lines.log")
    env = {"LD_PRELOAD": os.path.abspath(shim), "TIOCM_SHIM_LOG": lines}
    session = varno_session.Session(binary, com1="winkey:" + emulator.link, env=env, messages=MESSAGES)
    rng = random.Random(seed)
    try:
        session.to_main_screen()
        program = session.program
        program.quiet(0.3)
        if "CW keying off" in program.screen.text():
            raise RuntimeError("varno did not take the WinKeyer:\n" + program.screen.text())
        esc = cut_trials(program, emulator, CUT_MESSAGE, "esc", trials, rng)
        f8 = cut_trials(program, emulator, "f1", "f8", trials, rng)
        wait_quiet(program, emulator, 1.0)
        loop_start = time.monotonic_ns()
        program.type("CQCQ1\r")
        # Each CQ with its pause: some 3.5 s and 1 s.
        for _ in range(loops + 1):
            before = emulator.downs()
            wait_keying(program, emulator, before, timeout=15.0)
            wait_quiet(program, emulator, 0.6)
        loop_end = time.monotonic_ns()
        program.type("CQCQ\r")
        wait_quiet(program, emulator, 1.0)
        session.quit()
    finally:
        session.close()
        emulator.stop()
    events = emulator.events()
    figures = {
        "esc": to_clear(events, esc),
        "f8": to_clear(events, f8),
        "pauses": loop_pauses(events, loop_start, loop_end),
    }
    for name in ("wk", "wk.log", "lines.log"):
        try:
            os.unlink(os.path.join(folder, name))
        except FileNotFoundError:
            pass
    os.rmdir(folder)
    return figures


def rows(figures, latency_ms):
    name = "keying: the real varno and a WinKeyer (%d ms USB latency)" % latency_ms
    nominal = LOOP_TICKS * USER_TICK_NS
    text = [p[0] - nominal for p in figures["pauses"]]
    down = [p[1] - nominal for p in figures["pauses"]]

    def signed(values):
        return " / ".join("%+.1f" % (report.percentile(values, q) / 1e6) for q in (0.0, 0.5, 1.0)) + " ms"

    return [
        report.Row(
            name,
            "Esc written to the terminal's pty to 0A at the keyer, p50 / p99 / max (%d)" % len(figures["esc"]),
            varno=report.spread(figures["esc"]),
            target="≤ 5 ms",
        ),
        report.Row(
            name,
            "F8 cutting a CQ, written to the pty, to 0A at the keyer, p50 / p99 / max (%d)" % len(figures["f8"]),
            varno=report.spread(figures["f8"]),
            target="≤ 5 ms",
        ),
        report.Row(
            name,
            "CQ loop (CQCQ1): C0 at the host to the next CQ's first byte at the keyer, beyond 18 user ticks, min / p50 / max (%d)"
            % len(text),
            varno=signed(text) if text else "-",
            target="±20 ms",
        ),
        report.Row(
            name,
            "CQ loop: C0 at the host to the next CQ's first key-down, beyond 18 user ticks, min / p50 / max",
            varno=signed(down) if down else "-",
            target="±20 ms",
        ),
    ]
