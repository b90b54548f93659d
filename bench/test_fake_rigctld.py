#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The stand-in rig daemon on the loopback, one client session against it:

    python3 -m unittest discover -s bench
"""

import os
import socket
import tempfile
import unittest

import fake_rigctld


class FakeRigctldTest(unittest.TestCase):
    def test_a_cq_and_its_stop_are_answered_and_recorded_in_order_and_the_polls_counted_apart(self):
        folder = tempfile.TemporaryDirectory(prefix="fake-rigctld-")
        self.addCleanup(folder.cleanup)
        path = os.path.join(folder.name, "rig.log")
        # (what the client sends, what the daemon answers); the keyer's word
        # goes with its blank, as the radio's keyer is sent it.
        session = [
            ("L KEYSPD 24\n", b"RPRT 0\n"),
            ("f\nm\n", b"7010000\nCW\n500\n"),
            ("b CQ \n", b"RPRT 0\n"),
            ("\\stop_morse\n", b"RPRT 0\n"),
            ("\\send_morse CQ\n", b"RPRT -11\n"),
        ]
        with fake_rigctld.FakeRigctld(record=path) as daemon:
            host, port = daemon.address().split(":")
            with socket.create_connection((host, int(port)), timeout=10) as client:
                for sent, expected in session:
                    client.sendall(sent.encode())
                    got = b""
                    while len(got) < len(expected):
                        chunk = client.recv(256)
                        self.assertTrue(chunk, "the daemon hung up after %r" % sent)
                        got += chunk
                    self.assertEqual(got, expected, sent)
            # Each line is in the record before its answer goes.
            lines = ["L KEYSPD 24", "b CQ", "\\stop_morse", "\\send_morse CQ"]
            self.assertEqual(daemon.record(), lines)
            with open(path) as f:
                self.assertEqual(f.read(), "".join(line + "\n" for line in lines))
            self.assertEqual(daemon.polls(), 1)


if __name__ == "__main__":
    unittest.main()
