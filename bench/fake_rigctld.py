# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for Hamlib's rig daemon on a free local port: answers "f"
with a frequency on 40 m and "m" with CW and its passband, and counts the
questions, so the idle benchmark can tell the rig client's polls apart
from the rest of the program's wake-ups."""

import socket
import threading

FREQUENCY_HZ = 7010000


class FakeRigctld:
    def __init__(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        self.lock = threading.Lock()
        self.questions = {}  # "f", "m", anything else: how often asked
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)

    def address(self):
        return "127.0.0.1:%d" % self.port

    def polls(self):
        """The frequency questions so far: one a poll."""
        with self.lock:
            return self.questions.get("f", 0)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping = True
        self.server.close()

    def _serve(self):
        while not self.stopping:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        pending = b""
        with connection:
            while not self.stopping:
                try:
                    data = connection.recv(256)
                except OSError:
                    return
                if not data:
                    return
                pending += data
                while b"\n" in pending:
                    line, _, pending = pending.partition(b"\n")
                    question = line.strip().decode("ascii", "replace")
                    with self.lock:
                        self.questions[question] = self.questions.get(question, 0) + 1
                    answer = {"f": "%d\n" % FREQUENCY_HZ, "m": "CW\n500\n"}.get(question, "RPRT -11\n")
                    try:
                        connection.sendall(answer.encode())
                    except OSError:
                        return
