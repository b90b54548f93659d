# SPDX-License-Identifier: GPL-3.0-or-later
"""One Markdown table for a run of benchmarks.

Each benchmark gives rows: what is measured, and one value per subject
(varno, the kernel floor, TLF) and the target where there is one. The
columns are the subjects in the order they first appear, the target last.
"""

import argparse
import datetime
import os

import tlf_session
import varno_session


class Row:
    def __init__(self, benchmark, measure, **values):
        self.benchmark = benchmark
        self.measure = measure
        self.values = values  # subject -> text


SUBJECT_TITLES = {
    "varno": "varno",
    "floor": "kernel floor (`cat`)",
    "tlf": "TLF",
    "durable": "durable floor (`durable_floor`: the same syncs, nothing else)",
    "target": "target",
}


def percentile(values, fraction):
    """The value at `fraction` (0 to 1) of the sorted values, the nearest rank."""
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    return ordered[min(len(ordered) - 1, max(0, int(round(fraction * (len(ordered) - 1)))))]


def ms(ns):
    """A duration in ns as milliseconds, three digits below 1 ms."""
    value = ns / 1e6
    if value < 1:
        return "%.3f ms" % value
    if value < 100:
        return "%.2f ms" % value
    return "%.0f ms" % value


def spread(durations_ns):
    """p50 / p99 / max of durations in ns, as milliseconds."""
    numbers = [percentile(durations_ns, 0.5), percentile(durations_ns, 0.99), max(durations_ns)]
    return " / ".join(ms(n)[:-3] for n in numbers) + " ms"


def mebibytes(n):
    return "%.1f MiB" % (n / 1048576)


def table(rows, heading=True):
    subjects = []
    for row in rows:
        for subject in row.values:
            if subject not in subjects:
                subjects.append(subject)
    if "target" in subjects:  # the last column, whoever gave it first
        subjects.remove("target")
        subjects.append("target")
    lines = []
    if heading:
        lines.append("Machine: %s  " % varno_session.machine())
        lines.append("Date: %s  " % datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"))
        lines.append("Commit: %s" % varno_session.commit())
        lines.append("")
    titles = ["benchmark", "measured"] + [SUBJECT_TITLES.get(s, s) for s in subjects]
    lines.append("| " + " | ".join(titles) + " |")
    lines.append("|" + "|".join("---" for _ in titles) + "|")
    for row in rows:
        cells = [row.benchmark, row.measure] + [row.values.get(s, "") for s in subjects]
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def common_arguments(parser):
    parser.add_argument(
        "--binary",
        default=varno_session.DEFAULT_BINARY,
        help="the varno executable (default: build/varno)",
    )
    parser.add_argument(
        "--tlf",
        default=tlf_session.binary(),
        help="TLF for the comparison column (default: tlf on the PATH, when installed)",
    )
    parser.add_argument("--no-tlf", dest="tlf", action="store_const", const=None, help="leave TLF out")


def tlf_wanted(options):
    return bool(getattr(options, "tlf", None))


def main_for(benchmark, description):
    """The command line of a benchmark run alone."""
    parser = argparse.ArgumentParser(description=description)
    common_arguments(parser)
    benchmark.add_arguments(parser)
    options = parser.parse_args()
    if not os.access(options.binary, os.X_OK):
        parser.error("no varno executable at %s (build it first: scripts/run builds build/varno)" % options.binary)
    if options.tlf:
        SUBJECT_TITLES["tlf"] = tlf_session.version(options.tlf)
    print(table(benchmark.run(options)))
