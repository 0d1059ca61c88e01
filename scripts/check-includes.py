#!/usr/bin/env python3
"""Fails when a file of src/ includes a header from a folder above its own.

The folders of src/, lowest first. A folder may include from its own level and from the
levels below it, never from above, so the core builds bottom-up and the front ends stay on top.
Folders on one line are peers that must not include each other.
"""
import pathlib
import re
import sys

LAYERS = [
    ["base"],  # errors, paths, numbers, files, threads, JSON
    ["mesh"],  # mesh model, OBJ/MTL readers, .dat file
    ["processing"],  # weld, face order, interpolation
    ["project"],  # the project object, frame loading, key frames, optimizer
    ["export"],  # every export format
    ["preview", "batch"],  # the renderer; the command-line tool
    ["ui"],  # the desktop program's widgets
    ["app"],  # main() of the desktop program
]

RANK = {folder: level for level, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/')


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        own = path.relative_to(src).parts[0]
        if own not in RANK:
            faults.append(f"{path.relative_to(src.parent)}: folder {own} is not in the layer list")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) == own:
                continue
            target = match.group(1)
            if target not in RANK:
                faults.append(f"{path.relative_to(src.parent)}:{number}: unknown folder {target}")
            elif RANK[target] >= RANK[own]:
                faults.append(f"{path.relative_to(src.parent)}:{number}: {own} includes {target}, "
                              f"which is not below it")
    for fault in faults:
        print(f"check-includes: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
