# SPDX-License-Identifier: GPL-3.0-or-later
"""varno's log file as the benchmarks write and read it: 53-byte records
back to back, each text a length byte and its room.

Calls for the benchmarks' QSOs come from a number, so that every QSO of a
run is another station and none is a dupe.
"""

RECORD_SIZE = 53

# (name, offset, room) of the texts; band, points and part are single bytes.
TEXTS = [
    ("nr", 0, 4),
    ("date", 5, 6),
    ("time", 12, 4),
    ("call", 17, 14),
    ("rst_sent", 33, 3),
    ("msg_sent", 37, 3),
    ("rst_rcvd", 41, 3),
    ("msg_rcvd", 45, 3),
    ("mult", 49, 1),
]
BAND, POINTS, PART = 32, 51, 52

# County letters and abbreviations of the built-in table, the plain ASCII
# ones (the others hold an O with stroke).
COUNTIES = [
    ("A", "OSL"),
    ("C", "AKE"),
    ("D", "HED"),
    ("E", "OPP"),
    ("F", "BUS"),
    ("H", "TEL"),
    ("I", "AAG"),
    ("K", "VAG"),
    ("L", "ROG"),
    ("R", "HOR"),
    ("S", "SOG"),
    ("W", "NOR"),
    ("X", "TRO"),
    ("Y", "FIN"),
    ("Z", "VES"),
]

LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def station(n):
    """QSO n's other station: (call, county abbreviation), different for
    every n below 175760."""
    suffix = ""
    rest = n // 10
    for _ in range(3):
        suffix = LETTERS[rest % 26] + suffix
        rest //= 26
    letter, abbreviation = COUNTIES[n % len(COUNTIES)]
    return "LA%d%s/%s" % (n % 10, suffix, letter), abbreviation


def record(nr, call, msg_rcvd, msg_sent="AKE", date="241226", time="0800", mult="", band=1, part=1, points=2):
    data = bytearray(RECORD_SIZE)
    values = {
        "nr": "%4d" % nr if nr < 10000 else str(nr),
        "date": date,
        "time": time,
        "call": call,
        "rst_sent": "599",
        "msg_sent": msg_sent,
        "rst_rcvd": "599",
        "msg_rcvd": msg_rcvd,
        "mult": mult,
    }
    for name, offset, room in TEXTS:
        text = values[name].encode("latin-1")
        assert len(text) <= room, (name, text)
        data[offset] = len(text)
        data[offset + 1 : offset + 1 + len(text)] = text
    data[BAND], data[POINTS], data[PART] = band, points, part
    return bytes(data)


def log_of(count, start=0):
    """A log of `count` QSOs with stations start, start + 1 ...: the first
    QSO of each county carries its multiplier mark, as a run logs it."""
    data = bytearray()
    worked = set()
    sent = "AKE"
    for k in range(count):
        call, abbreviation = station(start + k)
        letter = call[-1]
        mult = "" if letter in worked else letter
        worked.add(letter)
        data += record(k + 1, call, abbreviation, msg_sent=sent, mult=mult)
        sent = abbreviation
    return bytes(data)


def field(data, name):
    """One text of a record."""
    for n, offset, room in TEXTS:
        if n == name:
            length = min(data[offset], room)
            return data[offset + 1 : offset + 1 + length].decode("latin-1")
    raise KeyError(name)


def records(data):
    """The whole records of a log file's bytes (a cut one at the end left out)."""
    return [data[k : k + RECORD_SIZE] for k in range(0, len(data) - RECORD_SIZE + 1, RECORD_SIZE)]


def calls(data):
    return [field(r, "call") for r in records(data)]
