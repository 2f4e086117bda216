#!/usr/bin/env python3
"""Lumivex's settings in the real xscreensaver-settings, then the real daemon.

As the user `nobody` on an X server of the test's own (Xvfb), with a HOME
whose ~/.xscreensaver runs Lumivex with `-delay 50000 --fps`. The dialog
reads the settings file of the source tree, put in place of XScreenSaver's
settings folder in a mount namespace of the dialog's own (nothing outside
the test sees it). Then:

- the preview runs the hack with those settings, in its preview window;
- the Settings dialog for Lumivex shows the "Frame rate" slider and "Show
  frame rate" ticked: a click on the slider toward "Low", one on the box
  and Save write a programs line with a larger -delay and without --fps
  (which the box, shown ticked, took away), and the preview runs that line;
- the daemon, started with that ~/.xscreensaver, runs the saved line.

Needs root (the namespace, and `nobody`); otherwise it prints why and exits
77, which CTest reports as skipped.

Usage: settings_e2e.py LUMIVEX SETTINGS.xml [--shot DIR]
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import hack_e2e  # the daemon and its processes
from hack_e2e import Failure, check
from x_screen import start_xvfb

SKIPPED = 77
NOBODY = hack_e2e.NOBODY
CONFIG_DIR = "/usr/share/xscreensaver/config"
TIMEOUT = 30.0


def wait_for(what, probe, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    raise Failure(f"{what} within {timeout:.0f} s")


def hack_processes(hack):
    """(pid, argument list) of every running copy of the hack."""
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            args = hack_e2e.cmdline(int(name))
            if args and args[0] == hack and hack_e2e.alive(int(name)):
                found.append((int(name), args))
    return found


class Dialog:
    def __init__(self, tmp, display, home, settings_file):
        self.config = os.path.join(tmp, "config")
        os.mkdir(self.config)
        shutil.copy(settings_file, os.path.join(self.config, "lumivex.xml"))
        os.chmod(self.config, 0o755)
        self.display = display
        self.log_path = os.path.join(tmp, "settings.log")
        inner = (f"mount --bind {self.config} {CONFIG_DIR} && exec setpriv --reuid={NOBODY} --regid={NOBODY} "
                 f"--clear-groups env -i DISPLAY={display} HOME={home} PATH=/usr/bin:/bin "
                 "ASAN_OPTIONS=detect_leaks=0 xscreensaver-settings --debug")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(["unshare", "-m", "--propagation", "private", "sh", "-c", inner],
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def x(self, *args):
        result = subprocess.run(list(args), env={**os.environ, "DISPLAY": self.display}, capture_output=True,
                                text=True, timeout=10)
        check(result.returncode == 0, f"{args[0]} {args[1]} failed: {result.stderr}")
        return result.stdout

    def windows(self):
        """(window id, x, y, width, height) of the dialog's windows named
        for Lumivex's settings: the main window, and the settings dialog
        once it is open."""
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Lumivex Settings"],
                             env={**os.environ, "DISPLAY": self.display}, capture_output=True, text=True,
                             timeout=10).stdout.split()
        found = []
        for window in ids:
            shell = dict(line.split("=", 1) for line in self.x("xdotool", "getwindowgeometry", "--shell",
                                                               window).split())
            found.append((window, int(shell["X"]), int(shell["Y"]), int(shell["WIDTH"]), int(shell["HEIGHT"])))
        return found

    def click(self, x, y):
        self.x("xdotool", "mousemove", "--sync", str(x), str(y))
        self.x("xdotool", "click", "1")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)


def programs_line(home):
    """The first entry of the programs list in HOME's ~/.xscreensaver, as
    the daemon reads it: continuation lines joined, entries split at \\n."""
    with open(os.path.join(home, ".xscreensaver"), errors="replace") as f:
        text = f.read()
    found = re.search(r"^programs:((?:[^\n]*\\\n)*[^\n]*)", text, re.M)
    if found is None:
        return None
    entries = [entry.strip() for entry in found.group(1).replace("\\\n", "").split("\\n")]
    return next((entry for entry in entries if entry), None)


def check_preview(hack, settings):
    """The preview's process runs settings, and nothing else, into a window
    of the dialog (--window-id ID after them)."""
    def probe():
        return [args for _, args in hack_processes(hack) if " ".join(args[1:-2]) == settings]
    running = wait_for(f"no preview runs '{settings}'", probe)
    check(running[0][-2] == "--window-id", f"the preview has no --window-id: {running[0]}")
    print(f"the preview runs: {' '.join(running[0][1:])}")


def shoot(dialog, shot_dir, name):
    if shot_dir:
        dialog.x("import", "-window", "root", os.path.join(shot_dir, name))


def run(args, tmp):
    hack = os.path.join(tmp, "lumivex")
    shutil.copy(args.lumivex, hack)
    xvfb, display = start_xvfb((1400, 1000))
    dialog = daemon = None
    try:
        daemon = hack_e2e.Daemon(tmp, display, hack, f"{hack} --root -delay 50000 --fps")
        home = daemon.home
        # The dialog saves the settings file as nobody.
        os.chown(home, NOBODY, NOBODY)
        os.chown(os.path.join(home, ".xscreensaver"), NOBODY, NOBODY)
        dialog = Dialog(tmp, display, home, args.settings)
        wait_for("the dialog did not read lumivex.xml",
                 lambda: f"reading {CONFIG_DIR}/lumivex.xml" in dialog.log() or dialog.process.poll() is not None)
        check(dialog.process.poll() is None, "xscreensaver-settings ended:\n" + dialog.log()[-2000:])
        check_preview(hack, "--root -delay 50000 --fps")

        # The main window's Settings... button, below the preview on its right.
        main = wait_for("the main window did not appear", lambda: dialog.windows())[0]
        _, x, y, width, height = main
        dialog.click(x + width * 1062 // 1400, y + height * 630 // 746)
        opened = wait_for("the Settings button opened no dialog", lambda: [w for w in dialog.windows()
                                                                              if w[0] != main[0]])[0]
        settings_window = opened[0]
        dialog.x("xdotool", "windowmove", "--sync", settings_window, "0", "100")
        time.sleep(1.0)  # drawn at its new place
        shoot(dialog, args.shot, "settings.png")
        # The slider's trough, toward its Low end: a larger delay.
        dialog.click(125, 182)
        time.sleep(0.5)
        dialog.click(38, 218)  # "Show frame rate"
        time.sleep(0.5)
        shoot(dialog, args.shot, "changed.png")
        _, _, _, width, height = [w for w in dialog.windows() if w[0] == settings_window][0]
        dialog.click(width - 58, 100 + height - 20)  # Save
        def saved_line():
            line = programs_line(home) or ""
            return line if "-delay" in line and "-delay 50000" not in line else None
        line = wait_for("the dialog saved no programs line with a new -delay", saved_line)
        print(f"saved: {line}")
        saved = re.fullmatch(re.escape(hack) + r"\s+--root -delay (\d+)", line)
        check(saved is not None, f"the saved programs line is not '{hack} --root -delay N': {line}")
        delay = int(saved.group(1))
        check(50000 < delay <= 100000, f"a click toward Low gave -delay {delay}")
        check_preview(hack, f"--root -delay {delay}")
        shoot(dialog, args.shot, "saved.png")
        dialog.close()

        daemon.start()
        result = daemon.command("-select", "1")
        check(result.returncode == 0, "xscreensaver-command -select 1: " + result.stderr)
        pid = hack_e2e.find_hack(daemon, hack)
        args_run = hack_e2e.cmdline(pid)
        check(args_run == [hack, "--root", "-delay", str(delay)], f"the daemon runs {args_run}")
        time.sleep(2.0)
        check(hack_e2e.alive(pid), "the hack the daemon started ended:\n" + daemon.log())
        shoot(dialog, args.shot, "daemon.png")
        print(f"the daemon runs the saved line: {' '.join(args_run)}")
    finally:
        if dialog is not None:
            dialog.close()
        if daemon is not None:
            daemon.stop()
        for pid, _ in hack_processes(hack):
            os.kill(pid, signal.SIGKILL)
        xvfb.kill()
        xvfb.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("lumivex")
    parser.add_argument("settings")
    parser.add_argument("--shot")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("SKIP: needs root, for a mount namespace and to run the dialog and the daemon as nobody")
        return SKIPPED
    for tool in ("xscreensaver-settings", "xscreensaver", "unshare", "setpriv", "xdotool"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed")
            return SKIPPED
    tmp = tempfile.mkdtemp(prefix="lumivex-settings-")
    try:
        run(args, tmp)
    except (Failure, subprocess.TimeoutExpired, OSError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("ok xscreensaver settings")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    sys.exit(main())
