# SPDX-License-Identifier: GPL-3.0-or-later
"""A parameter file for the benchmarks: 22 lines, each ended by CR LF."""

import os

# The F-key texts the keying benchmark sends: plain words and numbers, of
# different lengths, so that every element and gap length occurs often.
MESSAGES = [
    "CQ TEST LA9XX/C LA9XX/C TEST",
    "LA9XX/C",
    "TU 599 OSL",
    "QRZ?",
    "5NN AKE",
    "TEST 1234567890",
    "AGN?",
    "= R = 73",
    "HEDMARK OSLO BUSKERUD",
    "DUPE",
]

COM1_KEYING_PORT = 0x3F8 + 4  # the modem control register of COM1


def lines(messages=MESSAGES, keying_port=COM1_KEYING_PORT, speed=32):
    assert len(messages) == 10 and all(len(m) <= 35 for m in messages)
    return (
        [
            "LA9XX/C",  # own call with the county letter
            "C",  # own county letter
            "AKE",  # own county abbreviation
            "Bench",  # operator
            "Home",
            "Portable",
            "A",  # class
            str(keying_port),
        ]
        + list(messages)
        + [str(speed), "0", "0", "TRUE"]  # speed, active ticks, acceleration, check
    )


def write(folder, name="TEST", **kwargs):
    data = "".join(line + "\r\n" for line in lines(**kwargs))
    path = os.path.join(folder, name + ".PAR")
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write(data)
    return path
