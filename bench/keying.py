#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Keying on the grid: every edge of runs of messages against the ideal
schedule, one set of runs on an idle machine and one with every core busy,
with cwdaemon keying beside varno in the same runs.

The real binary keys COM1 mapped to a pseudo-terminal (VARNO_COM1), with the
TIOCM shim preloaded: it gives the pty modem lines and logs every change
with its CLOCK_MONOTONIC time. The script presses the F-keys of the
benchmark's parameter file one after another, with pauses of varied length,
so messages start from every phase of the timer's idle sleep, and types a
call into the call field and erases it meanwhile, so the main flow works
while the keyer sends. Then each DTR edge is placed on the 200.30 Hz grid
(see edges.py): lateness p50, p99 and max beyond the earliest edge, the
drift over the run, edges early and late, and key-down spans that are not
a dot or a dash of the stored speed.

cwdaemon (the Debian package), where installed, keys a pseudo-terminal of
its own through the same shim in the same runs, sent the same texts over
UDP; it has no tick grid, so its edges are timed against the units of its
speed from each message's first key-down. A plain SCHED_FIFO sleeper at the
keyer's rate runs beside both as the machine's own floor.

A WinKeyer run follows where build/varno_winkey_bench is built: the
WinKeyer device fed by a dry run at the text's schedule against the
emulator (tests/support/winkey_emulator.*) with 16 ms of USB latency, its
key log scored against that schedule at 20-50 WPM, and a stop's 0A, the
keyer's idle, a kill -9 and the DTR line measured. Then the real binary
keys the emulator program (build/varno_winkey_emulator): a key written to
the terminal's pty to 0A on the keyer's wire, and the CQ loop's pause from
the keyer's C0 (bench/winkey_session.py).
"""

import contextlib
import json
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import threading
import time

import edges
import parameter_file
import report
import varno_session
import winkey_session

NAME = "keying"
F_KEYS = ["f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10"]
QUIET_SECONDS = 0.4  # no edge for this long, key up: the message is done


CALL_LETTERS = "LA1ABCDEFGHKMNOPRSTUVWXYZ"
CWDAEMON_WPM = 24  # its dot of 50 ms beside varno's 9 engine ticks, 49.4 ms
# libcw, which cwdaemon keys through, spaces words by 10 units, not 7 (seen
# on the shim's log): its own choice, so its schedule is timed with it.
CWDAEMON_WORD_UNITS = 10
CWDAEMON_QUIET_SECONDS = 0.8  # longer than its space between words, 0.5 s
STRESS_NG = shutil.which("stress-ng")


def add_arguments(parser):
    parser.add_argument(
        "--keying-runs", type=int, default=2, help="runs in each set, idle and busy (default 2)"
    )
    parser.add_argument(
        "--keying-seconds", type=float, default=20.0, help="length of each run of messages (default 20)"
    )
    parser.add_argument("--shim", default=varno_session.DEFAULT_SHIM, help="the TIOCM shim (default: build/)")
    parser.add_argument("--idle-only", action="store_true", help="skip the runs with every core busy")
    parser.add_argument("--keep-logs", metavar="FOLDER", help="keep the shim's logs and each run's figures there")
    parser.add_argument(
        "--cwdaemon", default=shutil.which("cwdaemon"), help="cwdaemon to key beside varno (default: on the PATH)"
    )
    parser.add_argument("--no-cwdaemon", dest="cwdaemon", action="store_const", const=None, help="varno alone")
    parser.add_argument(
        "--winkey-bench",
        default=os.path.join(varno_session.TOP, "build", "varno_winkey_bench"),
        help="the WinKeyer device against the emulator (default: build/; skipped when absent)",
    )
    parser.add_argument("--winkey-latency", type=int, default=16, help="USB latency the emulator simulates, ms")
    parser.add_argument(
        "--winkey-emulator",
        default=os.path.join(varno_session.TOP, "build", "varno_winkey_emulator"),
        help="the WinKeyer emulator the real varno keys (default: build/; skipped when absent)",
    )
    parser.add_argument("--winkey-trials", type=int, default=30, help="stops timed through the real varno, each kind")
    parser.add_argument("--winkey-loops", type=int, default=12, help="CQ loop pauses timed through the real varno")
    parser.add_argument("--winkey-only", action="store_true", help="only the WinKeyer rows")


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


class Typist:
    """Types a call into the call field a letter at a time and erases it
    again, at an operator's pace, whenever it is given the turn."""

    def __init__(self, program, seed):
        self.program = program
        self.rng = random.Random(seed)
        self.pending = []
        self.next_at = 0.0

    def turn(self):
        if time.monotonic() < self.next_at:
            return
        if not self.pending:
            call = "".join(self.rng.choice(CALL_LETTERS) for _ in range(self.rng.randint(3, 6)))
            self.pending = list(call) + ["\x7f"] * len(call)
        self.program.type(self.pending.pop(0))
        self.next_at = time.monotonic() + self.rng.uniform(0.08, 0.25)


def wait_until_sent(program, log, started_ns, typist=None, timeout=30.0):
    """Waits until the message begun after started_ns has been keyed."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        program.pump(0.02)
        if typist:
            typist.turn()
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
    """One run of varno: messages for `seconds` with the call field typed
    meanwhile; the edges, whether the timer was real-time, the messages."""
    with varno_session.KeyingLine(shim, keep) as line:
        session = varno_session.Session(binary, com1=line.device, env=line.env)
        try:
            session.to_main_screen()
            program = session.program
            program.drain(1.0)
            log = ShimLog(line.log, line.device)
            log.poll()
            if log.offset == 0:
                raise RuntimeError("varno did not open COM1 (%s): no keying port bound" % line.device)
            real_time = timer_real_time(program.pid)
            first_key_ns = time.monotonic_ns()
            pauses = random.Random(seed)
            typist = Typist(program, seed)
            end = time.monotonic() + seconds
            n = 0
            while time.monotonic() < end:
                started = time.monotonic_ns()
                program.press(F_KEYS[n % len(F_KEYS)])
                wait_until_sent(program, log, started, typist)
                n += 1
                pause_end = time.monotonic() + pauses.uniform(0.0, 0.6)
                while time.monotonic() < pause_end:
                    program.pump(0.02)
                    typist.turn()
            found = [e for e in edges.read_log(line.log, line.device) if e[0] > first_key_ns]
            return found, real_time, n
        finally:
            session.close()


class Cwdaemon:
    """cwdaemon in the foreground keying a pty of its own through the shim,
    sent the benchmark's texts over UDP from a thread of the bench, one
    after another with varied pauses, until stopped."""

    def __init__(self, path, shim, seed, keep=None):
        self.line = varno_session.KeyingLine(shim, keep)
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        # cwdaemon takes the device without /dev/ (pts/N); no sound.
        argv = [path, "-n", "-d", self.line.device[len("/dev/") :], "-p", str(self.port), "-x", "n"]
        argv += ["-s", str(CWDAEMON_WPM), "-y", "e"]
        self.process = subprocess.Popen(
            argv,
            env=dict(os.environ, **self.line.env),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            text=True,
        )
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.rng = random.Random(seed)
        self.stopping = threading.Event()
        self.starts = []  # (CLOCK_MONOTONIC ns, text) of each text sent
        self.error = None
        self.thread = threading.Thread(target=self._send, daemon=True)

    def __enter__(self):
        time.sleep(0.5)  # its socket bound
        if self.process.poll() is not None:
            raise RuntimeError("cwdaemon ended at once: %s" % self.process.stderr.read().strip())
        self.thread.start()
        return self

    def stop(self):
        self.stopping.set()
        self.thread.join()
        self.socket.sendto(b"\x1b5", ("127.0.0.1", self.port))  # its exit request
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def __exit__(self, *exc):
        if not self.stopping.is_set():
            self.stop()
        self.line.__exit__(*exc)

    def _send(self):
        log = ShimLog(self.line.log, self.line.device)
        n = 0
        while not self.stopping.is_set():
            started = time.monotonic_ns()
            text = parameter_file.MESSAGES[n % len(parameter_file.MESSAGES)]
            self.starts.append((started, text))
            self.socket.sendto(text.encode(), ("127.0.0.1", self.port))
            n += 1
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                time.sleep(0.02)
                log.poll()
                change = log.last_change
                if change and change[0] > started and not change[1]:
                    if time.monotonic_ns() - change[0] > CWDAEMON_QUIET_SECONDS * 1e9:
                        break
            else:
                self.error = "cwdaemon did not key %s" % self.line.device
                return
            self.stopping.wait(self.rng.uniform(0.0, 0.6))

    def messages(self):
        """Each text sent and its edges, in the order sent."""
        if self.error:
            raise RuntimeError(self.error)
        found = edges.read_log(self.line.log, self.line.device)
        bounds = [t for t, _ in self.starts] + [float("inf")]
        return [
            (text, [e for e in found if bounds[i] < e[0] < bounds[i + 1]]) for i, (_, text) in enumerate(self.starts)
        ]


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
    """Every core busy for as long as it lives: stress-ng --cpu N where it is
    installed, else one Python busy loop per core."""

    def __init__(self):
        cores = os.cpu_count() or 1
        if STRESS_NG:
            self.argvs = [[STRESS_NG, "--cpu", str(cores), "--quiet"]]
            self.what = "stress-ng --cpu %d" % cores
        else:
            self.argvs = [[sys.executable, "-c", "while True: pass"]] * cores
            self.what = "a busy loop on each of %d cores" % cores

    def __enter__(self):
        self.loops = [subprocess.Popen(argv, stdout=subprocess.DEVNULL) for argv in self.argvs]
        time.sleep(0.5)
        return self

    def __exit__(self, *exc):
        for p in self.loops:
            p.terminate()
        for p in self.loops:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def us(ns):
    """Microseconds; milliseconds from 10 ms on (cwdaemon's drift)."""
    if abs(ns) >= 10_000_000:
        return "%.1f ms" % (ns / 1e6)
    return "%.1f µs" % (ns / 1000)


def one_run(options, seed, keep):
    """One run: varno and cwdaemon keying side by side, the sleeper beside
    them. Gives the figures of each."""
    cw = None
    with Sleeper() as floor:
        cwdaemon = (
            Cwdaemon(options.cwdaemon, options.shim, seed, keep and keep + "-cwdaemon.log")
            if options.cwdaemon
            else contextlib.nullcontext()
        )
        with cwdaemon:
            found, real_time, messages = send_messages(
                options.binary, options.shim, options.keying_seconds, seed, keep and keep + "-varno.log"
            )
            if options.cwdaemon:
                cwdaemon.stop()
                try:
                    cw = edges.analyse_messages(cwdaemon.messages(), 1.2e9 / CWDAEMON_WPM, CWDAEMON_WORD_UNITS)
                except (RuntimeError, ValueError) as e:  # varno's figures stand without it
                    print("  cwdaemon: %s" % e, file=sys.stderr)
    if not floor.figures:
        raise RuntimeError("the floor sleeper gave nothing")
    varno = edges.analyse(found)
    varno.update(real_time=real_time, messages=messages)
    return {"varno": varno, "cwdaemon": cw, "sleeper": floor.figures}


def run_set(options, busy, seed0):
    runs = []
    keep = options.keep_logs
    if keep:
        os.makedirs(keep, exist_ok=True)
    label = "busy" if busy else "idle"
    load = BusyCores() if busy else contextlib.nullcontext()
    with load:
        for i in range(options.keying_runs):
            name = keep and os.path.join(keep, "keying-%s-%02d" % (label, i + 1))
            figures = one_run(options, seed0 + i, name)
            runs.append(figures)
            print("  keying %s run %d of %d: %s" % (label, i + 1, options.keying_runs, brief(figures)), file=sys.stderr)
            if name:
                with open(name + ".json", "w") as f:
                    json.dump(figures, f)
    return runs, (load.what if busy else None)


def brief(figures):
    v = figures["varno"]
    return "varno %d edges, %d wrong, %d early, %d late > 0.5 ms (%d unexplained), %d moves, p99 %s" % (
        v["edges"],
        v["wrong_length"],
        v["early"],
        len(v["late_times"]),
        unexplained(v["late_times"], figures["sleeper"]["late_times"]),
        v["moves"],
        us(v["p99"]),
    )


def pooled(runs, subject, key):
    return sorted(x for r in runs if r[subject] for x in r[subject][key])


def rows(runs, busy_what=None, seconds=None):
    """The table rows of one set of runs."""
    cw_runs = [r for r in runs if r["cwdaemon"]]
    name = "keying, %s, %d × %.0f s" % (
        "every core busy (%s), call field typed" % busy_what if busy_what else "idle, call field typed",
        len(runs),
        seconds,
    )

    def total(subject, key, among=runs):
        return sum(r[subject][key] for r in among)

    def runs_with(subject, key, among=runs):
        return sum(1 for r in among if r[subject][key])

    v_late = sum(len(r["varno"]["late_times"]) for r in runs)
    v_unexplained = sum(unexplained(r["varno"]["late_times"], r["sleeper"]["late_times"]) for r in runs)
    s_lateness = pooled(runs, "sleeper", "lateness")
    s_late = sum(len(r["sleeper"]["late_times"]) for r in runs)
    half = edges.PERIOD_NS / 2
    v_lateness = pooled(runs, "varno", "lateness")
    s_p99 = edges.percentile(s_lateness, 0.99)
    worst_p99 = max(r["varno"]["p99"] for r in runs)
    cw = {}

    def cw_value(text):
        return {"cwdaemon": text} if cw_runs else {}

    if cw_runs:
        cw_lateness = pooled(cw_runs, "cwdaemon", "lateness")
        cw_late = sum(len(r["cwdaemon"]["late_times"]) for r in cw_runs)
        cw_unexplained = sum(unexplained(r["cwdaemon"]["late_times"], r["sleeper"]["late_times"]) for r in cw_runs)
        drifts = sorted(abs(r["cwdaemon"]["drift_p50"]) for r in cw_runs)
        cw = {
            "messages": "%d / %d (%d not keyed as the text; %d runs of %d timed)"
            % (
                total("cwdaemon", "messages", cw_runs),
                total("cwdaemon", "edges", cw_runs),
                total("cwdaemon", "garbled", cw_runs),
                len(cw_runs),
                len(runs),
            ),
            "wrong": "%d (in %d runs)" % (total("cwdaemon", "wrong_length", cw_runs), runs_with("cwdaemon", "wrong_length", cw_runs)),
            "off": "%d (in %d runs)" % (total("cwdaemon", "off_length", cw_runs), runs_with("cwdaemon", "off_length", cw_runs)),
            "early": "%d" % total("cwdaemon", "early", cw_runs),
            "late": "%d / %d" % (cw_late, cw_late - cw_unexplained),
            "lateness": " / ".join(us(edges.percentile(cw_lateness, q)) for q in (0.5, 0.99)) + " / " + us(cw_lateness[-1]),
            "drift": "%s / %s (a message)" % (ms(edges.percentile(drifts, 0.5)), ms(max(abs(r["cwdaemon"]["drift_max"]) for r in cw_runs))),
            "span": us(sum(r["cwdaemon"]["span_mean"] * r["cwdaemon"]["elements"] for r in cw_runs) / max(1, total("cwdaemon", "elements", cw_runs))),
        }
    idle = busy_what is None
    return [
        report.Row(
            name,
            "messages / edges (the sleeper: wake-ups)",
            varno="%d / %d" % (total("varno", "messages"), total("varno", "edges")),
            **cw_value(cw.get("messages")),
            sleeper="%d" % len(s_lateness),
        ),
        report.Row(
            name,
            "elements of the wrong length",
            varno="%d (in %d runs)" % (total("varno", "wrong_length"), runs_with("varno", "wrong_length")),
            **cw_value(cw.get("wrong")),
            target="0",
        ),
        report.Row(
            name,
            "elements off their length by more than 0.5 ms",
            varno="%d (in %d runs)" % (total("varno", "off_length"), runs_with("varno", "off_length")),
            **cw_value(cw.get("off")),
        ),
        report.Row(
            name,
            "edges early: more than 0.25 ms before the run's typical edge (cwdaemon: its place); earlier reads as late",
            varno="%d" % total("varno", "early"),
            **cw_value(cw.get("early")),
            target="0",
        ),
        report.Row(
            name,
            "edges late by more than 0.5 ms / of them with the sleeper as late within 100 ms (the sleeper: its wake-ups late by more than 0.5 ms)",
            varno="%d / %d" % (v_late, v_late - v_unexplained),
            **cw_value(cw.get("late")),
            sleeper="%d" % s_late,
            target="only where the sleeper was as late",
        ),
        report.Row(
            name,
            "edges late by more than half a period / grid moves or restarts, seen from the edges",
            varno="%d / %d" % (total("varno", "late_half"), total("varno", "moves")),
            sleeper="%d / -" % sum(1 for x in s_lateness if x > half),
            target="counted",
        ),
        report.Row(
            name,
            "edge lateness p50 / p99 / max (all runs' edges; worst run's p99)",
            varno="%s / %s / %s (%s)"
            % (
                us(edges.percentile(v_lateness, 0.5)),
                us(edges.percentile(v_lateness, 0.99)),
                us(v_lateness[-1]),
                us(worst_p99),
            ),
            **cw_value(cw.get("lateness")),
            sleeper=" / ".join(us(edges.percentile(s_lateness, q)) for q in (0.5, 0.99)) + " / " + us(s_lateness[-1]),
            target="p99 ≤ 50 µs" if idle else "p99 ≤ 1.2 × the sleeper's: %s" % us(1.2 * s_p99),
        ),
        report.Row(
            name,
            "drift apart from the grid moves / with them, largest of a run (cwdaemon: median / largest of a message)",
            varno="%s / %s"
            % (
                us(max((r["varno"]["drift_unmoved"] for r in runs), key=abs)),
                us(max((r["varno"]["drift"] for r in runs), key=abs)),
            ),
            **cw_value(cw.get("drift")),
            target="0 apart from the moves",
        ),
        report.Row(
            name,
            "key-down longer than its ticks (cwdaemon: its units), mean",
            varno=us(sum(r["varno"]["span_mean"] * r["varno"]["elements"] for r in runs) / max(1, total("varno", "elements"))),
            **cw_value(cw.get("span")),
        ),
        report.Row(
            name,
            "timer thread SCHED_FIFO in every run (the sleeper: granted)",
            varno="yes" if all(r["varno"]["real_time"] for r in runs) else "no",
            sleeper="yes" if all(r["sleeper"]["fifo"] for r in runs) else "no",
        ),
    ]


def ms(ns):
    return "%.2f ms" % (ns / 1e6)


def winkey_rows(options):
    """The WinKeyer device fed by a dry run at the text's schedule, against
    the emulator holding its bytes to the host back by the USB latency:
    the gaps the host adds between characters at 20-50 WPM, a stop in the
    tap to 0A at the keyer, the keyer's idle to the busy state cleared,
    characters keyed after a kill -9 of the host, DTR moves."""
    if not options.winkey_bench or not os.path.exists(options.winkey_bench):
        return []
    out = subprocess.run(
        [options.winkey_bench, "--latency", str(options.winkey_latency)],
        capture_output=True,
        text=True,
        timeout=600,
        check=True,
    ).stdout
    figures = json.loads(out)
    name = "keying: WinKeyer (%d ms USB latency)" % figures["latency_ms"]
    speeds = figures["speeds"]
    gaps = ", ".join("%d WPM %.2f ms" % (s["wpm"], s["gap_worst_ms"]) for s in speeds)
    whole = all(s["keyed"] == figures["text"] and s["gaps"] > 0 for s in speeds)
    stop = figures["stop_to_clear_ms"]
    idle = figures["idle_to_busy_cleared_ms"]
    kills = figures["characters_after_kill"]
    return [
        report.Row(name, "texts keyed whole, every gap scored", varno="yes" if whole else "no", target="yes"),
        report.Row(name, "worst gap between characters against the schedule", varno=gaps, target="±2 ms"),
        report.Row(
            name,
            "a stop in the tap to 0A at the keyer, p50 / max (%d stops)" % stop["count"],
            varno="%.2f / %.2f ms" % (stop["p50"], stop["max"]),
            target="≤ 5 ms",
        ),
        report.Row(
            name,
            "the keyer's C0 on the wire to the busy state cleared (the CQ pause's start), max",
            varno="%.2f ms" % max(idle) if idle else "-",
            target="±20 ms",
        ),
        report.Row(
            name,
            "characters keyed after kill -9 of the host, max of %d" % len(kills),
            varno="%d" % max(kills) if kills else "-",
            target="≤ 2",
        ),
        report.Row(name, "DTR moves on the WinKeyer's port", varno="%d" % figures["dtr_moves"], target="0"),
    ]


def run(options):
    if options.winkey_only:
        return winkey_rows(options) + winkey_real_rows(options)
    if not os.path.exists(options.shim):
        raise SystemExit("no TIOCM shim at %s (cmake --build build --target tiocm_shim)" % options.shim)
    report.SUBJECT_TITLES["sleeper"] = "SCHED_FIFO sleeper at 200.30 Hz (floor)"
    if options.cwdaemon:
        report.SUBJECT_TITLES["cwdaemon"] = cwdaemon_version(options.cwdaemon)
    runs, _ = run_set(options, busy=False, seed0=1)
    result = rows(runs, None, options.keying_seconds)
    if not options.idle_only:
        runs, what = run_set(options, busy=True, seed0=101)
        result += rows(runs, what, options.keying_seconds)
    result += winkey_rows(options)
    return result + winkey_real_rows(options)


def winkey_real_rows(options):
    """The real varno keying the emulator: a key written to the terminal's
    pty to 0A on the keyer's wire, and the CQ loop's pause from C0."""
    if not options.winkey_emulator or not os.path.exists(options.winkey_emulator):
        return []
    figures = winkey_session.measure(
        options.binary,
        options.winkey_emulator,
        options.shim,
        options.winkey_latency,
        options.winkey_trials,
        options.winkey_loops,
    )
    if options.keep_logs:
        with open(os.path.join(options.keep_logs, "winkey-real.json"), "w") as f:
            json.dump(figures, f)
    return winkey_session.rows(figures, options.winkey_latency)


def cwdaemon_version(path):
    try:
        out = subprocess.run([path, "-V"], capture_output=True, text=True, timeout=10).stdout
    except (OSError, subprocess.SubprocessError):
        return "cwdaemon"
    m = re.search(r"(\d+(\.\d+)+)", out)
    return "cwdaemon " + m.group(1) if m else "cwdaemon"


if __name__ == "__main__":
    report.main_for(__import__(__name__), __doc__.splitlines()[0])
