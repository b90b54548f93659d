#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Esc to "\\stop_morse" on the radio's keyer through rigctld.

    bench/rig_keying.py [--rig-bench build/varno_rig_keying_bench] [--rig-trials 1000]

The device is driven as the keyer's tick drives it: a word sent and the
next begun, then a stop pushed into the character tap; the recording
rigctld stand-in timestamps the "\\stop_morse" it reads on its loopback
socket. Build first: `cmake --build build --target varno_rig_keying_bench`.
"""

import os
import re
import subprocess

import report

NAME = "rig_keying"
DEFAULT_BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "varno_rig_keying_bench")


def add_arguments(parser):
    parser.add_argument("--rig-bench", default=DEFAULT_BENCH, help="the driver program (default: build/)")
    parser.add_argument("--rig-trials", type=int, default=1000, help="stops measured (default 1000)")


def run(options):
    if not os.access(options.rig_bench, os.X_OK):
        raise SystemExit(
            "no driver at %s (cmake --build build --target varno_rig_keying_bench)" % options.rig_bench
        )
    out = subprocess.run(
        [options.rig_bench, str(options.rig_trials)], capture_output=True, text=True, timeout=600, check=True
    ).stdout
    m = re.search(r"trials (\d+) p50_us (\d+) p90_us (\d+) p99_us (\d+) max_us (\d+)", out)
    if not m:
        raise SystemExit("the driver said: %s" % out.strip())
    trials, p50, _, p99, top = (int(g) for g in m.groups())
    return [
        report.Row(
            NAME,
            "Esc to `\\stop_morse` at the rigctld stand-in, p50 / p99 / max (%d stops)" % trials,
            varno="%.3f / %.3f / %.3f ms" % (p50 / 1000, p99 / 1000, top / 1000),
            target="≤ 5 ms",
        )
    ]


if __name__ == "__main__":
    report.main_for(__import__(__name__), __doc__.splitlines()[0])
