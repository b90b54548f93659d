#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""QSOs until they are on disk: 200 QSOs typed ahead at once, and 200 in
lockstep (each typed once the one before is on disk).

Every QSO is another station with a county: its call, Space to the
received message, the county's abbreviation, Enter (varno); the call, Tab,
the abbreviation, Enter (TLF). The clock runs from the first key written
until the file holds every record: varno's TEST.LOG 200 × 53 bytes, TLF's
log file 200 lines; then each record's call is checked against the one
typed, so a QSO lost or logged twice shows as missing. The kernel floor is
`cat > FILE` on the same harness typed varno's keys: the terminal driver's
lines reaching a file (without the sync varno makes after every QSO).

Beside them, typed ahead only and taken as the median of several runs
(`--qso-runs`): varno with a backup folder (`VARNO_BACKUP`) and the radio's
frequency file (`TEST.FRQ`, the rig client on a stand-in rigctld) against
varno without them, and the durable floor: `durable_floor qsos`, a plain
program on the same harness that writes and syncs a 53-byte record for
every Enter and does nothing else. The backup and the frequency file are
checked whole once the burst is in.
"""

import os
import shutil
import statistics
import tempfile
import time

import fake_rigctld
import log_records
import report
import tlf_session
import varno_session
from pty_harness import PtyProgram

NAME = "qsos"
POLL_SECONDS = 0.0005


DURABLE_FLOOR = os.path.join(varno_session.TOP, "build", "durable_floor")


def add_arguments(parser):
    parser.add_argument("--qsos", type=int, default=200, help="QSOs of each run (default 200)")
    parser.add_argument(
        "--qso-runs", type=int, default=7, help="typed-ahead runs with and without the copies, and of the floor (default 7)"
    )
    parser.add_argument("--durable-floor", default=DURABLE_FLOOR, help="the durable floor's program (build/durable_floor)")


class Subject:
    """One program taking QSOs: its keys, and how many of them its file holds."""

    def keys(self, n):
        raise NotImplementedError

    def on_disk(self):
        """How many QSOs the file holds now (cheap: from its size where it can)."""
        raise NotImplementedError

    def found_calls(self):
        raise NotImplementedError


class Varno(Subject):
    def __init__(self, binary, env=None):
        self.session = varno_session.Session(binary, env=env)
        self.session.to_main_screen()
        self.program = self.session.program
        self.path = self.session.log_path()

    def keys(self, n):
        call, abbreviation = log_records.station(n)
        return call + " " + abbreviation + "\r"

    def on_disk(self):
        try:
            return os.stat(self.path).st_size // log_records.RECORD_SIZE
        except FileNotFoundError:
            return 0

    def found_calls(self):
        return log_records.calls(self.session.read_log())

    def close(self):
        self.session.close()


class Tlf(Subject):
    def __init__(self, path):
        self.session = tlf_session.Session(path)
        self.session.to_main_screen()
        self.program = self.session.program
        self.path = os.path.join(self.session.folder, tlf_session.LOG_NAME)
        self.size = -1
        self.lines = 0

    def keys(self, n):
        call, abbreviation = log_records.station(n)
        return tlf_session.qso_keys(call, abbreviation)

    def on_disk(self):
        try:
            size = os.stat(self.path).st_size
        except FileNotFoundError:
            return 0
        if size != self.size:  # read only when it grew
            self.size = size
            self.lines = len(tlf_session.log_lines(self.session.folder))
        return self.lines

    def found_calls(self):
        # The call stands after the QSO number: " 40CW  24-Dec-26 08:04 0001  LA0ABC/A ...".
        return [line.split()[4] if len(line.split()) > 4 else "" for line in tlf_session.log_lines(self.session.folder)]

    def close(self):
        self.session.close()


class Floor(Subject):
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="floor-bench-")
        self.path = os.path.join(self.folder, "keys.txt")
        self.program = PtyProgram(["sh", "-c", "exec cat > keys.txt"], cwd=self.folder)
        self.size = -1
        self.lines = 0

    keys = Varno.keys

    def on_disk(self):
        try:
            size = os.stat(self.path).st_size
        except FileNotFoundError:
            return 0
        if size != self.size:
            self.size = size
            with open(self.path, encoding="latin-1") as f:
                self.lines = f.read().count("\n")
        return self.lines

    def found_calls(self):
        with open(self.path, encoding="latin-1") as f:
            return [line.split(" ")[0] for line in f.read().split("\n") if line]

    def close(self):
        self.program.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


class WithCopies(Varno):
    """varno with a backup folder and the frequency file of a stand-in radio."""

    def __init__(self, binary):
        self.backup = tempfile.mkdtemp(prefix="varno-backup-")
        self.daemon = fake_rigctld.FakeRigctld().__enter__()
        super().__init__(binary, env={"VARNO_BACKUP": self.backup, "VARNO_RIGCTLD": self.daemon.address()})
        # The rig client has been heard before the first QSO.
        deadline = time.monotonic() + 5
        while self.daemon.polls() == 0 and time.monotonic() < deadline:
            self.program.pump(0.05)

    def copies_whole(self, qsos):
        """After the burst: the backup holds the log, TEST.FRQ a line a QSO."""
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                with open(os.path.join(self.backup, "TEST.LOG"), "rb") as f:
                    backup = f.read()
                with open(os.path.join(self.session.folder, "TEST.FRQ")) as f:
                    lines = f.read().count("\n")
            except FileNotFoundError:
                backup, lines = b"", 0
            if backup == self.session.read_log() and lines == qsos:
                return True
            self.program.pump(0.02)
        return False

    def close(self):
        super().close()
        self.daemon.__exit__()
        shutil.rmtree(self.backup, ignore_errors=True)


class DurableFloor(Floor):
    def __init__(self, path):
        self.folder = tempfile.mkdtemp(prefix="floor-bench-")
        self.path = os.path.join(self.folder, "TEST.LOG")
        self.program = PtyProgram([os.path.abspath(path), "qsos", "TEST.LOG"], cwd=self.folder)

    def on_disk(self):
        try:
            return os.stat(self.path).st_size // log_records.RECORD_SIZE
        except FileNotFoundError:
            return 0

    def found_calls(self):
        return [log_records.station(n)[0] for n in range(self.on_disk())]


def wait_on_disk(subject, count, timeout):
    """Reads the program's output until its file holds `count` QSOs; the
    time in ns that was seen, or None on a time-out."""
    deadline = time.monotonic() + timeout
    while subject.on_disk() < count:
        if time.monotonic() > deadline or not subject.program.alive():
            return None
        subject.program.pump(POLL_SECONDS)
    return time.monotonic_ns()


def missing(subject, qsos):
    expected = [log_records.station(n)[0] for n in range(qsos)]
    found = subject.found_calls()
    return sum(1 for n, call in enumerate(expected) if n >= len(found) or found[n] != call) + max(
        0, len(found) - len(expected)
    )


def typed_ahead(subject, qsos, timeout):
    subject.program.quiet(0.3)
    keys = "".join(subject.keys(n) for n in range(qsos))
    start = subject.program.type(keys)
    end = wait_on_disk(subject, qsos, timeout)
    return {"seconds": None if end is None else (end - start) / 1e9, "missing": missing(subject, qsos)}


def lockstep(subject, qsos, timeout):
    subject.program.quiet(0.3)
    each = []
    first = None
    end = None
    for n in range(qsos):
        start = subject.program.type(subject.keys(n))
        first = first or start
        end = wait_on_disk(subject, n + 1, timeout)
        if end is None:
            break
        each.append(end - start)
    return {
        "seconds": None if end is None else (end - first) / 1e9,
        "each": each,
        "missing": missing(subject, qsos),
    }


def measure(make, qsos, timeout):
    results = {}
    for mode, run_mode in (("ahead", typed_ahead), ("lockstep", lockstep)):
        subject = make()
        try:
            results[mode] = run_mode(subject, qsos, timeout)
        finally:
            subject.close()
    return results


def bursts(make_subjects, qsos, runs, timeout):
    """Typed-ahead runs of each subject in turn, `runs` times; for each its
    seconds, and whether the copies were whole after each run."""
    seconds = {name: [] for name in make_subjects}
    whole = True
    for _ in range(runs):
        for name, make in make_subjects.items():
            subject = make()
            try:
                result = typed_ahead(subject, qsos, timeout)
                if result["seconds"] is None or result["missing"]:
                    raise RuntimeError("%s: %s" % (name, seconds_text(result)))
                seconds[name].append(result["seconds"])
                if isinstance(subject, WithCopies):
                    whole = subject.copies_whole(qsos) and whole
            finally:
                subject.close()
    return seconds, whole


def burst_rows(seconds, whole, qsos, runs):
    median = {name: statistics.median(values) for name, values in seconds.items()}
    name = "%d QSOs typed ahead at once, median of %d runs" % (qsos, runs)
    return [
        report.Row(
            name,
            "first key → all in TEST.LOG (the floor: %d records written and synced)" % qsos,
            varno="%.3f s (%.2f × the floor)" % (median["plain"], median["plain"] / median["durable"]),
            durable="%.3f s" % median["durable"],
        ),
        report.Row(
            name,
            "with VARNO_BACKUP and TEST.FRQ: first key → all in TEST.LOG; the copies whole after",
            varno="%.3f s (%.2f × without; %s)"
            % (median["copies"], median["copies"] / median["plain"], "whole" if whole else "NOT whole"),
            durable="%.3f s" % median["durable"],
            target="≤ 1.15 × without",
        ),
    ]


def seconds_text(result):
    if result["seconds"] is None:
        return "not all on disk (time-out), %d missing" % result["missing"]
    return "%.3f s, %d missing" % (result["seconds"], result["missing"])


def rows(found, qsos):
    return [
        report.Row(
            "%d QSOs typed ahead at once" % qsos,
            "first key → all on disk, QSOs missing",
            **{s: seconds_text(f["ahead"]) for s, f in found.items()}
        ),
        report.Row(
            "%d QSOs in lockstep" % qsos,
            "first key → all on disk, QSOs missing",
            **{s: seconds_text(f["lockstep"]) for s, f in found.items()}
        ),
        report.Row(
            "%d QSOs in lockstep" % qsos,
            "one QSO's keys → on disk, p50 / p99 / max",
            **{s: report.spread(f["lockstep"]["each"]) if f["lockstep"]["each"] else "—" for s, f in found.items()}
        ),
    ]


def run(options):
    timeout = max(60.0, options.qsos * 0.5)
    found = {
        "varno": measure(lambda: Varno(options.binary), options.qsos, timeout),
        "floor": measure(Floor, options.qsos, timeout),
    }
    if report.tlf_wanted(options):
        found["tlf"] = measure(lambda: Tlf(options.tlf), options.qsos, timeout)
    table = rows(found, options.qsos)
    if options.qso_runs > 0:
        seconds, whole = bursts(
            {
                "plain": lambda: Varno(options.binary),
                "copies": lambda: WithCopies(options.binary),
                "durable": lambda: DurableFloor(options.durable_floor),
            },
            options.qsos,
            options.qso_runs,
            timeout,
        )
        table += burst_rows(seconds, whole, options.qsos, options.qso_runs)
    return table


if __name__ == "__main__":
    report.main_for(__import__(__name__), __doc__.splitlines()[0])
