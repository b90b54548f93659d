#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up and quit with a 1000-QSO log, each timed over several runs.

Start: from just before the fork (the exec follows at once) until the
first screen that waits for a key: varno's help, TLF's logging screen.
Quit: from writing the Y (varno) or y (TLF) that answers the quit question
until the process has ended (its pidfd turns readable). varno's log is
1000 records of different stations, checked unchanged after each quit;
TLF's is 1000 lines in the form it writes itself. The kernel floor is
`cat` on the same harness: `cat FILE` of the help's title, from the fork
until it stands on the screen, and Ctrl-D to a `cat` reading the
terminal, until it has ended.
"""

import os
import shutil
import tempfile

import log_records
import report
import tlf_session
import varno_session
from pty_harness import PtyProgram

NAME = "start"
LOG_QSOS = 1000


def add_arguments(parser):
    parser.add_argument("--starts", type=int, default=10, help="runs of each program (default 10)")


def measure_varno(binary, starts):
    log = log_records.log_of(LOG_QSOS)
    found = {"start": [], "quit": []}
    for _ in range(starts):
        session = varno_session.Session(binary, log=log)
        try:
            helped = session.to_main_screen()
            found["start"].append(helped - session.program.started)
            session.program.quiet(0.2)
            yes, ended = session.quit()
            if ended is None or session.program.status != 0:
                raise RuntimeError("varno did not quit in order (status %r)" % session.program.status)
            found["quit"].append(ended - yes)
            if session.read_log() != log:
                raise RuntimeError("the log after the quit is not the log that was loaded")
        finally:
            session.close()
    return found


def measure_floor(starts):
    folder = tempfile.mkdtemp(prefix="floor-bench-")
    title = os.path.join(folder, "title.txt")
    with open(title, "w") as f:
        f.write(varno_session.Session.HELP + "\n")
    found = {"start": [], "quit": []}
    try:
        for _ in range(starts):
            program = PtyProgram([shutil.which("cat"), title])
            try:
                found["start"].append(program.wait_for(varno_session.Session.HELP) - program.started)
                program.wait_exit()
            finally:
                program.stop()
            program = PtyProgram([shutil.which("cat")])
            try:
                program.quiet(0.1)
                eof = program.type("\x04")
                found["quit"].append(program.wait_exit() - eof)
            finally:
                program.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return found


def measure_tlf(path, starts):
    log = tlf_session.log_of(tlf_session.template_line(path), LOG_QSOS, log_records.station)
    found = {"start": [], "quit": []}
    for _ in range(starts):
        session = tlf_session.Session(path, log=log)
        try:
            session.start()
            found["start"].append(session.to_main_screen() - session.program.started)
            session.program.quiet(0.3)
            yes, ended = session.quit()
            if ended is None:
                raise RuntimeError("TLF did not end after its quit question")
            found["quit"].append(ended - yes)
        finally:
            session.close()
    return found


def rows(found, starts):
    return [
        report.Row(
            "start with a %d-QSO log, %d runs" % (LOG_QSOS, starts),
            "fork/exec → first screen (varno: the help; TLF: its logging screen; `cat`: a file's line), p50 / max",
            **{s: "%s / %s" % (report.ms(report.percentile(f["start"], 0.5))[:-3], report.ms(max(f["start"])))
               for s, f in found.items()}
        ),
        report.Row(
            "quit with a %d-QSO log, %d runs" % (LOG_QSOS, starts),
            "Y → process ended (`cat`: Ctrl-D), p50 / max",
            target="< 5 ms",
            **{s: "%s / %s" % (report.ms(report.percentile(f["quit"], 0.5))[:-3], report.ms(max(f["quit"])))
               for s, f in found.items()}
        ),
    ]


def run(options):
    found = {"varno": measure_varno(options.binary, options.starts), "floor": measure_floor(options.starts)}
    if report.tlf_wanted(options):
        found["tlf"] = measure_tlf(options.tlf, options.starts)
    return rows(found, options.starts)


if __name__ == "__main__":
    report.main_for(__import__(__name__), __doc__.splitlines()[0])
