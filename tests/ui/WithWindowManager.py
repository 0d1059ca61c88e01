#!/usr/bin/env python3
"""Runs a window test program on an X server of its own with a window manager (openbox).

A window manager decides whether a window can be resized or maximised; the shared X server of
the other window tests has none, and starting one there would change how their windows are
placed and focused. This starts Xvfb on a free display, openbox on it, runs the program with
TARVO_WINDOW_MANAGER set, and stops both.

    WithWindowManager.py PROGRAM [ARGUMENT...]
"""
import os
import shutil
import subprocess
import sys
import time


def main() -> int:
    for tool in ("Xvfb", "openbox"):
        if not shutil.which(tool):
            print(f"{tool} is missing: run scripts/install-deps.sh")
            return 1
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    manager = None
    try:
        with os.fdopen(read_end) as displays:
            display = displays.readline().strip()
        if not display:
            print("Xvfb did not start")
            return 1
        environment = dict(os.environ, DISPLAY=f":{display}", TARVO_WINDOW_MANAGER="openbox")
        environment.pop("WAYLAND_DISPLAY", None)
        manager = subprocess.Popen(["openbox", "--sm-disable"], env=environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # openbox takes the screen within a moment; the root window's _NET_SUPPORTING_WM_CHECK
        # would say so, but a short wait needs no X client of its own.
        time.sleep(1.0)
        if manager.poll() is not None:
            print("openbox did not start")
            return 1
        return subprocess.run(sys.argv[1:], env=environment).returncode
    finally:
        for process in (manager, server):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()


if __name__ == "__main__":
    sys.exit(main())
