#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for Hamlib's rig daemon on a free local port of the loopback:
a radio on 40 m in CW whose own keyer takes every word.

It answers "f" with a frequency on 40 m and "m" with CW and its passband,
and counts the questions, so the idle benchmark can tell the rig client's
polls apart from the rest of the program's wake-ups. The keyer's commands,
"b WORD", "L KEYSPD n" and "\\stop_morse", are taken ("RPRT 0"); anything
else is refused as a radio without it would ("RPRT -11").

Every line but the polls ("f", "m") goes into the record as it comes, in
the order it came whichever connection sent it, before its answer: a
client that has its answer finds its line there. A word goes with the
blank after it, so the radio keys the word space; the record keeps the
words alone. With `record`, each line is appended to that file at once.

From Python: `with FakeRigctld() as daemon:` and `daemon.address()`,
`daemon.polls()`, `daemon.record()`. From a script, until it is killed:

    fake_rigctld.py --port-file port [--record rig.log]
"""

import argparse
import os
import re
import socket
import threading

FREQUENCY_HZ = 7010000
POLLS = ("f", "m")
SPEED = re.compile(r"L KEYSPD \d+")


def answer(question):
    """The daemon's reply to one command line, as it goes on the wire."""
    if question == "f":
        return "%d\n" % FREQUENCY_HZ
    if question == "m":
        return "CW\n500\n"
    if question.startswith("b ") or question == "\\stop_morse" or SPEED.fullmatch(question):
        return "RPRT 0\n"
    return "RPRT -11\n"


class FakeRigctld:
    def __init__(self, record=None):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        self.lock = threading.Lock()
        self.questions = {}  # "f", "m", anything else: how often asked
        self.lines = []  # every line but the polls, as it came
        self.record_fd = None
        if record is not None:
            self.record_fd = os.open(record, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)

    def address(self):
        return "127.0.0.1:%d" % self.port

    def polls(self):
        """The frequency questions so far: one a poll."""
        with self.lock:
            return self.questions.get("f", 0)

    def record(self):
        """The lines so far but the polls, in the order they came."""
        with self.lock:
            return list(self.lines)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping = True
        try:
            # Wakes the accept; a connection still open stays served.
            self.server.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.server.close()
        with self.lock:
            if self.record_fd is not None:
                os.close(self.record_fd)
                self.record_fd = None

    def serve_forever(self):
        """Serves on this thread, for a daemon run as a script."""
        self._serve()

    def _serve(self):
        while not self.stopping:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _note(self, question):
        with self.lock:
            self.questions[question] = self.questions.get(question, 0) + 1
            if question in POLLS:
                return
            self.lines.append(question)
            if self.record_fd is not None:
                # One write a line on an appended file: a reader never
                # sees half of one.
                os.write(self.record_fd, (question + "\n").encode("utf-8", "replace"))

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
                    self._note(question)
                    try:
                        connection.sendall(answer(question).encode())
                    except OSError:
                        return


def main():
    parser = argparse.ArgumentParser(description="A stand-in for Hamlib's rig daemon on the loopback.")
    parser.add_argument("--port-file", required=True, help="where its port is written once it listens")
    parser.add_argument("--record", help="a file every line but the polls is appended to as it comes")
    options = parser.parse_args()
    daemon = FakeRigctld(record=options.record)
    # Written whole under another name first: a reader that finds the
    # file finds the whole port.
    partial = options.port_file + ".partial"
    with open(partial, "w") as f:
        f.write(str(daemon.port))
    os.replace(partial, options.port_file)
    daemon.serve_forever()


if __name__ == "__main__":
    main()
