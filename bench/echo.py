#!/usr/bin/env python3
"""Key echo: the time from writing a key to the harness until its
character stands on the harness's screen, and the bytes the program writes
for each key.

The keys are words of six random letters typed into the call field, each
erased again with Backspace, with pauses of 5 to 35 ms between keys so that
the keys land at every phase of a program's own loop. Only the letters are
timed; the output bytes are counted over the whole typing, Backspaces and
all, and divided by every key typed. The kernel floor is `cat` on the same
harness, whose echo the terminal driver makes; TLF types into its call
field the same way.
"""

import random

import report
import tlf_session
import varno_session
from pty_harness import PtyProgram

NAME = "echo"
WORD = 6
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
GAP_SECONDS = (0.005, 0.035)
BACKSPACE = "\x7f"


def add_arguments(parser):
    parser.add_argument("--keys", type=int, default=240, help="letters timed for each program (default 240)")


def measure(program, keys, seed=1):
    """Types into the field at the cursor of a quiet screen; gives the
    latencies in ns and the output bytes per key."""
    program.quiet(0.3)
    row, column = program.screen.row, program.screen.column
    if program.screen.at(row, column, WORD).strip():
        raise RuntimeError("the field at the cursor is not empty:\n" + program.screen.text())
    rng = random.Random(seed)
    latencies = []
    typed = 0
    before = program.output
    while len(latencies) < keys:
        word = "".join(rng.choice(LETTERS) for _ in range(WORD))
        for k, letter in enumerate(word):
            sent = program.type(letter)
            seen = program.wait_until(
                lambda s, at=column + k, letter=letter: s.cells[row][at] == letter, 5.0, "the echo of %r" % letter
            )
            latencies.append(seen - sent)
            typed += 1
            program.drain(rng.uniform(*GAP_SECONDS))
        for k in reversed(range(WORD)):
            program.type(BACKSPACE)
            program.wait_until(lambda s, at=column + k: s.cells[row][at] == " ", 5.0, "a Backspace")
            typed += 1
            program.drain(rng.uniform(*GAP_SECONDS))
    return {"latencies": latencies, "bytes_per_key": (program.output - before) / typed, "keys": len(latencies)}


def measure_varno(binary, keys):
    session = varno_session.Session(binary)
    try:
        session.to_main_screen()
        return measure(session.program, keys)
    finally:
        session.close()


def measure_floor(keys):
    program = PtyProgram(["cat"])
    try:
        return measure(program, keys)
    finally:
        program.stop()


def measure_tlf(path, keys):
    session = tlf_session.Session(path)
    try:
        session.to_main_screen()
        return measure(session.program, keys)
    finally:
        session.close()


def rows(found):
    name = "key echo, %d keys" % found["varno"]["keys"]
    return [
        report.Row(
            name,
            "write → character on screen, p50 / p99 / max",
            **{subject: report.spread(f["latencies"]) for subject, f in found.items()}
        ),
        report.Row(name, "output bytes per key", **{s: "%.1f" % f["bytes_per_key"] for s, f in found.items()}),
    ]


def run(options):
    found = {"varno": measure_varno(options.binary, options.keys), "floor": measure_floor(options.keys)}
    if report.tlf_wanted(options):
        found["tlf"] = measure_tlf(options.tlf, options.keys)
    return rows(found)


if __name__ == "__main__":
    report.main_for(__import__(__name__), __doc__.splitlines()[0])
