#!/usr/bin/env python3
"""Fails when a file includes a header from a level above its own.

src/: the folders, lowest first. A folder may include from its own level and from the levels
below it, never from above, so the core builds bottom-up and the front ends stay on top.
Folders on one line are peers that must not include each other. Inside export/ the same holds
for its parts: the shared files (the format table, outputs, chunk writer) lowest, the format
folders above them as peers, and the one export entry point above the formats.

tests/, bench/ and fuzz/: the tests of a folder include that folder and the ones below it. A
shared test helper lives in tests/support/ (or beside the files that alone use it) and counts
at the highest level it includes, so a test may use it only from that level up; no test folder
includes another's files.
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

# The parts of export/, lowest first: a file directly in export/ is shared unless its name
# (without extension) is listed as the entry point.
EXPORT_FORMATS = ["gltf", "max", "pointcache"]
EXPORT_ENTRY = ["ExportAnimation"]

# The level each folder of tests/ (and bench/, fuzz/) takes: a folder of src/ it tests; the
# faults, the tools' tests, the benchmarks and the fuzz targets drive the whole core.
TEST_LEVEL = {
    "mesh": "mesh",
    "processing": "processing",
    "project": "project",
    "export": "export",
    "batch": "batch",
    "preview": "preview",
    "ui": "ui",
    "faults": "export",
    "tools": "export",
    "bench": "export",
    "fuzz": "export",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
TESTS = ROOT / "tests"


def includes(path):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1)


def export_part(relative):
    """The rank of a file inside src/export/ (relative to it): 0 shared, 1 a format, 2 entry."""
    parts = pathlib.PurePosixPath(relative).parts
    if len(parts) > 1:
        return 1, parts[0]
    stem = pathlib.PurePosixPath(relative).stem
    return (2, "entry") if stem in EXPORT_ENTRY else (0, "shared")


def check_export(own_relative, target_relative):
    own_rank, own_unit = export_part(own_relative)
    target_rank, target_unit = export_part(target_relative)
    if own_unit == target_unit:
        return None
    if target_rank < own_rank:
        return None
    if target_rank == own_rank:
        return f"export/{own_unit} includes export/{target_unit}, a peer"
    return f"export/{own_relative} includes export/{target_relative}, which is above it"


def check_src(faults):
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        own = path.relative_to(SRC).parts[0]
        name = path.relative_to(ROOT)
        if own not in RANK:
            faults.append(f"{name}: folder {own} is not in the layer list")
            continue
        for number, included in includes(path):
            target = included.split("/")[0]
            if "/" not in included:
                continue  # a system or generated header found on the include path
            if target not in RANK:
                faults.append(f"{name}:{number}: unknown folder {target}")
            elif target == own:
                if own == "export":
                    own_relative = path.relative_to(SRC / "export").as_posix()
                    why = check_export(own_relative, included.split("/", 1)[1])
                    if why:
                        faults.append(f"{name}:{number}: {why}")
            elif RANK[target] >= RANK[own]:
                faults.append(f"{name}:{number}: {own} includes {target}, which is not below it")


def resolve(including, included):
    """The file a test, benchmark or fuzz file's include names, and what it is."""
    if "/" in included:
        folder = included.split("/")[0]
        if folder in RANK:
            return "src", folder
        if (TESTS / included).is_file():
            return "tests", TESTS / included
        return "unknown", None
    for folder in (including.parent, ROOT / "fuzz"):
        if (folder / included).is_file():
            return "local", folder / included
    return "unknown", None


def level_of(header, memo, stack=()):
    """The highest src level a helper header reaches through its includes (-1: none)."""
    if header in memo:
        return memo[header]
    if header in stack:
        return -1
    level = -1
    for _, included in includes(header):
        kind, target = resolve(header, included)
        if kind == "src":
            level = max(level, RANK[target])
        elif kind in ("tests", "local"):
            level = max(level, level_of(target, memo, stack + (header,)))
    memo[header] = level
    return level


def level_name(level):
    return "/".join(LAYERS[level]) if level >= 0 else "none"


def check_tests(faults):
    memo = {}
    files = [p for p in sorted(TESTS.rglob("*")) if p.suffix in (".h", ".cpp") and p.is_file()]
    for top in ("bench", "fuzz"):
        files += [p for p in sorted((ROOT / top).rglob("*")) if p.suffix in (".h", ".cpp")]
    for path in files:
        relative = path.relative_to(ROOT)
        group = relative.parts[1] if relative.parts[0] == "tests" else relative.parts[0]
        name = relative.as_posix()
        if group == "support":
            own_level = None  # a helper: counts at the level it reaches
        elif group in TEST_LEVEL:
            own_level = RANK[TEST_LEVEL[group]]
        else:
            faults.append(f"{name}: folder {group} is not in the test level list")
            continue
        for number, included in includes(path):
            kind, target = resolve(path, included)
            if kind == "unknown":
                if "/" in included:
                    faults.append(f"{name}:{number}: unknown folder {included.split('/')[0]}")
                continue  # a system or generated header found on the include path
            if kind == "tests":
                folder = target.relative_to(TESTS).parts[0]
                if folder not in ("support", group):
                    faults.append(f"{name}:{number}: includes tests/{included} sideways; "
                                  f"shared helpers belong in tests/support/")
                    continue
            if own_level is None:
                continue
            level = RANK[target] if kind == "src" else level_of(target, memo)
            if kind == "src" and level == own_level and target != TEST_LEVEL[group]:
                faults.append(f"{name}:{number}: {group} tests include {included}, a peer")
            elif level > own_level:
                faults.append(f"{name}:{number}: {group} tests include {included}, which reaches "
                              f"{level_name(level)}, above {level_name(own_level)}")


def main() -> int:
    faults = []
    check_src(faults)
    check_tests(faults)
    for fault in faults:
        print(f"check-includes: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
