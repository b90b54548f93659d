# SPDX-License-Identifier: GPL-3.0-or-later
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
    """The text of an 80x25 terminal as the bytes written to it make it.

    Enough of an xterm for varno's renderer, for `cat` and for a curses
    program such as TLF: cursor moves, erases, insert and delete, scroll
    regions, the line-drawing set; colours and modes are read and dropped.
    """

    _csi = re.compile(rb"\x1b\[([?>=!]?)([0-9;:]*)([ -/]?)([@-~])")
    _csi_start = re.compile(rb"\x1b\[[?>=!]?[0-9;:]*[ -/]?")
    # ESC, intermediates, a final byte: charsets (ESC ( 0), ESC 7, ESC M ...
    _escape = re.compile(rb"\x1b([ -/]*)([0-~])")
    # OSC and DCS strings run to BEL or ST.
    _string = re.compile(rb"\x1b[\]P_^].*?(\x07|\x1b\\)", re.S)
    # The DEC line-drawing characters as curses writes them with ESC ( 0.
    _line_drawing = dict(zip("jklmnqtuvwx`afg~", "┘┐┌└┼─├┤┴┬│◆▒°±·"))

    def __init__(self, columns=COLUMNS, rows=ROWS):
        self.columns = columns
        self.rows = rows
        self.clear()
        self._pending = b""
        self.top = 0  # the scroll region, rows counted from 0
        self.bottom = rows - 1
        self.saved = (0, 0)
        self.graphics = False  # G0 is the line-drawing set
        self.last = " "

    def clear(self):
        self.cells = [[" "] * self.columns for _ in range(self.rows)]
        self.row = 0
        self.column = 0

    def _blank_row(self):
        return [" "] * self.columns

    def _scroll_up(self, n=1, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            del self.cells[top]
            self.cells.insert(self.bottom, self._blank_row())

    def _scroll_down(self, n=1, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            del self.cells[self.bottom]
            self.cells.insert(top, self._blank_row())

    def _line_feed(self):
        if self.row == self.bottom:
            self._scroll_up()
        elif self.row < self.rows - 1:
            self.row += 1

    def _put(self, ch):
        if self.graphics:
            ch = self._line_drawing.get(ch, ch)
        if self.column >= self.columns:  # the wrap waits for the next character
            self.column = 0
            self._line_feed()
        self.cells[self.row][self.column] = ch
        self.column += 1
        self.last = ch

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
                if rest == b"\x1b" or self._csi_start.fullmatch(rest) or re.fullmatch(rb"\x1b[ -/]*", rest):
                    self._pending = rest  # a sequence cut between two reads
                    return
                if rest[1:2] in (b"]", b"P", b"_", b"^"):
                    m = self._string.match(data, i)
                    if not m:
                        self._pending = rest
                        return
                    i = m.end()
                    continue
                m = self._escape.match(data, i)
                if m:
                    self._escape_sequence(m.group(1), m.group(2))
                    i = m.end()
                else:
                    i += 2
                continue
            if b >= 0x20:
                text.append(b)
            else:
                flush_text()
                if b == 0x0D:
                    self.column = 0
                elif b in (0x0A, 0x0B, 0x0C):
                    self._line_feed()
                elif b == 0x08:
                    self.column = max(min(self.column, self.columns - 1) - 1, 0)
                elif b == 0x09:
                    self.column = min((self.column // 8 + 1) * 8, self.columns - 1)
                elif b == 0x0E or b == 0x0F:
                    pass  # G1 and G0 by shift: curses here uses ESC ( instead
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

    def _escape_sequence(self, intermediate, final):
        if intermediate == b"(":
            self.graphics = final == b"0"
        elif intermediate:
            return  # G1..G3 and the like
        elif final == b"7":
            self.saved = (self.row, self.column)
        elif final == b"8":
            self.row, self.column = self.saved
        elif final == b"M":  # reverse index
            if self.row == self.top:
                self._scroll_down()
            elif self.row > 0:
                self.row -= 1
        elif final == b"D":
            self._line_feed()
        elif final == b"E":
            self.column = 0
            self._line_feed()
        elif final == b"c":
            self.__init__(self.columns, self.rows)

    def _control(self, private, params, intermediate, final):
        if private or intermediate:
            return  # modes and cursor shapes
        numbers = [int(p) if p.isdigit() else 0 for p in params.replace(":", ";").split(";")] if params else []
        first = numbers[0] if numbers else 0
        n = max(first, 1)
        column = min(self.column, self.columns - 1)
        if final in "Hf":
            row = numbers[0] if len(numbers) > 0 and numbers[0] else 1
            col = numbers[1] if len(numbers) > 1 and numbers[1] else 1
            self.row = min(row, self.rows) - 1
            self.column = min(col, self.columns) - 1
        elif final == "d":
            self.row = min(n, self.rows) - 1
        elif final in "G`":
            self.column = min(n, self.columns) - 1
        elif final == "J":
            if first == 2 or first == 3:
                row, col = self.row, self.column
                self.clear()
                self.row, self.column = row, col
            elif first == 0:
                self.cells[self.row][column:] = [" "] * (self.columns - column)
                for r in range(self.row + 1, self.rows):
                    self.cells[r] = self._blank_row()
            elif first == 1:
                self.cells[self.row][: column + 1] = [" "] * (column + 1)
                for r in range(self.row):
                    self.cells[r] = self._blank_row()
        elif final == "C":
            self.column = min(column + n, self.columns - 1)
        elif final == "D":
            self.column = max(column - n, 0)
        elif final == "A":
            self.row = max(self.row - n, 0)
        elif final == "B":
            self.row = min(self.row + n, self.rows - 1)
        elif final == "E":
            self.row, self.column = min(self.row + n, self.rows - 1), 0
        elif final == "F":
            self.row, self.column = max(self.row - n, 0), 0
        elif final == "K":
            start = column if first == 0 else 0
            end = self.columns if first != 1 else column + 1
            for c in range(start, end):
                self.cells[self.row][c] = " "
        elif final == "X":
            for c in range(column, min(column + n, self.columns)):
                self.cells[self.row][c] = " "
        elif final == "@":
            line = self.cells[self.row]
            line[column:] = ([" "] * n + line[column:])[: self.columns - column]
        elif final == "P":
            line = self.cells[self.row]
            line[column:] = (line[column + n :] + [" "] * n)[: self.columns - column]
        elif final == "b":
            for _ in range(min(n, self.columns * self.rows)):
                self._put(self.last)
        elif final == "r":
            top = numbers[0] if len(numbers) > 0 and numbers[0] else 1
            bottom = numbers[1] if len(numbers) > 1 and numbers[1] else self.rows
            if top < bottom <= self.rows:
                self.top, self.bottom = top - 1, bottom - 1
                self.row, self.column = 0, 0
        elif final in "LM":
            if self.top <= self.row <= self.bottom:
                n = min(n, self.bottom - self.row + 1)
                if final == "L":
                    self._scroll_down(n, top=self.row)
                else:
                    self._scroll_up(n, top=self.row)
                self.column = 0
        elif final == "S":
            self._scroll_up(min(n, self.bottom - self.top + 1))
        elif final == "T":
            self._scroll_down(min(n, self.bottom - self.top + 1))
        elif final == "s":
            self.saved = (self.row, self.column)
        elif final == "u":
            self.row, self.column = self.saved

    def text(self):
        return "\n".join("".join(row).rstrip() for row in self.cells)

    def at(self, row, column, length=1):
        """The text of `length` cells from (row, column), counted from 0."""
        return "".join(self.cells[row][column : column + length])


class PtyProgram:
    """One program on a pty of its own; the pty is its controlling terminal.

    `started` is the CLOCK_MONOTONIC time in ns just before the fork, and
    `last_read` the time just after the read of the latest output: the
    benchmarks time from the one or from a key to the other.
    """

    def __init__(self, argv, cwd=None, env=None, columns=COLUMNS, rows=ROWS):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.started = time.monotonic_ns()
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
        os.set_blocking(master, False)  # a long burst of keys must not block the reads
        self.pid = pid
        self.pidfd = os.pidfd_open(pid)  # readable the moment the program ends
        self.master = master
        self.screen = Screen(columns, rows)
        self.output = 0  # bytes read from the program
        self.last_read = None
        self.ended = None  # CLOCK_MONOTONIC ns at which the end was seen
        self.status = None

    def type(self, data):
        """Writes keys, reading the output meanwhile; gives the time in ns
        just before the first byte was written."""
        if isinstance(data, str):
            data = data.encode("utf-8")
        view = memoryview(data)
        first = None
        while view:
            readable, writable, _ = select.select([self.master], [self.master], [], 1.0)
            if readable:
                self._read()
            if writable:
                if first is None:
                    first = time.monotonic_ns()
                try:
                    view = view[os.write(self.master, view) :]
                except BlockingIOError:
                    pass
        return first

    def press(self, *names):
        for name in names:
            self.type(KEYS[name])

    def _read(self):
        try:
            data = os.read(self.master, 65536)
        except BlockingIOError:
            return True
        except OSError:  # the program has gone
            data = b""
        self.last_read = time.monotonic_ns()
        if not data:
            return False
        self.output += len(data)
        self.screen.feed(data)
        return True

    def pump(self, timeout):
        """Reads what the program wrote within `timeout` seconds."""
        ready, _, _ = select.select([self.master], [], [], max(timeout, 0))
        if not ready:
            return False
        return self._read()

    def wait_until(self, condition, timeout=10.0, what="the condition"):
        """Reads until condition(screen) holds; gives the time in ns of the
        read that made it hold (or of the call, when it held already)."""
        if condition(self.screen):
            return time.monotonic_ns()
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or not self.alive():
                raise TimeoutError("%s did not come; the screen:\n%s" % (what, self.screen.text()))
            if self.pump(min(left, 0.2)) and condition(self.screen):
                return self.last_read

    def wait_for(self, text, timeout=10.0):
        """Reads until `text` stands on the screen; raises on a time-out.
        Gives the time in ns of the read that brought it."""
        return self.wait_until(lambda screen: text in screen.text(), timeout, repr(text))

    def drain(self, seconds):
        """Keeps reading for `seconds` (the program's output must not back up)."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            self.pump(left)

    def quiet(self, seconds=0.3, timeout=10.0):
        """Reads until the program has written nothing for `seconds`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.pump(seconds):
                return
        raise TimeoutError("the program did not go quiet; the screen:\n" + self.screen.text())

    def wait_exit(self, timeout=10.0):
        """Reads until the program ends; gives the time in ns the end was
        seen (the pidfd turned readable), or None on a time-out."""
        deadline = time.monotonic() + timeout
        watched = [self.master, self.pidfd]
        while self.ended is None:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select(watched, [], [], left)
            if self.pidfd in ready:
                self.ended = time.monotonic_ns()
            elif self.master in ready and not self._read():
                # The pty has hung up: the end is near, and only the pidfd
                # tells it (a sleep here would be counted to the program).
                watched = [self.pidfd]
        self.alive()
        return self.ended

    def alive(self):
        if self.status is not None:
            return False
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        if pid == 0:
            return True
        self.status = status
        if self.ended is None:
            self.ended = time.monotonic_ns()
        return False

    def kill(self):
        """SIGKILL, and waits for the end (nothing of the program runs after)."""
        if self.status is None:  # not ended and reaped already
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            _, self.status = os.waitpid(self.pid, 0)
        return self.status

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
        self.close()
        return self.status

    def close(self):
        for fd in (self.master, self.pidfd):
            if fd is not None:
                os.close(fd)
        self.master = self.pidfd = None
