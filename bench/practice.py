#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""CPU of the whole varno process in a practice pile-up.

varno runs `--practice` with the band written into a WAV file (the sound
thread renders every station, the noise, the filter and the AGC in real
time, as it would for the sound card), and the operator calls CQ every
few seconds without ever answering: the callers pile up. The record's
header sets ACTIVITY to twice the callers wanted, so a CQ brings that many
on average; the row gives the callers that really answered each CQ (from
NAME.SIM) beside the CPU of every thread of the process (/proc/PID/stat).

    bench/practice.py [--binary build/varno] [--seconds 60] [--callers 8,32]
"""

import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import parameter_file  # noqa: E402
import procstat  # noqa: E402
import report  # noqa: E402
import varno_session  # noqa: E402

NAME = "practice"
CQ_EVERY = 7.0  # the CQ, the pile-up's calls, and their 3 s wait
# A short CQ on F1, so the pile-up calls most of the time.
MESSAGES = ["CQ LA9XX/C"] + list(parameter_file.MESSAGES[1:])
TARGETS = {8: 3.0, 32: 10.0}


def add_arguments(parser):
    parser.add_argument("--seconds", type=float, default=60.0, help="length of each measurement (default 60)")
    parser.add_argument("--callers", default="8,32", help="pile-up sizes, comma-separated (default 8,32)")


def pile_up(binary, callers, seconds, seed=7):
    """CPU in per cent of one core over `seconds` of CQs into a pile-up of
    `callers`, and the callers that answered a CQ on average."""
    session = varno_session.Session(binary, messages=MESSAGES, start=False)
    wav = os.path.join(session.folder, "band.wav")
    session.env["VARNO_SIDETONE"] = "wav:" + wav
    session.argv = [session.argv[0], "--practice=%d" % seed, "TEST"]
    with open(os.path.join(session.folder, "TEST.SIM"), "w") as f:
        f.write("ACTIVITY %d\n" % (2 * callers))
    try:
        session.start()
        session.to_main_screen()
        p = session.program
        # One CQ to settle, then the measured ones.
        p.press("f1")
        p.drain(CQ_EVERY)
        before = procstat.Sample(p.pid, time.monotonic())
        cqs = 0
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            p.press("f1")
            cqs += 1
            p.drain(min(CQ_EVERY, max(0.0, end - time.monotonic())))
        after = procstat.Sample(p.pid, time.monotonic())
        if not p.alive():
            raise RuntimeError("varno ended during the pile-up:\n" + p.screen.text())
        figures = procstat.rates(before, after)
        session.quit()
        with open(os.path.join(session.folder, "TEST.SIM"), encoding="latin-1") as f:
            calls = [line.split()[1:] for line in f if re.match(r"^[0-9]+\.[0-9] ", line)]
        # A caller's call is its own call, once or twice; the first CQ's
        # callers are the settling's.
        answers = sum(1 for words in calls if all(w == words[0] for w in words[1:]))
        figures["callers"] = answers / (cqs + 1)
        figures["wav_seconds"] = os.path.getsize(wav) / 96000.0 if os.path.exists(wav) else 0.0
        return figures
    finally:
        session.close()


def run(options):
    rows = []
    for callers in [int(n) for n in options.callers.split(",") if n]:
        f = pile_up(options.binary, callers, options.seconds)
        value = "%.2f %% (%.1f callers a CQ, %.0f s)" % (f.get("cpu_exact", f["cpu"]), f["callers"], f["seconds"])
        target = TARGETS.get(callers)
        rows.append(
            report.Row(
                NAME,
                "CPU of the process, practice pile-up of %d callers, the band into a WAV" % callers,
                varno=value,
                target="≤ %.0f %%" % target if target else "",
            )
        )
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    report.common_arguments(parser)
    add_arguments(parser)
    options = parser.parse_args()
    print(report.table(run(options)))


if __name__ == "__main__":
    main()
