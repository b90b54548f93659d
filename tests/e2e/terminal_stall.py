#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real logger on a terminal that stops reading without closing, as an
ssh session whose network stalls: with the CQ loop keying COM1 (a
pseudo-terminal mapped through the TIOCM shim), the terminal's reader
stops while the screen is redrawn again and again. A QSO typed meanwhile
reaches the log, a SIGTERM drops the key at once (no key-down edge after
it) and ends the run within the 2 s the README promises, exit code 0, the
QSO still in the log.

    terminal_stall.py VARNO TIOCM_SHIM
"""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))

import edges  # noqa: E402

PARAMETERS = (
    "LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n1020\r\n"
    "CQ TEST  LA9XX/B LA9XX/B\r\n\r\nTU  LA9XX/B\r\nLA9XX/B\r\n\r\nQRZ ? LA9XX/B\r\nRST?\r\n?\r\n"
    "SRI QSO B4 \r\n%1 %4 %2 %3\r\n32\r\n0\r\n0\r\nFALSE\r\n"
)


CHILD = []  # the logger's pid, ended with the test whatever happens


def fail(why, seen=b""):
    for pid in CHILD:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    print("FAIL: " + why, file=sys.stderr)
    if seen:
        print(seen[-2000:].decode("utf-8", "replace"), file=sys.stderr)
    sys.exit(1)


def main():
    varno, shim = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp()
    os.chdir(work)
    with open("TEST.PAR", "wb") as f:
        f.write(PARAMETERS.encode("latin-1"))
    com_master, com_slave = pty.openpty()
    device = os.ttyname(com_slave)

    env = dict(os.environ)
    env.update({
        "TERM": "xterm-256color",
        "ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=0",
        "LD_PRELOAD": shim,
        "TIOCM_SHIM_LOG": os.path.join(work, "lines.log"),
        "VARNO_COM1": device,
        "VARNO_COM2": "none", "VARNO_COM3": "none", "VARNO_COM4": "none",
        "VARNO_LPT1": "none", "VARNO_LPT2": "none", "VARNO_LPT3": "none",
        "VARNO_SIDETONE": "off",
    })
    pid, master = pty.fork()
    if pid == 0:
        os.execve(varno, [varno, "TEST"], env)
    CHILD.append(pid)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.kill(pid, signal.SIGWINCH)

    seen = bytearray()

    def read_until(text, seconds=10):
        give_up = time.monotonic() + seconds
        while text.encode() not in seen:
            if time.monotonic() > give_up:
                fail("the terminal never showed " + repr(text), bytes(seen))
            ready, _, _ = select.select([master], [], [], 0.05)
            if ready:
                try:
                    seen.extend(os.read(master, 65536))
                except OSError:
                    fail("the terminal closed", bytes(seen))
        del seen[: seen.index(text.encode()) + len(text)]

    def typed(data):
        os.write(master, data)
        time.sleep(0.1)

    read_until(" H E L P ")
    typed(b"\x1b")
    read_until(" TIME OK? ")
    typed(b"\r")
    typed(b"\r")
    read_until("TOT.SCORE")
    typed(b"CQCQ1\r")
    read_until("1 sec.")
    time.sleep(1.0)

    # The reader stops. Help pages drawn again and again fill the terminal
    # many times over, the CQ loop keying on.
    for _ in range(60):
        os.write(master, b"\x1bh")  # Alt-H: a page of help over the whole screen
        time.sleep(0.02)
        os.write(master, b"\x1b")
        time.sleep(0.05)
    time.sleep(0.5)
    # Esc above held the loop: F1 starts it again, then a QSO is typed.
    os.write(master, b"\x1bOP")
    time.sleep(0.3)
    for key in (b"LA1ABC/A", b"\r", b"\r", b"\r", b"OSL", b"\r"):
        os.write(master, key)
        time.sleep(0.1)
    give_up = time.monotonic() + 10
    while not (os.path.exists("TEST.LOG") and os.path.getsize("TEST.LOG") >= 53):
        if time.monotonic() > give_up:
            fail("the QSO typed while the terminal stalled never reached the log")
        time.sleep(0.05)
    time.sleep(1.0)  # the loop keys on

    signalled = time.monotonic_ns()
    os.kill(pid, signal.SIGTERM)
    status = None
    while status is None and time.monotonic_ns() - signalled < 10_000_000_000:
        done, code = os.waitpid(pid, os.WNOHANG)
        if done:
            status = code
        time.sleep(0.01)
    ended = time.monotonic_ns()
    if status is None:
        os.kill(pid, signal.SIGKILL)
        fail("SIGTERM did not end the run while the terminal stalled")
    took = (ended - signalled) / 1e9
    if took > 2.0:
        fail("the run ended %.2f s after SIGTERM" % took)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        fail("the run ended with status %d" % status)

    changes = edges.read_log("lines.log", device)
    if not any(down for _, down in changes):
        fail("the CQ loop never keyed")
    # The watcher takes the signal within a fraction of an engine tick.
    late = [ns for ns, down in changes if down and ns > signalled + 5_000_000]
    if late:
        fail("%d key-down edges after SIGTERM" % len(late))
    if changes and changes[-1][1]:
        fail("the key is down at the end")
    with open("TEST.LOG", "rb") as f:
        log = f.read()
    if len(log) != 53 or b"LA1ABC/A" not in log:
        fail("the log holds %d bytes" % len(log))
    print("PASS: the QSO logged during the stall, the run ended %.2f s after SIGTERM, key up" % took)


if __name__ == "__main__":
    main()
