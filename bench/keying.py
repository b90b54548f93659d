#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Keying on the grid: every edge of a minute of messages against the ideal
schedule, once on an idle machine and once with every core busy.

The real binary keys COM1 mapped to a pseudo-terminal (VARNO_COM1), with the
TIOCM shim preloaded: it gives the pty modem lines and logs every change
with its CLOCK_MONOTONIC time. The script presses the F-keys of the
benchmark's parameter file one after another, with pauses of varied length,
so messages start from every phase of the timer's idle sleep. Then each DTR
edge is placed on the 200.30 Hz grid (see edges.py): lateness p50, p99 and
max beyond the earliest edge, the drift over the run, and key-down spans
that are not a dot or a dash of the stored speed.
"""

import json
import os
import random
import subprocess
import sys
import tempfile
import time

import edges
import report
import varno_session

NAME = "keying"
F_KEYS = ["f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10"]
QUIET_SECONDS = 0.4  # no edge for this long, key up: the message is done


def add_arguments(parser):
    parser.add_argument(
        "--seconds", type=float, default=60.0, help="length of each run of messages (default 60)"
    )
    parser.add_argument(
        "--shim",
        default=os.path.join(os.path.dirname(varno_session.DEFAULT_BINARY), "libtiocm_shim.so"),
        help="the TIOCM shim (default: beside the binary)",
    )
    parser.add_argument("--idle-only", action="store_true", help="skip the run with every core busy")
    parser.add_argument("--keep-logs", metavar="FOLDER", help="keep the shim's logs of the runs there")


class ShimLog:
    """The shim's log, read as it grows."""

    def __init__(self, path, device):
        self.path = path
        self.device = device
        self.offset = 0
        self.last_change = None  # (monotonic ns, key down)

    def poll(self):
        try:
            with open(self.path) as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        cut = data.rfind("\n") + 1
        self.offset += len(data[:cut].encode())
        for line in data[:cut].splitlines():
            fields = line.split()
            if len(fields) >= 5 and fields[4] == self.device:
                self.last_change = (int(fields[0]), fields[1] == "1")


def wait_until_sent(program, log, started_ns, timeout=30.0):
    """Waits until the message begun after started_ns has been keyed."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        program.pump(0.05)
        log.poll()
        change = log.last_change
        if change and change[0] > started_ns and not change[1]:
            if time.monotonic_ns() - change[0] > QUIET_SECONDS * 1e9:
                return
    raise TimeoutError("a message was not keyed; the screen:\n" + program.screen.text())


def timer_real_time(pid):
    """Whether one of the process's threads runs SCHED_FIFO."""
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                fields = f.read().rpartition(")")[2].split()
            if int(fields[38]) == 1:  # field 41 of stat(5): policy
                return True
        except (OSError, IndexError, ValueError):
            continue
    return False


def send_messages(binary, shim, seconds, seed=1, keep=None):
    """One run: a minute of messages; the edges and whether the timer was
    real-time."""
    master, slave = os.openpty()  # the bench holds the master: the line stays up
    device = os.ttyname(slave)
    os.close(slave)
    folder_log = tempfile.NamedTemporaryFile(prefix="varno-lines-", suffix=".log", delete=False)
    folder_log.close()
    env = {"LD_PRELOAD": shim, "TIOCM_SHIM_LOG": folder_log.name}
    session = varno_session.Session(binary, com1=device, env=env)
    try:
        session.to_main_screen()
        program = session.program
        program.drain(1.0)
        log = ShimLog(folder_log.name, device)
        log.poll()
        if log.offset == 0:
            raise RuntimeError("varno did not open COM1 (%s): no keying port bound" % device)
        real_time = timer_real_time(program.pid)
        first_key_ns = time.monotonic_ns()
        pauses = random.Random(seed)
        end = time.monotonic() + seconds
        n = 0
        while time.monotonic() < end:
            started = time.monotonic_ns()
            program.press(F_KEYS[n % len(F_KEYS)])
            wait_until_sent(program, log, started)
            n += 1
            program.drain(pauses.uniform(0.0, 0.6))
        all_edges = edges.read_log(folder_log.name, device)
        return [e for e in all_edges if e[0] > first_key_ns], real_time, n
    finally:
        session.close()
        os.close(master)
        if keep:
            os.replace(folder_log.name, keep)
        else:
            os.unlink(folder_log.name)


# A plain SCHED_FIFO sleeper at the keyer's rate on absolute deadlines, the
# machine's own floor: how late a real-time thread that does nothing else
# wakes on it. Until its stdin closes; then one line of JSON.
SLEEPER = r"""
import json, os, sys, threading, time
period = %d / 1193182
try:
    os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))
    fifo = True
except OSError:
    fifo = False
stop = threading.Event()
threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
lateness, late = [], []
deadline = time.monotonic_ns() / 1e9 + period
while not stop.is_set():
    wait = deadline - time.monotonic_ns() / 1e9
    if wait > 0:
        time.sleep(wait)
    now = time.monotonic_ns()
    ns = now - deadline * 1e9
    lateness.append(ns)
    if ns > %d:
        late.append(now)
    deadline += period
print(json.dumps({"fifo": fifo, "lateness": sorted(lateness), "late_times": late}))
""" % (edges.KEYER_DIVISOR, edges.LATE_NS)


class Sleeper:
    """The floor sleeper, for as long as it lives."""

    def __enter__(self):
        self.process = subprocess.Popen(
            [sys.executable, "-c", SLEEPER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True
        )
        return self

    def __exit__(self, *exc):
        out, _ = self.process.communicate("")
        self.figures = json.loads(out) if out.strip() else None


def unexplained(late_times, floor_times, window_ns=100_000_000):
    """The edges late by more than LATE_NS with no late wake-up of the floor
    sleeper within window_ns of them."""
    return sum(1 for t in late_times if not any(abs(t - f) <= window_ns for f in floor_times))


class BusyCores:
    """One busy loop per core, for as long as it lives."""

    def __enter__(self):
        self.loops = [
            subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(os.cpu_count() or 1)
        ]
        return self

    def __exit__(self, *exc):
        for p in self.loops:
            p.kill()
        for p in self.loops:
            p.wait()


def us(ns):
    return "%.1f µs" % (ns / 1000)


def rows(label, figures, real_time, messages, floor=None):
    name = "keying, %s, %.0f s" % (label, figures["seconds"])
    half = edges.PERIOD_NS / 2
    late = [
        report.Row(
            name,
            "edges late > half a period / grid moves / late > 0.5 ms with no late floor wake-up within 100 ms",
            varno="%d / %d / %s"
            % (
                figures["late_half"],
                figures["moves"],
                unexplained(figures["late_times"], floor["late_times"]) if floor else "-",
            ),
        ),
        report.Row(name, "drift apart from the grid moves", varno=us(figures["drift_unmoved"])),
    ]
    if floor:
        lateness = floor["lateness"]
        late.append(
            report.Row(
                name,
                "floor: a SCHED_FIFO sleeper at 200.30 Hz beside it: wake-ups / late > half a period / > 0.5 ms / p99 / max",
                varno="%d / %d / %d / %s / %s%s"
                % (
                    len(lateness),
                    sum(1 for x in lateness if x > half),
                    len(floor["late_times"]),
                    us(edges.percentile(lateness, 0.99)),
                    us(lateness[-1] if lateness else float("nan")),
                    "" if floor["fifo"] else " (not SCHED_FIFO)",
                ),
            )
        )
    return [
        report.Row(name, "messages / edges", varno="%d / %d" % (messages, figures["edges"])),
        report.Row(name, "edge lateness p50 / p99 / max", varno=" / ".join(us(figures[k]) for k in ("p50", "p99", "max"))),
        report.Row(name, "drift, first to last edges", varno=us(figures["drift"])),
        report.Row(
            name,
            "key-down not a dot or dash / edges on a chained IRQ0",
            varno="%d / %d" % (figures["wrong_length"], figures["on_chained"]),
        ),
        report.Row(name, "timer thread SCHED_FIFO", varno="yes" if real_time else "no"),
    ] + late


def run(options):
    if not os.path.exists(options.shim):
        raise SystemExit("no TIOCM shim at %s (cmake --build build --target tiocm_shim)" % options.shim)
    result = []
    keep = options.keep_logs
    with Sleeper() as floor:
        found, real_time, messages = send_messages(
            options.binary, options.shim, options.seconds, keep=keep and os.path.join(keep, "keying-idle.log")
        )
    result += rows("idle", edges.analyse(found), real_time, messages, floor.figures)
    if not options.idle_only:
        with BusyCores(), Sleeper() as floor:
            found, real_time, messages = send_messages(
                options.binary,
                options.shim,
                options.seconds,
                seed=2,
                keep=keep and os.path.join(keep, "keying-busy.log"),
            )
        result += rows("every core busy", edges.analyse(found), real_time, messages, floor.figures)
    return result


if __name__ == "__main__":
    report.main_for(__import__(__name__), __doc__.splitlines()[0])
