#!/usr/bin/env python3
"""The window tests pass whatever the user chose before.

Writes a settings file with every choice the window remembers set to a value other than its
default into the home the test run was given (HOME/.config and XDG_CONFIG_HOME), runs the
window test programs there, and checks that they pass and leave that file as it was.

    UserSettingsTest.py SOURCE_DIR SCRATCH_DIR PROGRAM...
"""
import os
import pathlib
import re
import subprocess
import sys

# Every remembered choice, each with a value that is not its default.
NON_DEFAULTS = {
    "ErrorView/Measure": "1",  # worst vertex, not the mean
    "Export/Format": "pc2",  # not MAXScript
    "Export/Compact": "true",  # not the plain glTF
    "KeyFrames/Mode": "3",  # worst vertex within, not the greedy pass
    "KeyFrames/MaxKeys": "3",
    "KeyFrames/MaxDeviationPercent": "7.5",
    "Window/Size": "@Size(900 700)",  # larger than the smallest
    "Window/Position": "@Point(30 40)",
    "Window/Maximized": "true",
    "Projects/Recent": "/nowhere/old.tarvo",
    "KeyFrames/Weights": "1",  # solved, not the blend
}

# A settings key as the window's sources spell it: "Group/Name" beside a name ending in Key.
KEY = re.compile(r'\bk\w*Key\b\s*=\s*(?:QStringLiteral\()?"([A-Za-z]+/[A-Za-z]+)"')


def remembered_keys(source: pathlib.Path) -> set:
    keys = set()
    for path in (source / "src" / "ui").rglob("*.cpp"):
        keys.update(KEY.findall(path.read_text(encoding="utf-8")))
    return keys


def settings_text() -> str:
    groups = {}
    for key, value in NON_DEFAULTS.items():
        group, name = key.split("/")
        groups.setdefault(group, []).append(f"{name}={value}")
    return "".join(f"[{group}]\n" + "\n".join(lines) + "\n\n" for group, lines in groups.items())


def main() -> int:
    source, scratch, programs = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3:]
    missing = sorted(remembered_keys(source) - NON_DEFAULTS.keys())
    if missing:
        print(f"remembered choices without a non-default value here: {', '.join(missing)}")
        return 1

    home = scratch / "home"
    config = scratch / "config"
    text = settings_text()
    files = [home / ".config" / "Tarvo" / "Tarvo.conf", config / "Tarvo" / "Tarvo.conf"]
    for file in files:
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_text(text, encoding="utf-8")
    environment = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(config))

    status = 0
    for program in programs:
        run = subprocess.run([program, "--gtest_brief=1"], env=environment, text=True,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if run.returncode != 0 or "[  PASSED  ]" not in run.stdout:
            print(f"{program} failed with the user's settings:\n{run.stdout}")
            status = 1
    for file in files:
        if file.read_text(encoding="utf-8") != text:
            print(f"a test changed the user's settings in {file}")
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
