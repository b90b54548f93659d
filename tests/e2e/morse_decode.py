#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the DTR changes a TIOCM shim log recorded for one device and prints
the Morse they key, as text: key-down spans are dots or dashes by their
length, key-up spans between characters and words by theirs. Timing comes
from the edges alone, in engine ticks of about 5.49 ms (182.09 a second).

    morse_decode.py LOG DEVICE
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))

import edges  # noqa: E402

TICK_MS = 1000.0 / 182.09
MORSE = {
    ".-": "A", "-...": "B", "-.-.": "C", "-..": "D", ".": "E", "..-.": "F", "--.": "G", "....": "H",
    "..": "I", ".---": "J", "-.-": "K", ".-..": "L", "--": "M", "-.": "N", "---": "O", ".--.": "P",
    "--.-": "Q", ".-.": "R", "...": "S", "-": "T", "..-": "U", "...-": "V", ".--": "W", "-..-": "X",
    "-.--": "Y", "--..": "Z", "---.": "\u00d8", ".----": "1", "..---": "2", "...--": "3", "....-": "4",
    ".....": "5", "-....": "6", "--...": "7", "---..": "8", "----.": "9", "-----": "0",
    "..--..": "?", "-...-": "=", "-..-.": "/",
}


def decode(changes):
    """Text of a list of (ns, key down) changes that starts key up."""
    text, letter = "", ""
    down_at = up_at = None
    for ns, down in changes:
        if down:
            if up_at is not None:
                gap = (ns - up_at) / 1e6 / TICK_MS
                # Between elements 8 ticks, characters 31, words 39 at speed
                # 32: the thresholds sit between them.
                if gap > 19:
                    text += MORSE.get(letter, "<%s>" % letter)
                    letter = ""
                if gap > 35:
                    text += " "
            down_at = ns
        elif down_at is not None:
            length = (ns - down_at) / 1e6 / TICK_MS
            down_at = None
            # The tty raises DTR for some microseconds when it is opened,
            # before the keyer puts it back: no element is that short.
            if length < 1:
                continue
            letter += "." if length < 18 else "-"
            up_at = ns
    if letter:
        text += MORSE.get(letter, "<%s>" % letter)
    return text


if __name__ == "__main__":
    print(decode(edges.read_log(sys.argv[1], sys.argv[2])))
