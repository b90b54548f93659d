#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Keeps the source tree's floors and the keyer's interrupt side apart.

Floors: a file may include headers of its own folder and of the floors below
it, never of a floor above. system.h, which composes every subsystem's state
for the main flow, stands aside: it may include anyone, and any .cpp may
include it but the screen's and the keyer's, which take what they use (the
console, the popups, the keyer's desk). A header names the System through
system_fwd.h and never includes system.h, so that a change to one
subsystem's state rebuilds only the .cpp files that compose or read it. The editor's state on the entry line
belongs to the logbook and the floors above: no file below logbook/ reads it
through the System (s.entry).

The interrupt side: what runs holding the interrupt lock lives in
src/keyer/tick/. Those files include only each other, the keyer state, the
PC (platform/pc.h), base/ and the clock's place on the screen
(screen/clock_place.h), and never name the System; the keyer state and the
clock's place keep to the same.

Prints each include that breaks a rule and exits 1 when there is one."""

import argparse
import pathlib
import re
import sys

# Lowest first. Folders on one floor do not include each other.
FLOORS = [
    ["base"],
    ["platform"],
    ["screen"],
    ["keyer"],
    ["setup", "scoring"],
    ["logbook"],
    ["output", "practice"],
    ["contest"],
    [""],  # main.cpp, the composition of the Linux program
]
SYSTEM_H = "system.h"
ASIDE = {SYSTEM_H, "system_fwd.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

TICK_FOLDER = "keyer/tick/"
# Outside the tick folder, what it may include; these keep to the same rule.
TICK_MAY_INCLUDE = {"keyer/keyer_shared.h", "platform/pc.h", "screen/clock_place.h"}
SYSTEM = re.compile(r"\bSystem\b")

# Floors that never include system.h, and the floor whose state (s.entry) no
# floor below it reads.
WITHOUT_SYSTEM = {"screen", "keyer"}
ENTRY_FLOOR = "logbook"
ENTRY = re.compile(r"\bs\.entry\b")


def folder_of(relative: pathlib.PurePosixPath) -> str:
    """The floor folder of a path under src/ (platform/linux is platform)."""
    return relative.parts[0] if len(relative.parts) > 1 else ""


def floor_of(folder: str) -> int:
    for number, folders in enumerate(FLOORS):
        if folder in folders:
            return number
    raise SystemExit(f"check_layers: folder {folder!r} is on no floor; add it to FLOORS")


def sources(src: pathlib.Path):
    for path in sorted(src.rglob("*")):
        if path.suffix in (".h", ".cpp"):
            yield pathlib.PurePosixPath(path.relative_to(src).as_posix()), path.read_text(encoding="utf-8")


def floor_faults(src: pathlib.Path) -> list:
    faults = []
    for relative, text in sources(src):
        if str(relative) in ASIDE:
            continue
        own = folder_of(relative)
        for included in INCLUDE.findall(text):
            if included in ASIDE:
                continue
            target = folder_of(pathlib.PurePosixPath(included))
            if target == own:
                continue
            if floor_of(target) >= floor_of(own):
                faults.append(f"src/{relative}: includes {included}, a floor not below {own or 'src'}/")
    return faults


def code_of(text: str) -> str:
    """The text without its line comments."""
    return "\n".join(line.split("//", 1)[0] for line in text.splitlines())


def data_faults(src: pathlib.Path) -> list:
    faults = []
    for relative, text in sources(src):
        if str(relative) in ASIDE:
            continue
        own = folder_of(relative)
        if own in WITHOUT_SYSTEM:
            for included in INCLUDE.findall(text):
                if included in ASIDE:
                    faults.append(f"src/{relative}: includes {included}; {own}/ takes what it uses, not the System")
        if relative.suffix == ".h" and SYSTEM_H in INCLUDE.findall(text):
            faults.append(f"src/{relative}: includes {SYSTEM_H}; a header names the System through system_fwd.h")
        if floor_of(own) < floor_of(ENTRY_FLOOR) and ENTRY.search(code_of(text)):
            faults.append(f"src/{relative}: reads s.entry, the entry line's state of {ENTRY_FLOOR}/ and above")
    return faults


def tick_allowed(included: str) -> bool:
    return included.startswith((TICK_FOLDER, "base/")) or included in TICK_MAY_INCLUDE


def tick_faults(src: pathlib.Path) -> list:
    faults = []
    for relative, text in sources(src):
        name = str(relative)
        # The PC is the floor below, whatever it brings along.
        in_room = name.startswith(TICK_FOLDER) or (name in TICK_MAY_INCLUDE and name != "platform/pc.h")
        if not in_room:
            continue
        for included in INCLUDE.findall(text):
            if tick_allowed(included):
                continue
            faults.append(f"src/{relative}: includes {included}, outside what the interrupt side may use")
        if name.startswith(TICK_FOLDER):
            if SYSTEM.search(code_of(text)):
                faults.append(f"src/{relative}: names the System; the interrupt side takes the keyer state and the Pc")
    return faults


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("src", nargs="?", default=pathlib.Path(__file__).parent.parent / "src", type=pathlib.Path)
    args = parser.parse_args()
    faults = floor_faults(args.src) + data_faults(args.src) + tick_faults(args.src)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
