#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Idle wake-ups a second and CPU of varno resting in the main screen.

The kernel floor beside it is `cat` on the same harness: a process that only
waits for its terminal; TLF, where installed, rests in its logging screen.
Wake-ups are the context switches of every thread (/proc/PID/task/*/status,
voluntary and involuntary); CPU is user and system time from
/proc/PID/stat, and the same from the threads' schedstat where the kernel
keeps it (nanoseconds, for short runs).

varno rests three ways: without ports or sound; with the keyer armed (COM1
bound to a pseudo-terminal through the TIOCM shim, the sidetone written
into a WAV file); and armed with the rig client polling a stand-in for
rigctld, whose questions are counted apart.
"""

import os
import shutil
import tempfile

import fake_rigctld
import report
import procstat
import time
import tlf_session
import varno_session

NAME = "idle"
SETTLE_SECONDS = 2.0


def add_arguments(parser):
    parser.add_argument(
        "--seconds", type=float, default=60.0, help="length of each measurement (default 60)"
    )
    parser.add_argument("--shim", default=varno_session.DEFAULT_SHIM, help="the TIOCM shim (default: build/)")


def measure(program, seconds, settle=SETTLE_SECONDS):
    """Rates of a program left alone for `seconds`, after a short settling."""
    program.drain(settle)
    before = procstat.Sample(program.pid, time.monotonic())
    program.drain(seconds)
    after = procstat.Sample(program.pid, time.monotonic())
    if not program.alive():
        raise RuntimeError("the program ended during the measurement:\n" + program.screen.text())
    result = procstat.rates(before, after)
    result["threads"] = procstat.threads(program.pid)
    return result


def measure_armed(binary, shim, seconds, rig=False):
    """varno resting with the keyer armed: COM1 on the shim's pty, the
    sidetone into a WAV file; with `rig`, the rig client polling the stand-in
    daemon too, whose polls a second are given as "rig_polls"."""
    sound = tempfile.mkdtemp(prefix="varno-sound-")
    try:
        with varno_session.KeyingLine(shim) as line, fake_rigctld.FakeRigctld() as daemon:
            env = dict(line.env, VARNO_SIDETONE="wav:" + os.path.join(sound, "sidetone.wav"))
            if rig:
                env["VARNO_RIGCTLD"] = daemon.address()
            session = varno_session.Session(binary, com1=line.device, env=env)
            polls = []

            def counted(program):
                program.drain(SETTLE_SECONDS)
                polls.append(daemon.polls())
                found = measure(program, seconds, settle=0)
                polls.append(daemon.polls())
                return found

            found = varno_session.measured(session, counted)
            if os.path.getsize(line.log) == 0:
                raise RuntimeError("varno did not open COM1 (%s): the keyer was not armed" % line.device)
            if rig:
                if polls[1] == polls[0]:
                    raise RuntimeError("the rig client never asked the stand-in rigctld")
                found["rig_polls"] = (polls[1] - polls[0]) / found["seconds"]
            return found
    finally:
        shutil.rmtree(sound, ignore_errors=True)


def cpu_text(rates):
    if "cpu_exact" in rates:
        return "%.3f %%" % rates["cpu_exact"]
    return "%.2f %%" % rates["cpu"]


def per_thread(rates):
    """The wake-ups a second of each thread, the busiest first."""
    return " + ".join("%.1f" % r for r in rates["thread_wakeups"])


def rows(varno, floor, tlf=None, armed=None, rig=None):
    name = "idle, main screen, %.0f s" % varno["seconds"]
    found = {"varno": varno, "floor": floor}
    if tlf:
        found["tlf"] = tlf
    result = [
        report.Row(
            name, "wake-ups a second (all threads)", **{s: "%.1f" % f["wakeups"] for s, f in found.items()}
        ),
        report.Row(name, "CPU of one core", **{s: cpu_text(f) for s, f in found.items()}),
        report.Row(name, "threads", **{s: str(f["threads"]) for s, f in found.items()}),
    ]
    if armed:
        name = "idle, main screen, keyer armed (COM1 on the shim's pty, sidetone into a WAV), %.0f s" % armed["seconds"]
        result += [
            report.Row(name, "wake-ups a second (all threads)", varno="%.2f" % armed["wakeups"], target="≤ 2"),
            report.Row(name, "of them each thread's", varno=per_thread(armed)),
            report.Row(name, "CPU of one core", varno=cpu_text(armed), target="< 0.02 %"),
        ]
    if rig:
        name = "idle, keyer armed, rig client polling a stand-in rigctld, %.0f s" % rig["seconds"]
        more = rig["wakeups"] - armed["wakeups"] if armed else float("nan")
        result += [
            report.Row(name, "rig polls a second (f and m each)", varno="%.2f" % rig["rig_polls"]),
            report.Row(
                name,
                "wake-ups a second (all threads) / more than armed alone",
                varno="%.2f / %+.2f" % (rig["wakeups"], more),
                target="the polls' own on top, nothing more",
            ),
            report.Row(name, "of them each thread's", varno=per_thread(rig)),
            report.Row(name, "CPU of one core", varno=cpu_text(rig)),
        ]
    return result


def run(options):
    def rested(session):
        return varno_session.measured(session, lambda program: measure(program, options.seconds))

    varno = rested(varno_session.Session(options.binary))
    floor = rested(varno_session.Floor())
    tlf = rested(tlf_session.Session(options.tlf)) if report.tlf_wanted(options) else None
    armed = measure_armed(options.binary, options.shim, options.seconds)
    rig = measure_armed(options.binary, options.shim, options.seconds, rig=True)
    return rows(varno, floor, tlf, armed, rig)


if __name__ == "__main__":
    report.main_for(__import__(__name__), __doc__.splitlines()[0])
