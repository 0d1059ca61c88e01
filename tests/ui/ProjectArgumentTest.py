#!/usr/bin/env python3
"""`tarvo FILE.tarvo` as a user starts it: the real program, driven by its keys (xdotool).

A project saved by tarvo-batch opens with its name in the title and, exported with Ctrl+E,
gives the bytes tarvo-batch wrote from it (the key frames and every frame are in them). A
missing or damaged project shows its message box and leaves the window empty and usable;
an argument that is no project file is refused on stderr with status 2. Runs under
WithWindowManager.py: the keys need a window manager that gives the windows the focus.

    ProjectArgumentTest.py TARVO TARVO_BATCH SOURCE_DIR SCRATCH_DIR
"""
import os
import pathlib
import shutil
import subprocess
import sys
import time

TIMEOUT = 60  # seconds for a window to come or go; a loaded machine is slow, not stuck


def xdotool(*arguments: str) -> str:
    return subprocess.run(["xdotool", *arguments], text=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=TIMEOUT).stdout


def shown(title: str) -> list:
    """The shown windows whose title is exactly title."""
    return xdotool("search", "--onlyvisible", "--name", f"^{title}$").split()


def focused(window: str) -> str:
    """Gives window the focus and waits until it has it, so the keys that follow reach it and
    not the window under it (a loaded machine maps and focuses a new window late)."""
    xdotool("windowactivate", "--sync", window)
    wait_for("the focus", lambda: xdotool("getactivewindow").strip() == window)
    return window


def smallest(windows: list) -> str:
    """Of windows of one title, the one of the smallest area (a message box over its window)."""
    def area(window: str) -> int:
        geometry = dict(line.split("=", 1) for line in
                        xdotool("getwindowgeometry", "--shell", window).split() if "=" in line)
        return int(geometry.get("WIDTH", 0)) * int(geometry.get("HEIGHT", 0))
    return min(windows, key=area)


def wait_for(what: str, test) -> None:
    end = time.monotonic() + TIMEOUT
    while not test():
        if time.monotonic() > end:
            raise AssertionError(f"waited {TIMEOUT} s for {what}")
        time.sleep(0.1)


class Tarvo:
    """The program started in folder with one argument."""

    def __init__(self, program: str, folder: pathlib.Path, argument: str, environment: dict):
        self.process = subprocess.Popen([program, argument], cwd=folder, env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)

    def running(self) -> bool:
        return self.process.poll() is None

    def close(self, window: str) -> int:
        """Closes the window as its title bar's button would; the status the program ends with."""
        focused(window)
        xdotool("key", "--clearmodifiers", "alt+F4")
        return self.process.wait(timeout=TIMEOUT)

    def stop(self) -> None:
        if self.running():
            self.process.kill()
        self.process.communicate()


def check(condition: bool, message: str) -> None:
    if not condition:
        raise AssertionError(message)


def opens_and_exports(tarvo: str, scratch: pathlib.Path, environment: dict) -> None:
    program = Tarvo(tarvo, scratch, "walk.tarvo", environment)
    try:
        wait_for("the window titled after the project", lambda: shown("Tarvo — walk"))
        window = shown("Tarvo — walk")[0]
        check(not shown("Tarvo"), "a message came with the project")
        focused(window)
        xdotool("key", "--clearmodifiers", "ctrl+e")
        wait_for("the export's Save As dialog", lambda: shown("Save As"))
        focused(shown("Save As")[0])
        target = scratch / "window" / "walk.ms"
        xdotool("key", "--clearmodifiers", "ctrl+a")
        xdotool("type", "--delay", "20", str(target))
        xdotool("key", "--clearmodifiers", "Return")
        outputs = ("walk.ms", "walk_0.3ds", "walk.mat")
        wait_for("the export", lambda: all((target.parent / n).exists() for n in outputs))
        for name in outputs:
            window_bytes = (scratch / "window" / name).read_bytes()
            check(window_bytes == (scratch / "batch" / name).read_bytes(),
                  f"window/{name} differs from what tarvo-batch wrote from the project")
        # The export's name is the project's now: saved (Ctrl+S, to the same file), the
        # window closes without a question.
        focused(window)
        xdotool("key", "--clearmodifiers", "ctrl+s")
        project = scratch / "walk.tarvo"
        wait_for("the save", lambda: "window/walk.ms" in project.read_text(encoding="utf-8"))
        check(program.close(window) == 0, "the program did not end with status 0")
    finally:
        program.stop()


def refuses(tarvo: str, scratch: pathlib.Path, environment: dict, argument: str) -> None:
    """The message box comes; after Ok the empty window still opens its dialogs and closes."""
    program = Tarvo(tarvo, scratch, argument, environment)
    try:
        # The window and the box over it, both titled "Tarvo".
        wait_for("the message box", lambda: len(shown("Tarvo")) == 2 or not program.running())
        check(program.running(), f"the program ended on {argument}")
        focused(smallest(shown("Tarvo")))
        xdotool("key", "--clearmodifiers", "Return")
        wait_for("the message box to go", lambda: len(shown("Tarvo")) == 1)
        window = shown("Tarvo")[0]
        focused(window)
        xdotool("key", "--clearmodifiers", "ctrl+o")
        wait_for("the Open Project dialog", lambda: shown("Open"))
        focused(shown("Open")[0])
        xdotool("key", "--clearmodifiers", "Escape")
        wait_for("the dialog to go", lambda: not shown("Open"))
        check(program.close(window) == 0, "the program did not end with status 0")
    finally:
        program.stop()


def main() -> int:
    tarvo, batch, source, scratch = sys.argv[1], sys.argv[2], sys.argv[3], pathlib.Path(sys.argv[4])
    if not shutil.which("xdotool"):
        print("xdotool is missing: run scripts/install-deps.sh")
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    home = scratch / "home"
    runtime = scratch / "runtime"
    for folder in (home / ".config", runtime, scratch / "batch", scratch / "window"):
        folder.mkdir(parents=True)
    runtime.chmod(0o700)
    environment = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                       XDG_RUNTIME_DIR=str(runtime))

    # The bundled sample has texture coordinates everywhere and no BUM file, so it opens
    # without a note; welded, so the export asks nothing either.
    subprocess.run([sys.executable, f"{source}/tools/make_sample.py", "--out",
                    str(scratch / "take"), "--frames", "12", "--vertices", "300", "--bundled"],
                   check=True, stdout=subprocess.DEVNULL)
    frames = [f"take/walk_{i}.obj" for i in range(12)]
    subprocess.run([batch, "convert", "take/walk_0.obj", *frames, "--weld", "0.0001", "--every",
                    "3", "--quiet", "-o", "batch/walk.ms", "--save-project", "walk.tarvo"],
                   cwd=scratch, check=True)

    (scratch / "damaged.tarvo").write_bytes(
        (scratch / "walk.tarvo").read_bytes()[:200])  # cut off in the middle

    failures = 0
    cases = [("opens and exports", lambda: opens_and_exports(tarvo, scratch, environment)),
             ("a missing project", lambda: refuses(tarvo, scratch, environment, "nowhere.tarvo")),
             ("a damaged project", lambda: refuses(tarvo, scratch, environment, "damaged.tarvo"))]
    for name, case in cases:
        try:
            case()
            print(f"ok: {name}")
        except (AssertionError, subprocess.TimeoutExpired) as error:
            print(f"FAILED: {name}: {error}")
            failures += 1

    # Not a project: refused before any window, on stderr.
    for arguments, said in ((["a.tarvo", "b.tarvo"], "too many arguments"),
                            (["--open"], "--open")):
        run = subprocess.run([tarvo, *arguments], cwd=scratch, env=environment, text=True,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
        expected = f"tarvo: {said}: expected one project file (tarvo --help)\n"
        if run.returncode != 2 or run.stderr != expected:
            print(f"FAILED: tarvo {' '.join(arguments)}: status {run.returncode}, {run.stderr!r}")
            failures += 1
        else:
            print(f"ok: tarvo {' '.join(arguments)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
