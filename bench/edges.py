# SPDX-License-Identifier: GPL-3.0-or-later
"""Keying edges against the ideal schedule of the timer grid.

The engine steps on ten of every eleven IRQ0s of a grid of 1193182 / 5957
Hz (200.30 Hz): engine tick k comes with IRQ0 number k + floor(k / 10). Every
key-down and key-up belongs to one engine tick, so every edge should lie on
the grid, late only by the wake-up of the timer thread and the ioctl.

The grid's phase is unknown from outside, so each edge is placed on the IRQ0
nearest to where the edge before it leads: the number of periods between two
edges is the rounded distance. Errors are then taken against the grid through
the first edge, and given as lateness beyond the earliest edge (the grid
itself is never early: its deadlines are absolute).
"""

PIT_HZ = 1193182
KEYER_DIVISOR = 5957
PERIOD_NS = KEYER_DIVISOR * 1e9 / PIT_HZ  # 4992532.57 ns
CHAIN_EVERY = 11  # the eleventh IRQ0 goes to the BIOS handler, never keys


def read_log(path, device):
    """The DTR changes of `device` in a TIOCM shim log.

    Each line is `<monotonic ns> <DTR> <RTS> <cause> <pty path>`; only lines
    of `device` whose DTR differs from the one before count.
    """
    edges = []
    dtr = None
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 5 or fields[4] != device:
                continue
            state = fields[1] == "1"
            if state != dtr:
                edges.append((int(fields[0]), state))
                dtr = state
    return edges


def percentile(sorted_values, fraction):
    if not sorted_values:
        return float("nan")
    index = min(len(sorted_values) - 1, max(0, int(round(fraction * (len(sorted_values) - 1)))))
    return sorted_values[index]


def place_on_grid(times, period=PERIOD_NS):
    """IRQ0 numbers of the edges, the first being 0."""
    numbers = [0]
    for before, after in zip(times, times[1:]):
        numbers.append(numbers[-1] + int(round((after - before) / period)))
    return numbers


def engine_ticks(numbers):
    """Engine tick numbers of the edges' IRQ0s, and the edges that fell on
    the chained IRQ0 (which never keys).

    The chained phase is the one of the eleven that the fewest edges hit.
    """
    hits = [0] * CHAIN_EVERY
    for n in numbers:
        hits[n % CHAIN_EVERY] += 1
    chained = min(range(CHAIN_EVERY), key=lambda r: hits[r])

    def engine(n):
        chained_before = (n - chained) // CHAIN_EVERY + 1 if n >= chained else 0
        return n - chained_before

    return [engine(n) for n in numbers], hits[chained]


def analyse(edges, dot_ticks=9, dash_ticks=28, period=PERIOD_NS, ends=20):
    """Figures of a run of edges [(ns, key_down), ...].

    lateness p50, p99, max (ns) beyond the earliest edge; drift (ns): the
    median error of the last `ends` edges less that of the first ones;
    spans of key-down that are neither a dot nor a dash in engine ticks;
    edges on the chained IRQ0.
    """
    if len(edges) < 2:
        raise ValueError("fewer than two edges: nothing was keyed")
    times = [t for t, _ in edges]
    numbers = place_on_grid(times, period)
    errors = [(t - times[0]) - n * period for t, n in zip(times, numbers)]
    earliest = min(errors)
    lateness = sorted(e - earliest for e in errors)
    k = min(ends, len(errors) // 2)
    first = sorted(errors[:k])
    last = sorted(errors[-k:])
    ticks, on_chained = engine_ticks(numbers)
    wrong = 0
    elements = 0
    for i in range(len(edges) - 1):
        if edges[i][1] and not edges[i + 1][1]:
            elements += 1
            if ticks[i + 1] - ticks[i] not in (dot_ticks, dash_ticks):
                wrong += 1
    return {
        "edges": len(edges),
        "elements": elements,
        "seconds": (times[-1] - times[0]) / 1e9,
        "p50": percentile(lateness, 0.50),
        "p99": percentile(lateness, 0.99),
        "max": lateness[-1],
        "drift": percentile(last, 0.5) - percentile(first, 0.5),
        "wrong_length": wrong,
        "on_chained": on_chained,
    }
