#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Idle wake-ups a second and CPU of varno resting in the main screen.

The kernel floor beside it is `cat` on the same harness: a process that only
waits for its terminal; TLF, where installed, rests in its logging screen.
Wake-ups are the context switches of every thread (/proc/PID/task/*/status,
voluntary and involuntary); CPU is user and system time from
/proc/PID/stat, and the same from the threads' schedstat where the kernel
keeps it (nanoseconds, for short runs).
"""

import report
import procstat
import time
import tlf_session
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


def measure_tlf(path, seconds):
    session = tlf_session.Session(path)
    try:
        session.to_main_screen()
        return measure(session.program, seconds)
    finally:
        session.close()


def cpu_text(rates):
    if "cpu_exact" in rates:
        return "%.3f %%" % rates["cpu_exact"]
    return "%.2f %%" % rates["cpu"]


def rows(varno, floor, tlf=None):
    name = "idle, main screen, %.0f s" % varno["seconds"]
    found = {"varno": varno, "floor": floor}
    if tlf:
        found["tlf"] = tlf
    return [
        report.Row(
            name,
            "wake-ups a second (all threads)",
            target="≤ 5, keyer armed",
            **{s: "%.1f" % f["wakeups"] for s, f in found.items()}
        ),
        report.Row(name, "CPU of one core", target="< 0.05 %", **{s: cpu_text(f) for s, f in found.items()}),
        report.Row(name, "threads", **{s: str(f["threads"]) for s, f in found.items()}),
    ]


def run(options):
    varno = measure_varno(options.binary, options.seconds)
    floor = measure_floor(options.seconds)
    tlf = measure_tlf(options.tlf, options.seconds) if report.tlf_wanted(options) else None
    return rows(varno, floor, tlf)


if __name__ == "__main__":
    report.main_for(__import__(__name__), __doc__.splitlines()[0])
