# SPDX-License-Identifier: GPL-3.0-or-later
"""Keying edges against the ideal schedule of the timer grid.

The engine steps on ten of every eleven IRQ0s of a grid of 1193182 / 5957
Hz (200.30 Hz): engine tick k comes with IRQ0 number k + floor(k / 10). Every
key-down and key-up belongs to one engine tick, so every edge should lie on
the grid, late only by the wake-up of the timer thread and the ioctl.

The grid's phase is unknown from outside: it is taken from the edges that
are near it (the median of their distances from the grid through the
first edge). The grid is never early (its deadlines are absolute), so an
edge is placed on the IRQ0 at or before it, allowing a tenth of a period
of error in the phase: an edge 3.3 ms late is 3.3 ms late, not 1.7 ms
early on the next IRQ0. The timer times what follows a key edge woken more
than half a period late from that edge; such an edge moves the grid the
rest of the run is measured against (when the next edge is nearer the
moved grid than the old one). Lateness is given beyond the earliest edge.
"""

PIT_HZ = 1193182
KEYER_DIVISOR = 5957
PERIOD_NS = KEYER_DIVISOR * 1e9 / PIT_HZ  # 4992532.57 ns
CHAIN_EVERY = 11  # the eleventh IRQ0 goes to the BIOS handler, never keys
LATE_NS = 500_000  # an edge this late is told beside the sleeper's wake-ups
# An element whose key-down is off its length by more than this is counted
# apart from those of the wrong length (off by half a period or more).
OFF_NS = 500_000
# An edge this much before the run's typical one is early. Only half the
# phase error: an edge more than a tenth of a period before its IRQ0 is
# placed on the IRQ0 before, as late by more than half a period.
EARLY_NS = 250_000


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


PHASE_ERROR = 0.1  # of a period (0.5 ms): an edge this much before the grid is early


def place_late(times, period=PERIOD_NS, ends=20):
    """IRQ0 numbers, errors (ns past the IRQ0's deadline), grid moves and
    the sum of the moves (ns) of the edges: the grid through the first
    `ends` edges, never early, moved by edges late by more than half a
    period that the next edge follows."""
    rounded = place_on_grid(times, period)
    near = sorted((t - times[0]) - n * period for t, n in list(zip(times, rounded))[:ends])
    anchor = times[0] + percentile(near, 0.5)
    start_anchor = anchor

    def place(t, at):
        n = int((t - at) // period + (1 if ((t - at) % period) >= (1 - PHASE_ERROR) * period else 0))
        return n, (t - at) - n * period

    numbers, errors, moves = [], [], 0
    for i, t in enumerate(times):
        n, error = place(t, anchor)
        if error > period / 2 and i + 1 < len(times):
            moved = anchor + error
            _, on_old = place(times[i + 1], anchor)
            _, on_moved = place(times[i + 1], moved)
            if abs(on_moved) < abs(on_old):
                anchor = moved
                moves += 1
        numbers.append(n)
        errors.append(error)
    start = numbers[0]
    return [n - start for n in numbers], errors, moves, anchor - start_anchor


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
    median error of the last `ends` edges less that of the first ones, with
    the grid moves and (drift_unmoved) apart from them;
    spans of key-down that are neither a dot nor a dash in engine ticks, or
    off their IRQ0s by more than half a period, and the mean of the spans'
    times against their IRQ0s; edges on the chained IRQ0; edges more than
    EARLY_NS before the run's median edge (early); edges late by more than
    half a period, the times of those late by more than LATE_NS, and the
    grid moves.
    """
    if len(edges) < 2:
        raise ValueError("fewer than two edges: nothing was keyed")
    times = [t for t, _ in edges]
    numbers, errors, moves, moved_ns = place_late(times, period, ends)
    earliest = min(errors)
    lateness = sorted(e - earliest for e in errors)
    k = min(ends, len(errors) // 2)
    first = sorted(errors[:k])
    last = sorted(errors[-k:])
    ticks, on_chained = engine_ticks(numbers)
    wrong = 0
    off = 0
    elements = 0
    span_errors = 0.0
    for i in range(len(edges) - 1):
        if edges[i][1] and not edges[i + 1][1]:
            elements += 1
            # Its IRQ0s, and its time against them: a key-down keyed late
            # on a grid that did not move is short by the lateness.
            span_error = (times[i + 1] - times[i]) - (numbers[i + 1] - numbers[i]) * period
            span_errors += span_error
            if ticks[i + 1] - ticks[i] not in (dot_ticks, dash_ticks) or abs(span_error) > period / 2:
                wrong += 1
            if abs(span_error) > OFF_NS:
                off += 1
    # Early against the run's own grid: its median edge, as the timer's
    # wake-ups come late by about as much each time.
    typical = percentile(sorted(errors), 0.5)
    return {
        "edges": len(edges),
        "elements": elements,
        "seconds": (times[-1] - times[0]) / 1e9,
        "p50": percentile(lateness, 0.50),
        "p99": percentile(lateness, 0.99),
        "max": lateness[-1],
        "drift": percentile(last, 0.5) + moved_ns - percentile(first, 0.5),
        "drift_unmoved": percentile(last, 0.5) - percentile(first, 0.5),
        "wrong_length": wrong,
        "off_length": off,
        "on_chained": on_chained,
        "lateness": lateness,
        "early": sum(1 for e in errors if e < typical - EARLY_NS),
        "span_mean": span_errors / elements if elements else float("nan"),
        "late_half": sum(1 for e in lateness if e > period / 2),
        "late_times": [t for t, e in zip(times, errors) if e - earliest > LATE_NS],
        "moves": moves,
    }


MORSE = dict(
    zip(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/?=",
        ".- -... -.-. -.. . ..-. --. .... .. .--- -.- .-.. -- -. --- .--. --.- .-. ... - ..- ...- .-- -..- -.-- --.. "
        "----- .---- ..--- ...-- ....- ..... -.... --... ---.. ----. -..-. ..--.. -...-".split(),
    )
)


def ideal_units(text, word_units=7):
    """The key-down and key-up edges of `text` in units from the first
    key-down, in the standard timing: dot 1, dash 3, 1 between elements, 3
    between characters, `word_units` (7) between words."""
    places, k = [], 0
    for w, word in enumerate(text.split()):
        if w:
            k += word_units
        for c, ch in enumerate(word.upper()):
            if c:
                k += 3
            for e, element in enumerate(MORSE[ch]):
                if e:
                    k += 1
                places.append(k)
                k += 1 if element == "." else 3
                places.append(k)
    return places


def analyse_messages(messages, unit_ns, word_units=7, tolerance=PERIOD_NS / 2):
    """Figures of a keyer without a tick grid, timed message by message:
    `messages` is a list of (text, edges) with edges [(ns, key_down), ...],
    `unit_ns` the dot of its speed and `word_units` its space between
    words.

    Each edge's place is its text's ideal schedule (ideal_units) from the
    message's first key-down, and its error its time past that place; a
    message whose edges are not its text's is counted and left out.
    Lateness (ns) is the error beyond the earliest of all; drift is the
    error of each message's last edge; a key-down more than `tolerance` off
    its length is of the wrong length; an edge more than EARLY_NS before
    its place is early, one more than LATE_NS past it late.
    """
    errors, drifts, late_times, spans = [], [], [], []
    wrong = off = edges_seen = garbled = 0
    for text, message in messages:
        places = ideal_units(text, word_units)
        if not message:
            continue
        if len(message) != len(places) or not all(d == (i % 2 == 0) for i, (_, d) in enumerate(message)):
            garbled += 1
            continue
        start = message[0][0]
        edges_seen += len(message)
        for (t, _), place in zip(message, places):
            error = (t - start) - place * unit_ns
            errors.append(error)
            if error > LATE_NS:
                late_times.append(t)
        drifts.append(errors[-1])
        for i in range(0, len(message), 2):
            span = (message[i + 1][0] - message[i][0]) - (places[i + 1] - places[i]) * unit_ns
            spans.append(span)
            if abs(span) > tolerance:
                wrong += 1
            if abs(span) > OFF_NS:
                off += 1
    if not errors:
        raise ValueError("no message keyed as its text: nothing to time")
    earliest = min(errors)
    lateness = sorted(e - earliest for e in errors)
    drifts.sort()
    return {
        "messages": len(drifts),
        "garbled": garbled,
        "edges": edges_seen,
        "elements": len(spans),
        "lateness": lateness,
        "p50": percentile(lateness, 0.50),
        "p99": percentile(lateness, 0.99),
        "max": lateness[-1],
        "drift_p50": percentile(drifts, 0.5),
        "drift_max": max(drifts, key=abs),
        "span_mean": sum(spans) / len(spans) if spans else float("nan"),
        "wrong_length": wrong,
        "off_length": off,
        "early": sum(1 for e in errors if e < -EARLY_NS),
        "late_times": late_times,
    }
