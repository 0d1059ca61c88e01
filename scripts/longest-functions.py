#!/usr/bin/env python3
"""Lists the longest functions of the C++ sources under a folder (default: src/), and with
--folders the line count of each folder. A function is a body whose braces stand alone at the
start of a line, as .clang-format writes a function defined outside a class; its length runs
from the line naming it to its closing brace.

    scripts/longest-functions.py [--top N] [--folders] [FOLDER]
"""
import argparse
import os
import re
import sys

SKIP = re.compile(r"^(//|#|namespace\b|struct\b|class\b|enum\b|union\b|}|$)")


def functions(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i] != "{":
            i += 1
            continue
        start = i - 1  # the name runs back to the first line of the signature
        while start > 0 and lines[start].startswith((" ", "\t")) and lines[start - 1] \
                and not SKIP.match(lines[start - 1]) \
                and not lines[start - 1].rstrip().endswith((";", "}", "{")):
            start -= 1
        while start < i and (lines[start].startswith("template") or not lines[start]):
            start += 1
        end = i + 1
        while end < len(lines) and lines[end] not in ("}", "};"):
            end += 1
        match = re.search(r"([\w:~<>=+\-*/!\[\]]+)\s*\(", " ".join(lines[start:i]))
        name = match.group(1) if match else lines[start].strip()
        yield name, start + 1, end - start + 1
        i = end + 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folder", nargs="?", default="src")
    parser.add_argument("--top", type=int, default=10)
    parser.add_argument("--folders", action="store_true", help="line counts of the folders")
    args = parser.parse_args()
    rows = []
    folders = {}
    for root, _, files in os.walk(args.folder):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, args.folder)
            top = relative.split(os.sep)[0] if os.sep in relative else "."
            with open(path, encoding="utf-8", errors="replace") as f:
                folders[top] = folders.get(top, 0) + sum(1 for _ in f)
            for function, line, length in functions(path):
                rows.append((length, relative, line, function))
    rows.sort(key=lambda r: (-r[0], r[1], r[2]))
    for length, relative, line, function in rows[: args.top]:
        print(f"{length:5}  {function}  {relative}:{line}")
    if args.folders:
        print()
        for folder in sorted(folders):
            print(f"{folders[folder]:6}  {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
