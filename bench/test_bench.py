#!/usr/bin/env python3
"""Checks of the benchmarks' own arithmetic and parsing, on made-up input:

    python3 -m unittest discover -s bench

No program is run and nothing is timed.
"""

import os
import random
import tempfile
import unittest

import edges
from pty_harness import Screen

# Enough of the Morse table for the made-up messages.
MORSE = {"E": ".", "T": "-", "A": ".-", "N": "-.", "S": "...", "5": ".....", "0": "-----", "=": "-...-"}


def schedule(text, dot=9, dash=28, gap=6, char_gap=28):
    """Engine ticks of the key-down and key-up edges of `text` as the engine
    keys it: a key-down of L ticks per element, G + 2 between elements, C + 3
    between characters, C + G + 5 between words."""
    ticks = []
    k = 0
    for w, word in enumerate(text.split(" ")):
        if w:
            k += (char_gap + gap + 5) - (char_gap + 3)
        for c, ch in enumerate(word):
            if c or w:
                k += char_gap + 3
            for e, element in enumerate(MORSE[ch]):
                if e:
                    k += gap + 2
                ticks.append((k, True))
                k += dot if element == "." else dash
                ticks.append((k, False))
    return ticks


def on_grid(ticks, start_ns=10**12, phase=3, jitter=None, stretch=0.0):
    """The edges at engine ticks `ticks` on the IRQ0 grid: engine tick k at
    IRQ0 k + floor(k / 10), moved by `phase` whole engine ticks; late by
    jitter() ns each; a grid `stretch` times too slow."""
    result = []
    for k, down in ticks:
        k += phase
        n = k + k // 10
        t = start_ns + n * edges.PERIOD_NS * (1 + stretch)
        if jitter:
            t += jitter()
        result.append((int(t), down))
    return result


class EdgesTest(unittest.TestCase):
    def test_an_exact_keyer_is_on_the_grid(self):
        found = edges.analyse(on_grid(schedule("EE TEST 5 0 = AN")))
        self.assertEqual(found["wrong_length"], 0)
        self.assertEqual(found["on_chained"], 0)
        self.assertLess(found["max"], 1.0)  # nanoseconds of rounding
        self.assertLess(abs(found["drift"]), 1.0)

    def test_lateness_is_measured_beyond_the_earliest_edge(self):
        lateness = random.Random(7)
        ticks = schedule("TEST 5 0 = " * 20)
        found = edges.analyse(on_grid(ticks, jitter=lambda: 20_000 + lateness.expovariate(1 / 15_000)))
        self.assertEqual(found["wrong_length"], 0)
        self.assertEqual(found["on_chained"], 0)
        self.assertGreater(found["p50"], 5_000)
        self.assertLess(found["p50"], 20_000)
        self.assertGreater(found["p99"], found["p50"])
        self.assertLess(abs(found["drift"]), 20_000)

    def test_a_grid_that_runs_slow_shows_as_drift(self):
        # A relative-sleep keyer loses time on every tick: 10 ppm here, some
        # 12 ms a minute.
        ticks = schedule("TEST = " * 120)
        found = edges.analyse(on_grid(ticks, stretch=1e-5))
        self.assertAlmostEqual(found["drift"], found["seconds"] * 1e9 * 1e-5, delta=200_000)
        self.assertEqual(found["wrong_length"], 0)

    def test_an_element_of_the_wrong_length_is_counted(self):
        ticks = schedule("TEST")
        k, down = ticks[1]  # the end of the T
        ticks[1] = (k - 1, down)
        self.assertEqual(edges.analyse(on_grid(ticks))["wrong_length"], 1)

    def test_every_phase_of_the_chain_is_found(self):
        for phase in range(11):
            found = edges.analyse(on_grid(schedule("EE TEST 5 0 = AN 0 5"), phase=phase))
            self.assertEqual((found["wrong_length"], found["on_chained"]), (0, 0), phase)

    def test_the_log_gives_the_dtr_changes_of_one_device(self):
        lines = [
            "100 1 1 open /dev/pts/7",  # the open raises both
            "150 0 1 TIOCMBIC /dev/pts/7",
            "160 0 0 TIOCMBIC /dev/pts/7",  # RTS only: not an edge
            "170 1 1 open /dev/pts/3",  # the program's own terminal
            "200 1 0 TIOCMBIS /dev/pts/7",
            "300 0 0 TIOCMBIC /dev/pts/7",
            "310 0",  # cut short
        ]
        with tempfile.NamedTemporaryFile("w", delete=False) as f:
            f.write("\n".join(lines) + "\n")
        try:
            self.assertEqual(
                edges.read_log(f.name, "/dev/pts/7"), [(100, True), (150, False), (200, True), (300, False)]
            )
        finally:
            os.unlink(f.name)


class ScreenTest(unittest.TestCase):
    def test_the_renderers_moves_colours_and_cut_reads(self):
        screen = Screen()
        screen.feed(b"\x1b[0m\x1b[H\x1b[2J\x1b[?25l\x1b[37;40mTOT")
        screen.feed(b".SCORE\x1b[2;5H\x1b[93mLA1")
        screen.feed(b"ABC\x1b[3C\xc3")  # a move, and a character cut in two
        screen.feed(b"\x98\x1b[1")  # and a sequence cut in two
        screen.feed(b"0;2H\x1b[4 qX\x1b[?25h")
        rows = screen.text().split("\n")
        self.assertEqual(rows[0], "TOT.SCORE")
        self.assertEqual(rows[1], "    LA1ABC   Ø")
        self.assertEqual(rows[9], " X")


if __name__ == "__main__":
    unittest.main()
