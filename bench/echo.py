#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Key echo: the time from writing a key to the harness until its
character stands on the harness's screen, and the bytes the program writes
for each key.

The keys are words of six random letters typed into the call field, each
erased again with Backspace, with pauses of 5 to 35 ms between keys so that
the keys land at every phase of a program's own loop. Only the letters are
timed; the output bytes of a key are what the program wrote from it until
the next key, counted apart for the letters and the Backspaces. The kernel floor is `cat` on the same
harness, whose echo the terminal driver makes; TLF types into its call
field the same way.
"""

import random

import report
import tlf_session
import varno_session

NAME = "echo"
WORD = 6
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
GAP_SECONDS = (0.005, 0.035)
BACKSPACE = "\x7f"


def add_arguments(parser):
    parser.add_argument("--keys", type=int, default=240, help="letters timed for each program (default 240)")


def measure(program, keys, seed=1):
    """Types into the field at the cursor of a quiet screen; gives the
    latencies in ns and the output bytes per letter and per Backspace (what
    the program wrote from the key until the next key)."""
    program.quiet(0.3)
    row, column = program.screen.row, program.screen.column
    if program.screen.at(row, column, WORD).strip():
        raise RuntimeError("the field at the cursor is not empty:\n" + program.screen.text())
    rng = random.Random(seed)
    latencies = []
    output = {"letter": [0, 0], "backspace": [0, 0]}  # bytes, keys

    def key(kind, text, condition, what):
        before = program.output
        sent = program.type(text)
        seen = program.wait_until(condition, 5.0, what)
        program.drain(rng.uniform(*GAP_SECONDS))
        output[kind][0] += program.output - before
        output[kind][1] += 1
        return seen - sent

    while len(latencies) < keys:
        word = "".join(rng.choice(LETTERS) for _ in range(WORD))
        for k, letter in enumerate(word):
            latencies.append(
                key(
                    "letter",
                    letter,
                    lambda s, at=column + k, letter=letter: s.cells[row][at] == letter,
                    "the echo of %r" % letter,
                )
            )
        for k in reversed(range(WORD)):
            key("backspace", BACKSPACE, lambda s, at=column + k: s.cells[row][at] == " ", "a Backspace")
    return {
        "latencies": latencies,
        "keys": len(latencies),
        "per_letter": output["letter"][0] / output["letter"][1],
        "per_backspace": output["backspace"][0] / output["backspace"][1],
    }


def rows(found):
    name = "key echo, %d keys" % found["varno"]["keys"]
    floor_p99 = report.percentile(found["floor"]["latencies"], 0.99)
    return [
        report.Row(
            name,
            "write → character on screen, p50 / p99 / max",
            target="p99 within 0.3 ms of the floor's: ≤ %s" % report.ms(floor_p99 + 300_000),
            **{subject: report.spread(f["latencies"]) for subject, f in found.items()}
        ),
        report.Row(
            name,
            "output bytes per letter / per Backspace",
            **{s: "%.1f / %.1f" % (f["per_letter"], f["per_backspace"]) for s, f in found.items()}
        ),
    ]


def run(options):
    def typed(session):
        return varno_session.measured(session, lambda program: measure(program, options.keys))

    found = {"varno": typed(varno_session.Session(options.binary)), "floor": typed(varno_session.Floor())}
    if report.tlf_wanted(options):
        found["tlf"] = typed(tlf_session.Session(options.tlf))
    return rows(found)


if __name__ == "__main__":
    report.main_for(__import__(__name__), __doc__.splitlines()[0])
