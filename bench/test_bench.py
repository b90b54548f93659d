#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks of the benchmarks' own arithmetic and parsing, on made-up input:

    python3 -m unittest discover -s bench

No program is run and nothing is timed.
"""

import os
import random
import tempfile
import unittest

import edges
import log_records
import report
import tlf_session
import winkey_session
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

    def test_an_element_off_its_length_by_more_than_half_a_millisecond_is_counted_apart(self):
        # A key-up 0.4, 0.8 and 2.0 ms late on a grid that does not move:
        # none of the wrong length, the last two off their length.
        ticks = schedule("TEST 5 0 = AN")
        for late_ns, off in ((400_000, 0), (800_000, 1), (2_000_000, 1)):
            keyed = on_grid(ticks)
            keyed[1] = (keyed[1][0] + late_ns, keyed[1][1])
            found = edges.analyse(keyed)
            self.assertEqual(found["wrong_length"], 0, late_ns)
            self.assertEqual(found["off_length"], off, late_ns)

    def test_an_edge_late_by_more_than_half_a_period_is_late(self):
        # A key-down woken late: on a grid that then moves with it (every
        # element keeps its length) or on one that stays (the dot is short).
        ticks = schedule(" ".join(["TEST 5 0 = AN"] * 4))
        late_edge = 14  # the key-down of the first dot of the 5
        for late_ns, moves, wrong in ((3_300_000, True, 0), (2_600_000, False, 1), (4_000_000, True, 0)):
            keyed = on_grid(ticks)
            shifted = [(t + late_ns, d) if i == late_edge or (moves and i > late_edge) else (t, d) for i, (t, d) in enumerate(keyed)]
            found = edges.analyse(shifted)
            self.assertEqual(found["wrong_length"], wrong, late_ns)
            self.assertEqual(found["late_half"], 1, late_ns)
            self.assertEqual(found["moves"], 1 if moves else 0, late_ns)
            self.assertEqual(found["late_times"], [shifted[late_edge][0]], late_ns)
            self.assertAlmostEqual(found["max"], late_ns, delta=10.0)
            self.assertLess(found["p99"], 10.0)  # every other edge on its grid
            self.assertLess(abs(found["drift_unmoved"]), 10.0)
            self.assertAlmostEqual(found["drift"], late_ns if moves else 0, delta=10.0)

    def test_an_edge_before_the_runs_grid_is_early(self):
        # Every edge 40 µs late, as wake-ups come; one key-down before
        # its IRQ0 (a grid that jumped, or a timer woken early): early, or
        # so early that it is placed on the IRQ0 before, as late.
        ticks = schedule(" ".join(["TEST 5 0 = AN"] * 4))
        keyed = on_grid(ticks, jitter=lambda: 40_000)
        for before_ns, early, late in ((400_000, 1, 0), (150_000, 0, 0), (800_000, 0, 1)):
            shifted = [(t - before_ns, d) if i == 14 else (t, d) for i, (t, d) in enumerate(keyed)]
            found = edges.analyse(shifted)
            self.assertEqual((found["early"], found["late_half"]), (early, late), before_ns)

    def test_a_keyer_without_a_grid_is_timed_against_its_texts_schedule(self):
        # At 50 ms a unit: one message exact, one with every key-down 0.3 ms
        # long (so it drifts), one with its dash 4 ms short and a key-up
        # 0.9 ms before its place, one that lost an element.
        unit = 50_000_000
        self.assertEqual(edges.ideal_units("CQ"), [0, 3, 4, 5, 6, 9, 10, 11, 14, 17, 18, 21, 22, 23, 24, 27])
        self.assertEqual(edges.ideal_units("E E"), [0, 1, 8, 9])

        def keyed(text, start, longer=0):
            places = edges.ideal_units(text)
            return [(start + p * unit + (i + 1) // 2 * longer, i % 2 == 0) for i, p in enumerate(places)]

        exact = keyed("TEST", 10**12)
        drifting = keyed("5NN AKE", 2 * 10**12, longer=300_000)
        faulty = keyed("LA9XX/C", 3 * 10**12)
        faulty[3] = (faulty[3][0] - 4_000_000, False)  # the dash of the L
        faulty[5] = (faulty[5][0] - 900_000, False)
        found = edges.analyse_messages(
            [("TEST", exact), ("5NN AKE", drifting), ("LA9XX/C", faulty), ("EE", keyed("E", 4 * 10**12)), ("T", [])],
            unit,
        )
        self.assertEqual((found["messages"], found["garbled"]), (3, 1))
        elements = (len(exact) + len(drifting) + len(faulty)) // 2
        self.assertEqual(found["elements"], elements)
        self.assertEqual(found["wrong_length"], 1)
        self.assertEqual(found["early"], 2)
        self.assertAlmostEqual(found["drift_max"], len(drifting) // 2 * 300_000, delta=1)
        self.assertEqual(found["drift_p50"], 0)
        self.assertAlmostEqual(found["span_mean"], (len(drifting) // 2 * 300_000 - 4_000_000 - 900_000) / elements, delta=1)
        # Late by more than 0.5 ms: the drifting message from its fourth edge on.
        self.assertEqual(len(found["late_times"]), len(drifting) - 3)

    def test_late_edges_are_told_beside_the_floor_sleepers_late_wake_ups(self):
        import keying

        floor = [1_000_000_000, 5_000_000_000]
        late = [1_050_000_000, 4_950_000_000, 3_000_000_000]  # the last one alone
        self.assertEqual(keying.unexplained(late, floor), 1)
        self.assertEqual(keying.unexplained(late, []), 3)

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

    def test_what_curses_writes(self):
        # TLF's own kind of output: VPA and CHA, the line-drawing set,
        # erase and repeat, a scroll region with an index at its foot.
        screen = Screen()
        screen.feed(b"\x1b[H\x1b[2J\x1b[3d\x1b[5GCALL\x1b(0lqqk\x1b(B")
        screen.feed(b"\x1b[4;1HAB\x1b[3b\x1b[1;3X")
        rows = screen.text().split("\n")
        self.assertEqual(rows[2], "    CALL\u250c\u2500\u2500\u2510")
        self.assertEqual(rows[3], "ABBBB")
        screen.feed(b"\x1b[4;2H\x1b[2P\x1b[1@")  # delete two, insert one
        self.assertEqual(screen.text().split("\n")[3], "A BB")
        screen.feed(b"\x1b[10;12r\x1b[10;1Hten\r\nelf\r\ntwelve\r\nnext")
        rows = screen.text().split("\n")
        self.assertEqual(rows[9:13], ["elf", "twelve", "next", ""])
        screen.feed(b"\x1b[10;1H\x1bMtop\x1b7\x1b[1;1H\x1b8!")
        rows = screen.text().split("\n")
        self.assertEqual(rows[9:12], ["top!", "elf", "twelve"])
        self.assertEqual((screen.row, screen.column), (9, 4))

    def test_strings_and_cut_escapes(self):
        screen = Screen()
        screen.feed(b"\x1b]0;title\x07A\x1b")
        screen.feed(b"(")
        screen.feed(b"BB\x1b]2;t")
        screen.feed(b"\x1b\\C\tD")
        self.assertEqual(screen.text().split("\n")[0], "ABC     D")


class LogRecordTest(unittest.TestCase):
    def test_the_record_layout(self):
        data = log_records.record(7, "LA1ABC/A", "OSL", msg_sent="AKE", mult="A", band=2, part=3)
        self.assertEqual(len(data), 53)
        self.assertEqual(data[0:5], b"\x04   7")
        self.assertEqual(data[17:26], b"\x08LA1ABC/A")
        self.assertEqual((data[32], data[51], data[52]), (2, 2, 3))
        self.assertEqual(data[45:49], b"\x03OSL")
        self.assertEqual(data[49:51], b"\x01A")
        self.assertEqual(log_records.field(data, "msg_sent"), "AKE")

    def test_a_log_of_different_stations_with_the_first_mark_of_each_county(self):
        data = log_records.log_of(1000)
        self.assertEqual(len(data), 53000)
        calls = log_records.calls(data)
        self.assertEqual(len(set(calls)), 1000)
        marks = [log_records.field(r, "mult") for r in log_records.records(data)]
        self.assertEqual(sorted(m for m in marks if m), sorted(letter for letter, _ in log_records.COUNTIES))
        # The chain: each QSO sends what the one before received.
        records = log_records.records(data)
        for before, after in zip(records, records[1:]):
            self.assertEqual(log_records.field(after, "msg_sent"), log_records.field(before, "msg_rcvd"))
        self.assertEqual(len(log_records.records(data + b"cut")), 1000)

    def test_tlf_lines_from_its_own(self):
        template = " 40CW  24-Dec-26 08:07 0001  LA0AAA/A       599  599  OSL                    0         "
        lines = tlf_session.log_of(template, 12, log_records.station).split("\n")
        self.assertEqual(lines[11][:37], " 40CW  24-Dec-26 08:07 0012  LA1AAB/W")
        self.assertTrue(all(len(line) == len(template) for line in lines[:-1]))


class ReportTest(unittest.TestCase):
    def test_percentiles_by_nearest_rank(self):
        values = list(range(1, 201))
        self.assertEqual(report.percentile(values, 0.5), 101)
        self.assertEqual(report.percentile(values, 0.99), 198)
        self.assertEqual(report.spread([x * 1000 for x in values]), "0.101 / 0.198 / 0.200 ms")
        self.assertEqual(report.ms(5_100_000), "5.10 ms")

    def test_the_target_is_the_last_column(self):
        rows = [
            report.Row("echo", "p99", varno="1", floor="2", target="≤ 3"),
            report.Row("qsos", "s", varno="1", floor="2", tlf="9"),
        ]
        lines = report.table(rows, heading=False).split("\n")
        self.assertEqual(lines[0], "| benchmark | measured | varno | kernel floor (`cat`) | TLF | target |")
        self.assertEqual(lines[2], "| echo | p99 | 1 | 2 |  | ≤ 3 |")



class WinkeySessionTest(unittest.TestCase):
    MS = 1_000_000

    def test_each_stop_is_timed_to_the_first_clear_after_it(self):
        events = [(5 * self.MS, "rx", "0A"), (12 * self.MS, "rx", "45"), (30 * self.MS, "rx", "0A")]
        self.assertEqual(winkey_session.to_clear(events, [4 * self.MS, 20 * self.MS]), [1 * self.MS, 10 * self.MS])
        with self.assertRaises(RuntimeError):
            winkey_session.to_clear(events, [31 * self.MS])

    def test_a_loop_pause_runs_from_the_idle_status_to_the_next_cq(self):
        ms = self.MS
        events = [
            (0, "rx", "43"),
            (10 * ms, "down", None),
            (100 * ms, "tx", "C0"),  # the end of a word inside the CQ: text follows at once
            (105 * ms, "rx", "51"),
            (106 * ms, "down", None),
            (2000 * ms, "tx", "C0"),  # the end of the CQ
            (3100 * ms, "rx", "43"),
            (3101 * ms, "down", None),
        ]
        self.assertEqual(winkey_session.loop_pauses(events, 0, 4000 * ms), [(1100 * ms, 1101 * ms)])


if __name__ == "__main__":
    unittest.main()
