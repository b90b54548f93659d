#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Quit with a 1000-QSO log: from the Y of the quit question to the exit.

varno runs on the pty harness in the main screen with a TEST.LOG of 1000
records; Alt-X opens the question, and the time runs from writing Y to the
moment the process has exited (waitpid). The files are written and made
durable on the way out, so the disk's flush time is part of the figure.
"""

import os
import statistics
import tempfile
import time

import parameter_file
import report
import varno_session
from pty_harness import PtyProgram

NAME = "quit"
RECORDS = 1000
COUNTIES = ["OSL", "AKE", "HED", "OPP", "BUS", "TEL", "AAG", "VAG", "ROG", "HOR", "NOR", "TRO"]


def counted(text, room):
    data = text.encode("latin-1")[:room]
    return bytes([len(data)]) + data.ljust(room, b" ")


def record(n):
    """The 53-byte record of QSO n: number, date, time, call, band, RSTs,
    the counties sent and received, multiplier letter, points, part."""
    county = COUNTIES[n % len(COUNTIES)]
    data = (
        counted("%4d" % n, 4)
        + counted("221226", 6)
        + counted("%02d%02d" % (17 + n // 600, n // 10 % 60), 4)
        + counted("LA%dA%s" % (n % 10, chr(65 + n // 26 % 26) + chr(65 + n % 26)), 14)
        + bytes([1 + n % 2])
        + counted("599", 3)
        + counted("AKE", 3)
        + counted("599", 3)
        + counted(county, 3)
        + counted("", 1)
        + bytes([2, 1 + (n - 1) // 250])
    )
    assert len(data) == 53
    return data


def write_log(folder, records=RECORDS):
    with open(os.path.join(folder, "TEST.LOG"), "wb") as f:
        for n in range(1, records + 1):
            f.write(record(n))


class LoggedSession(varno_session.Session):
    """A session whose folder holds the full log before varno starts."""

    def __init__(self, binary):
        self.folder = tempfile.mkdtemp(prefix="varno-bench-")
        parameter_file.write(self.folder)
        write_log(self.folder)
        self.program = PtyProgram([binary, "TEST"], cwd=self.folder, env=varno_session.environment())


def add_arguments(parser):
    parser.add_argument("--runs", type=int, default=10, help="quits to time (default 10)")


def one_quit(binary):
    """Seconds from Y to the exit of one run."""
    session = LoggedSession(binary)
    try:
        session.to_main_screen()
        p = session.program
        p.press("a-x")
        p.wait_for("Are you sure ?")
        start = time.monotonic()
        p.type("y")
        _, status = os.waitpid(p.pid, 0)
        elapsed = time.monotonic() - start
        p.status = status
        if not (os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0):
            raise RuntimeError("the quit did not end the run with exit code 0: %r" % status)
        size = os.path.getsize(os.path.join(session.folder, "TEST.LOG"))
        if size != RECORDS * 53:
            raise RuntimeError("the log holds %d bytes after the quit" % size)
        return elapsed
    finally:
        session.close()


def run(options):
    times = sorted(one_quit(options.binary) for _ in range(options.runs))
    name = "quit, %d-QSO log, %d runs" % (RECORDS, len(times))
    return [
        report.Row(name, "Y to exit, median", varno="%.1f ms" % (statistics.median(times) * 1e3)),
        report.Row(name, "Y to exit, max", varno="%.1f ms" % (times[-1] * 1e3)),
    ]


if __name__ == "__main__":
    report.main_for(__import__(__name__), __doc__.splitlines()[0])
