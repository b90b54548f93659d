#!/usr/bin/env python3
"""Idle wake-ups a second and CPU of varno resting in the main screen.

The kernel floor beside it is `cat` on the same harness: a process that only
waits for its terminal. Wake-ups are the context switches of every thread
(/proc/PID/task/*/status, voluntary and involuntary); CPU is user and system
time from /proc/PID/stat, and the same from the threads' schedstat where the
kernel keeps it (nanoseconds, for short runs).
"""

import report
import procstat
import time
import varno_session
from pty_harness import PtyProgram

NAME = "idle"
SETTLE_SECONDS = 2.0


def add_arguments(parser):
    parser.add_argument(
        "--seconds", type=float, default=60.0, help="length of each measurement (default 60)"
    )


def measure(program, seconds):
    """Rates of a program left alone for `seconds`, after a short settling."""
    program.drain(SETTLE_SECONDS)
    before = procstat.Sample(program.pid, time.monotonic())
    program.drain(seconds)
    after = procstat.Sample(program.pid, time.monotonic())
    if not program.alive():
        raise RuntimeError("the program ended during the measurement:\n" + program.screen.text())
    result = procstat.rates(before, after)
    result["threads"] = procstat.threads(program.pid)
    return result


def measure_varno(binary, seconds, com1=None, env=None):
    session = varno_session.Session(binary, com1=com1, env=env)
    try:
        session.to_main_screen()
        return measure(session.program, seconds)
    finally:
        session.close()


def measure_floor(seconds):
    program = PtyProgram(["cat"])
    try:
        return measure(program, seconds)
    finally:
        program.stop()


def cpu_text(rates):
    if "cpu_exact" in rates:
        return "%.3f %%" % rates["cpu_exact"]
    return "%.2f %%" % rates["cpu"]


def rows(varno, floor):
    name = "idle, main screen, %.0f s" % varno["seconds"]
    return [
        report.Row(
            name,
            "wake-ups a second (all threads)",
            varno="%.1f" % varno["wakeups"],
            floor="%.1f" % floor["wakeups"],
        ),
        report.Row(name, "CPU of one core", varno=cpu_text(varno), floor=cpu_text(floor)),
        report.Row(name, "threads", varno=str(varno["threads"]), floor=str(floor["threads"])),
    ]


def run(options):
    return rows(measure_varno(options.binary, options.seconds), measure_floor(options.seconds))


if __name__ == "__main__":
    report.main_for(__import__(__name__), __doc__.splitlines()[0])
