#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Resident memory in the main screen, with varno's sidetone running.

VmRSS, VmHWM (the peak so far) and RssAnon (the part that is not the
program's and the libraries' file pages) from /proc/PID/status. varno runs with
VARNO_SIDETONE=wav:FILE, which writes the sidetone in real time as a sound
device would take it, and is measured a second into the F1 message, while
the keyer keys it and the tone sounds. TLF (no keyer configured) and the
kernel floor, `cat`, are measured resting on the same harness.
"""

import os
import shutil
import tempfile

import procstat
import report
import tlf_session
import varno_session
from pty_harness import PtyProgram

NAME = "memory"
SENDING_SECONDS = 1.0


def add_arguments(parser):
    pass


def sample(program):
    return {
        "rss": procstat.resident_bytes(program.pid),
        "peak": procstat.peak_resident_bytes(program.pid),
        "anonymous": procstat.anonymous_resident_bytes(program.pid),
        "threads": procstat.threads(program.pid),
    }


def measure_varno(binary):
    sound = tempfile.mkdtemp(prefix="varno-sidetone-")
    wav = os.path.join(sound, "sidetone.wav")
    session = varno_session.Session(binary, env={"VARNO_SIDETONE": "wav:" + wav})
    try:
        session.to_main_screen()
        session.program.quiet(0.3)
        session.program.press("f1")
        session.program.drain(SENDING_SECONDS)
        found = sample(session.program)
        if not session.program.alive():
            raise RuntimeError("varno ended while sending")
        found["wav_bytes"] = os.path.getsize(wav) if os.path.exists(wav) else 0
        return found
    finally:
        session.close()
        shutil.rmtree(sound, ignore_errors=True)


def measure_floor():
    program = PtyProgram(["cat"])
    try:
        program.drain(0.5)
        return sample(program)
    finally:
        program.stop()


def measure_tlf(path):
    session = tlf_session.Session(path)
    try:
        session.to_main_screen()
        session.program.quiet(0.5)
        return sample(session.program)
    finally:
        session.close()


def rows(found):
    name = "resident memory, main screen (varno: F1 keyed, sidetone into a WAV)"
    result = [
        report.Row(
            name,
            "VmRSS / peak VmHWM",
            **{s: "%s / %s" % (report.mebibytes(f["rss"]), report.mebibytes(f["peak"])) for s, f in found.items()}
        ),
        report.Row(
            name, "of it anonymous (RssAnon)", **{s: report.mebibytes(f["anonymous"]) for s, f in found.items()}
        ),
        report.Row(name, "threads", **{s: str(f["threads"]) for s, f in found.items()}),
    ]
    if found["varno"]["wav_bytes"] == 0:
        result.append(report.Row(name, "sidetone", varno="no WAV written: the tone did not run"))
    return result


def run(options):
    found = {"varno": measure_varno(options.binary), "floor": measure_floor()}
    if report.tlf_wanted(options):
        found["tlf"] = measure_tlf(options.tlf)
    return rows(found)


if __name__ == "__main__":
    report.main_for(__import__(__name__), __doc__.splitlines()[0])
