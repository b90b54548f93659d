"""One Markdown table for a run of benchmarks.

Each benchmark gives rows: what is measured, and one value per subject
(varno, the kernel floor, later other loggers). The columns are the
subjects in the order they first appear.
"""

import argparse
import datetime
import os

import varno_session


class Row:
    def __init__(self, benchmark, measure, **values):
        self.benchmark = benchmark
        self.measure = measure
        self.values = values  # subject -> text


SUBJECT_TITLES = {
    "varno": "varno",
    "floor": "kernel floor (`cat`)",
}


def table(rows, heading=True):
    subjects = []
    for row in rows:
        for subject in row.values:
            if subject not in subjects:
                subjects.append(subject)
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


def main_for(benchmark, description):
    """The command line of a benchmark run alone."""
    parser = argparse.ArgumentParser(description=description)
    common_arguments(parser)
    benchmark.add_arguments(parser)
    options = parser.parse_args()
    if not os.access(options.binary, os.X_OK):
        parser.error("no varno executable at %s (build it first: scripts/run builds build/varno)" % options.binary)
    print(table(benchmark.run(options)))
