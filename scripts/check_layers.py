#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Keeps the source tree's floors: a file may include headers of its own
folder and of the floors below it, never of a floor above. system.h, which
composes every subsystem's state for the main flow, stands aside: anyone may
include it and it may include anyone. Prints each include that breaks the
order and exits 1 when there is one."""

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
    ["output"],
    ["contest"],
    [""],  # main.cpp, the composition of the Linux program
]
ASIDE = {"system.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(relative: pathlib.PurePosixPath) -> str:
    """The floor folder of a path under src/ (platform/linux is platform)."""
    return relative.parts[0] if len(relative.parts) > 1 else ""


def floor_of(folder: str) -> int:
    for number, folders in enumerate(FLOORS):
        if folder in folders:
            return number
    raise SystemExit(f"check_layers: folder {folder!r} is on no floor; add it to FLOORS")


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = pathlib.PurePosixPath(path.relative_to(src).as_posix())
        if str(relative) in ASIDE:
            continue
        own = folder_of(relative)
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if included in ASIDE:
                continue
            target = folder_of(pathlib.PurePosixPath(included))
            if target == own:
                continue
            if floor_of(target) >= floor_of(own):
                faults.append(f"src/{relative}: includes {included}, a floor not below {own or 'src'}/")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
