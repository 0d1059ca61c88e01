#!/usr/bin/env python3
"""The load that other programs put on the machine while the benchmarks run.

Usage: loadwatch.py ROOT_PID OUT.json   Twice a second, counts the threads that are running or
waiting for the disk (what the kernel's load average counts) outside the process tree of
ROOT_PID; on SIGTERM or SIGINT writes their mean and largest count, and the number of
samples, to OUT.json. The benchmarks' own threads are left out, so a run on every core of an
otherwise quiet machine reads as quiet.
"""
import json
import os
import signal
import sys
import time


def parent_and_state(path):
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return None, None
    fields = text[text.rfind(")") + 2:].split()
    return int(fields[1]), fields[0]


def others_busy(root):
    parents = {}
    busy = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        pid = int(entry)
        parent, _ = parent_and_state(f"/proc/{pid}/stat")
        if parent is None:
            continue
        parents[pid] = parent
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tasks:
            _, state = parent_and_state(f"/proc/{pid}/task/{tid}/stat")
            if state in ("R", "D"):
                busy.append(pid)

    def ours(pid):
        seen = 0
        while pid > 1 and seen < 64:
            if pid == root:
                return True
            pid = parents.get(pid, 1)
            seen += 1
        return False

    me = os.getpid()
    return sum(1 for pid in busy if pid != me and not ours(pid))


def main(argv):
    root, out = int(argv[1]), argv[2]
    counts = []

    def finish(*_):
        result = {"samples": len(counts), "mean": sum(counts) / len(counts) if counts else 0.0,
                  "largest": max(counts) if counts else 0}
        with open(out, "w") as f:
            json.dump(result, f)
        sys.exit(0)

    signal.signal(signal.SIGTERM, finish)
    signal.signal(signal.SIGINT, finish)
    while True:
        counts.append(others_busy(root))
        time.sleep(0.5)


if __name__ == "__main__":
    main(sys.argv)
