#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the WinKeyer emulator's log (and a TIOCM shim's log of a DTR-keyed
port) for the end-to-end runs. Times are CLOCK_MONOTONIC nanoseconds; FROM
and TO bound what is read (0 and -1: all of it).

    winkey_log.py host LOG FROM TO      the text the host gave the keyer: the
                                        characters, "Ø" for a merged O E,
                                        "+" for a buffered speed (1C), "-"
                                        for its end (1E), "#" for a clear (0A)
    winkey_log.py keyed LOG FROM TO     the characters the keyer keyed, no
                                        word spaces, "Ø" for a merged O E
    winkey_log.py dtr LOG DEVICE FROM TO  the Morse DTR keyed, no word spaces
    winkey_log.py after-clear LOG FROM  after the first 0A from FROM on, up to
                                        the quit's 0A 00 03: the text bytes
                                        the host sent and the key-downs
    winkey_log.py idle-to-next LOG AT   the keyer's last C0 before AT, and
                                        the ms from it to the first text byte
                                        after it
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import morse_decode  # noqa: E402

# Bytes of arguments after a command byte, as the keyer takes them (admin
# 00 takes one, its echo test 00 04 two: see host_commands).
NO_ARGUMENTS = {0x07, 0x08, 0x0A, 0x13, 0x15, 0x1E, 0x1F}
ARGUMENTS = {0x04: 2, 0x05: 3, 0x1B: 2}


def read(path):
    """(ns, kind, value) of every timed line, in time order."""
    events = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 2 or fields[0] == "keyed":
                continue
            events.append((int(fields[0]), fields[1], fields[2] if len(fields) > 2 else None))
    events.sort(key=lambda e: e[0])
    return events


def within(ns, start, end):
    return ns >= start and (end < 0 or ns < end)


def host_commands(events):
    """(ns, command bytes) of what the host sent, whole commands and text."""
    rx = [(ns, int(v, 16)) for ns, kind, v in events if kind == "rx"]
    out = []
    i = 0
    while i < len(rx):
        ns, b = rx[i]
        if b >= 0x20:
            n = 0
        elif b == 0x00:
            n = 2 if i + 1 < len(rx) and rx[i + 1][1] == 0x04 else 1
        else:
            n = 0 if b in NO_ARGUMENTS else ARGUMENTS.get(b, 1)
        out.append((ns, [x for _, x in rx[i : i + 1 + n]]))
        i += 1 + n
    return out


def host_text(events, start, end):
    text = ""
    for ns, command in host_commands(events):
        if not within(ns, start, end):
            continue
        b = command[0]
        if b >= 0x20:
            text += chr(b)
        elif b == 0x1B and command[1:] == [ord("O"), ord("E")]:
            text += "Ø"
        elif b == 0x1C:
            text += "+"
        elif b == 0x1E:
            text += "-"
        elif b == 0x0A:
            text += "#"
    return text


def keyed(events, start, end):
    text = "".join(v for ns, kind, v in events if kind == "char" and v != "_" and within(ns, start, end))
    return text.replace("OE", "Ø")


def dtr(path, device, start, end):
    changes = [e for e in morse_decode.edges.read_log(path, device) if within(e[0], start, end)]
    while changes and not changes[0][1]:  # from a key-down on
        changes.pop(0)
    return morse_decode.decode(changes).replace(" ", "")


def after_clear(events, start):
    commands = [(ns, c) for ns, c in host_commands(events) if ns >= start]
    clear = next((i for i, (_, c) in enumerate(commands) if c == [0x0A]), None)
    if clear is None:
        return "no-clear"
    quit_at = next(
        (i for i in range(clear + 1, len(commands)) if commands[i][1] == [0x0A] and i + 1 < len(commands) and commands[i + 1][1] == [0x00, 0x03]),
        len(commands),
    )
    text = sum(1 for _, c in commands[clear + 1 : quit_at] if c[0] >= 0x20 or c[0] == 0x1B)
    clear_ns = commands[clear][0]
    downs = sum(1 for ns, kind, _ in events if kind == "down" and ns > clear_ns)
    return "%d %d" % (text, downs)


def idle_to_next(events, at):
    idles = [ns for ns, kind, v in events if kind == "tx" and v == "C0" and ns < at]
    if not idles:
        return "no-idle"
    idle = idles[-1]
    first = next((ns for ns, c in host_commands(events) if ns > idle and c[0] >= 0x20), None)
    if first is None:
        return "no-text"
    return "%d" % ((first - idle) // 1000000)


def main(argv):
    what = argv[1]
    if what == "host":
        print(host_text(read(argv[2]), int(argv[3]), int(argv[4])))
    elif what == "keyed":
        print(keyed(read(argv[2]), int(argv[3]), int(argv[4])))
    elif what == "dtr":
        print(dtr(argv[2], argv[3], int(argv[4]), int(argv[5])))
    elif what == "after-clear":
        print(after_clear(read(argv[2]), int(argv[3])))
    elif what == "idle-to-next":
        print(idle_to_next(read(argv[2]), int(argv[3])))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
