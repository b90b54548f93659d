"""A program on a pseudo-terminal of 80x25, driven by a script.

The benchmarks start the real binary (or a floor such as `cat`) on a pty of
their own, as its controlling terminal, type keys into it and read what it
draws through a small VT parser: just the sequences the renderer and the
usual floors write (cursor moves, SGR, erase, modes), enough to find a text
on the screen.
"""

import fcntl
import os
import re
import select
import signal
import struct
import termios
import time

COLUMNS = 80
ROWS = 25

# Keys as an xterm sends them.
KEYS = {
    "enter": b"\r",
    "esc": b"\x1b",
    "tab": b"\t",
    "space": b" ",
    "f1": b"\x1bOP",
    "f2": b"\x1bOQ",
    "f3": b"\x1bOR",
    "f4": b"\x1bOS",
    "f5": b"\x1b[15~",
    "f6": b"\x1b[17~",
    "f7": b"\x1b[18~",
    "f8": b"\x1b[19~",
    "f9": b"\x1b[20~",
    "f10": b"\x1b[21~",
    "ins": b"\x1b[2~",
    "a-x": b"\x1bx",
}


class Screen:
    """The text of an 80x25 terminal as the bytes written to it make it."""

    _csi = re.compile(rb"\x1b\[([?>]?)([0-9;]*)([ ]?)([@-~])")
    _csi_start = re.compile(rb"\x1b\[[?>]?[0-9;]*[ ]?")

    def __init__(self, columns=COLUMNS, rows=ROWS):
        self.columns = columns
        self.rows = rows
        self.clear()
        self._pending = b""

    def clear(self):
        self.cells = [[" "] * self.columns for _ in range(self.rows)]
        self.row = 0
        self.column = 0

    def _put(self, ch):
        if self.column >= self.columns:  # the wrap waits for the next character
            self.column = 0
            self.row = min(self.row + 1, self.rows - 1)
        self.cells[self.row][self.column] = ch
        self.column += 1

    def feed(self, data):
        data = self._pending + data
        self._pending = b""
        i = 0
        text = bytearray()

        def flush_text():
            for ch in text.decode("utf-8", "replace"):
                self._put(ch)
            text.clear()

        while i < len(data):
            b = data[i]
            if b == 0x1B:
                flush_text()
                m = self._csi.match(data, i)
                if m:
                    self._control(m.group(1), m.group(2).decode(), m.group(3), m.group(4).decode())
                    i = m.end()
                    continue
                rest = data[i:]
                if rest == b"\x1b" or self._csi_start.fullmatch(rest):
                    self._pending = rest  # a sequence cut between two reads
                    return
                i += 2  # ESC and one byte: nothing the parser needs
                continue
            if b == 0x0D:
                flush_text()
                self.column = 0
            elif b == 0x0A:
                flush_text()
                self.row = min(self.row + 1, self.rows - 1)
            elif b == 0x08:
                flush_text()
                self.column = max(self.column - 1, 0)
            elif b >= 0x20:
                text.append(b)
            i += 1
        # A UTF-8 character cut between two reads waits for its other bytes.
        cut = 0
        while cut < min(3, len(text)) and (text[-1 - cut] & 0xC0) == 0x80:
            cut += 1
        if cut < len(text) and text[-1 - cut] >= 0xC0:
            need = 2 if text[-1 - cut] < 0xE0 else 3 if text[-1 - cut] < 0xF0 else 4
            if cut + 1 < need:
                self._pending = bytes(text[-1 - cut :])
                del text[-1 - cut :]
        flush_text()

    def _control(self, private, params, intermediate, final):
        if private or intermediate:
            return  # modes and cursor shapes
        numbers = [int(p) if p else 0 for p in params.split(";")] if params else []
        first = numbers[0] if numbers else 0
        if final in "Hf":
            row = numbers[0] if len(numbers) > 0 and numbers[0] else 1
            column = numbers[1] if len(numbers) > 1 and numbers[1] else 1
            self.row = min(row, self.rows) - 1
            self.column = min(column, self.columns) - 1
        elif final == "J" and first == 2:
            row, column = self.row, self.column
            self.clear()
            self.row, self.column = row, column
        elif final == "C":
            self.column = min(self.column + max(first, 1), self.columns - 1)
        elif final == "D":
            self.column = max(self.column - max(first, 1), 0)
        elif final == "A":
            self.row = max(self.row - max(first, 1), 0)
        elif final == "B":
            self.row = min(self.row + max(first, 1), self.rows - 1)
        elif final == "K":
            start = self.column if first == 0 else 0
            end = self.columns if first != 1 else self.column + 1
            for c in range(start, end):
                self.cells[self.row][c] = " "

    def text(self):
        return "\n".join("".join(row).rstrip() for row in self.cells)


class PtyProgram:
    """One program on a pty of its own; the pty is its controlling terminal."""

    def __init__(self, argv, cwd=None, env=None, columns=COLUMNS, rows=ROWS):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        pid = os.fork()
        if pid == 0:  # the child: a session of its own on the pty
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                if slave > 2:
                    os.close(slave)
                if cwd:
                    os.chdir(cwd)
                os.execvpe(argv[0], argv, env if env is not None else os.environ)
            finally:
                os._exit(127)
        os.close(slave)
        self.pid = pid
        self.master = master
        self.screen = Screen(columns, rows)
        self.output = 0  # bytes read from the program
        self.status = None

    def type(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8")
        os.write(self.master, data)

    def press(self, *names):
        for name in names:
            self.type(KEYS[name])

    def pump(self, timeout):
        """Reads what the program wrote within `timeout` seconds."""
        ready, _, _ = select.select([self.master], [], [], max(timeout, 0))
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:  # the program has gone
            data = b""
        if not data:
            return False
        self.output += len(data)
        self.screen.feed(data)
        return True

    def wait_for(self, text, timeout=10.0):
        """Reads until `text` stands on the screen; raises on a time-out."""
        deadline = time.monotonic() + timeout
        while text not in self.screen.text():
            left = deadline - time.monotonic()
            if left <= 0 or not self.alive():
                raise TimeoutError(
                    "%r did not appear; the screen:\n%s" % (text, self.screen.text())
                )
            self.pump(min(left, 0.2))

    def drain(self, seconds):
        """Keeps reading for `seconds` (the program's output must not back up)."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            self.pump(left)

    def alive(self):
        if self.status is not None:
            return False
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        if pid == 0:
            return True
        self.status = status
        return False

    def stop(self, sig=signal.SIGTERM, timeout=5.0):
        """Ends the program (a hang-up or termination ends varno in order)."""
        deadline = time.monotonic() + timeout
        if self.alive():
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                pass
        while self.alive() and time.monotonic() < deadline:
            self.pump(0.05)
        if self.alive():
            os.kill(self.pid, signal.SIGKILL)
            _, self.status = os.waitpid(self.pid, 0)
        os.close(self.master)
        return self.status
