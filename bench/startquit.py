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
terminal, until it has ended. The quit's own floor is `durable_floor
quit`: a plain program on the same harness that, at a key, reads the log
and writes the parameter file durably (a temporary file synced and
renamed, the folder synced: the two syncs of varno's quit) and ends. Both
are asked with the disk synced just before (`sync`), so neither quit's
syncs carry what the start left in the journal. The locked floor is
`durable_floor quit-locked`: the same, in a process that first loads the
libraries varno is linked with (as ldd lists them) and locks its memory
as varno does for its keyer, so its end costs the kernel what varno's
locked pages cost (varno's own code is not among them). varno quits again
with a call history of 500 000 calls loaded (`VARNO_HISTORY`), and of
1 000, so that what the history's size costs stands apart from what a
history at all costs. One run of each in turn, so that a drift of the
machine falls on all.
"""

import os
import shutil
import subprocess
import tempfile

import log_records
import parameter_file
import report
import tlf_session
import varno_session
from pty_harness import PtyProgram

NAME = "start"
LOG_QSOS = 1000
HISTORY_CALLS = 500_000
SMALL_HISTORY_CALLS = 1_000
DURABLE_FLOOR = os.path.join(varno_session.TOP, "build", "durable_floor")


def add_arguments(parser):
    parser.add_argument("--starts", type=int, default=10, help="runs of each program (default 10)")
    parser.add_argument("--durable-floor", default=DURABLE_FLOOR, help="the durable floor's program (build/durable_floor)")


def history_text(calls):
    """A call history file of `calls` different calls."""
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    lines = []
    for n in range(calls):
        suffix = ""
        k = n
        for _ in range(4):
            suffix += letters[k % 26]
            k //= 26
        lines.append("L%s%d%s %s" % (letters[k % 26], n % 10, suffix, letters[n % 20]))
    return "\n".join(lines) + "\n"


def measure_varno(binary, starts, history=None):
    log = log_records.log_of(LOG_QSOS)
    found = {"start": [], "quit": []}
    env = {"VARNO_HISTORY": history} if history else None
    for _ in range(starts):
        session = varno_session.Session(binary, log=log, env=env)
        try:
            helped = session.to_main_screen()
            if history:
                session.program.drain(1.5)  # the history loaded beside the start
            found["start"].append(helped - session.program.started)
            session.program.quiet(0.2)
            # The disk quiet for the quit, as for the floor's: what the start
            # made (the lock file) is not the quit's to sync.
            os.sync()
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


def linked_libraries(binary):
    """The shared libraries `binary` is linked with, as ldd resolves them."""
    try:
        out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return []
    return [line.split("=>", 1)[1].split()[0] for line in out.splitlines() if "=> /" in line]


def measure_durable_floor(path, starts, libraries=None):
    """The floor's quit; with `libraries` (a list) in a process that loads
    them and locks its memory as varno does."""
    log = log_records.log_of(LOG_QSOS)
    found = {"quit": []}
    for _ in range(starts):
        folder = tempfile.mkdtemp(prefix="floor-bench-")
        try:
            with open(os.path.join(folder, "TEST.LOG"), "wb") as f:
                f.write(log)
            # As in varno's folder: the rename replaces a parameter file.
            parameter_file.write(folder)
            argv = [os.path.abspath(path), "quit", "TEST.PAR", "TEST.LOG"]
            if libraries is not None:
                argv = [argv[0], "quit-locked"] + argv[2:] + libraries
            program = PtyProgram(argv, cwd=folder)
            try:
                program.quiet(0.1)
                os.sync()
                key = program.type("Y")
                ended = program.wait_exit()
                if ended is None or program.status != 0:
                    raise RuntimeError("durable_floor did not end in order (status %r)" % program.status)
                found["quit"].append(ended - key)
            finally:
                program.stop()
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return found


def quit_rows(found, starts):
    floor = report.percentile(found["durable"]["quit"], 0.5)
    plain = report.percentile(found["varno"]["quit"], 0.5)
    large = report.percentile(found["history"]["quit"], 0.5)
    small = report.percentile(found["small"]["quit"], 0.5)
    name = "quit with a %d-QSO log, %d runs" % (LOG_QSOS, starts)
    locked = found.get("locked")
    if locked:
        at = report.percentile(locked["quit"], 0.5)
        locked_row = report.Row(
            name,
            "Y → process ended, p50 / max (the floor: the same two syncs in a process with varno's libraries loaded and its memory locked as varno's is)",
            varno="%s / %s (%.2f × that floor)" % (report.ms(plain)[:-3], report.ms(max(found["varno"]["quit"])), plain / at),
            durable="%s / %s" % (report.ms(at)[:-3], report.ms(max(locked["quit"]))),
        )
    else:
        locked_row = report.Row(name, "the same two syncs with the memory locked", durable="not measured: no right to lock memory")
    return [
        report.Row(
            name,
            "Y → process ended, p50 / max (the floor: the same two syncs)",
            varno="%s / %s (%.2f × the floor)" % (report.ms(plain)[:-3], report.ms(max(found["varno"]["quit"])), plain / floor),
            durable="%s / %s" % (report.ms(floor)[:-3], report.ms(max(found["durable"]["quit"]))),
            target="≤ 1.3 × the floor",
        ),
        report.Row(
            name,
            "with a %d-call history, Y → process ended, p50 / max" % HISTORY_CALLS,
            varno="%s / %s (%.2f × the floor, %.2f × without)"
            % (report.ms(large)[:-3], report.ms(max(found["history"]["quit"])), large / floor, large / plain),
            target="flat: as without",
        ),
        report.Row(
            name,
            "with a %d-call history, Y → process ended, p50 / max" % SMALL_HISTORY_CALLS,
            varno="%s / %s (the %d-call history's: %.2f ×)"
            % (report.ms(small)[:-3], report.ms(max(found["small"]["quit"])), HISTORY_CALLS, large / small),
        ),
        locked_row,
    ]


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
    table = rows(found, options.starts)
    folder = tempfile.mkdtemp(prefix="varno-history-")
    try:
        history = os.path.join(folder, "HISTORY.TXT")
        with open(history, "w") as f:
            f.write(history_text(HISTORY_CALLS))
        small = os.path.join(folder, "SMALL.TXT")
        with open(small, "w") as f:
            f.write(history_text(SMALL_HISTORY_CALLS))
        # One of each in turn, so that a drift of the machine falls on all.
        libraries = linked_libraries(options.binary)
        quits = {"varno": {"quit": []}, "history": {"quit": []}, "small": {"quit": []}, "durable": {"quit": []},
                 "locked": {"quit": []}}
        for _ in range(options.starts):
            quits["varno"]["quit"] += measure_varno(options.binary, 1)["quit"]
            quits["history"]["quit"] += measure_varno(options.binary, 1, history)["quit"]
            quits["small"]["quit"] += measure_varno(options.binary, 1, small)["quit"]
            quits["durable"]["quit"] += measure_durable_floor(options.durable_floor, 1)["quit"]
            if quits["locked"] is not None:
                try:
                    quits["locked"]["quit"] += measure_durable_floor(options.durable_floor, 1, libraries)["quit"]
                except RuntimeError:  # no right to lock memory
                    quits["locked"] = None
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return table + quit_rows(quits, options.starts)


if __name__ == "__main__":
    report.main_for(__import__(__name__), __doc__.splitlines()[0])
