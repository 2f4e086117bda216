#!/usr/bin/env python3
"""Lumivex as a hack under the real XScreenSaver daemon, end to end.

The installed hack is used: the Debian package's when run as root (CI
installs it first), otherwise `cmake --install` of this build into a
temporary prefix. An X server of the test's own (Xvfb) runs the daemon, as
the user `nobody` when run as root (the daemon launches no hacks as root),
with a temporary HOME whose ~/.xscreensaver names only that hack. Then:

- `xscreensaver-command -select 1` starts the hack, with --root and the
  saver window in XSCREENSAVER_WINDOW;
- screenshots show the animation in the saver window as the desktop program
  shows it: the title at its cells, a mirror-exact trail in several colours,
  whole-pixel scaling on black, the picture changing;
- a key every 0.5 s (the daemon ignores keys for a while after blanking)
  until the daemon takes one: the hack's process must be gone within 1 s of
  that key, and nothing the daemon started for it may be left running.

While `lumivex --help` does not list --root (the hack mode is not in this
build yet), or as root without the package installed (package_install
installs it from the release's downloads, which only a git clone makes),
it prints why and exits 77, which CTest reports as skipped.

Usage: hack_e2e.py BUILD_DIR LUMIVEX_RECORD [--shot FILE.png] [--hack PATH]
       [--screen WIDTHxHEIGHT]
--shot saves a screenshot of the hack running; --hack runs the given
program instead of the installed hack (to try one before installing it).
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from screen_checks import centred, check_start_and_trail
from x_screen import Failure, XServer, check

SKIPPED = 77
NOBODY = 65534
# A run whose first lines leave the title whole for several seconds.
SEED = 16219
START_TIMEOUT = 30.0
KEY_INTERVAL = 0.5
MAX_KEYS = 30
GONE_LIMIT = 1.0



# ---- processes ---------------------------------------------------------------

def proc_stat(pid):
    """(state, parent pid) of a process, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return fields[0], int(fields[1])


def alive(pid):
    """Running: neither gone nor a zombie (an ended process its parent, or
    init, has not reaped yet)."""
    stat = proc_stat(pid)
    return stat is not None and stat[0] not in ("Z", "X")


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return []


def descendants(root):
    """Live processes below root."""
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            stat = proc_stat(int(name))
            if stat is not None and stat[0] not in ("Z", "X"):
                children.setdefault(stat[1], []).append(int(name))
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def environment(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        pairs = [entry.decode(errors="replace").split("=", 1) for entry in f.read().split(b"\0") if b"=" in entry]
    return dict(pairs)


# ---- the installed hack ----------------------------------------------------

def installed_hack(build, tmp):
    """(the hack's path, the program to ask for --help); None as root
    without the package installed."""
    if os.geteuid() == 0:
        state = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "lumivex"], capture_output=True, text=True)
        if state.stdout != "install ok installed":
            return None
        return "/usr/libexec/xscreensaver/lumivex", "/usr/bin/lumivex"
    prefix = os.path.join(tmp, "prefix")
    result = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True,
                            timeout=120)
    check(result.returncode == 0, "cmake --install failed: " + result.stderr)
    return os.path.join(prefix, "libexec", "xscreensaver", "lumivex"), os.path.join(prefix, "bin", "lumivex")


def lists_root_option(program):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    try:
        result = subprocess.run([program, "--help"], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return False
    return "--root" in result.stdout + result.stderr


# ---- the daemon ----------------------------------------------------------------

class Daemon:
    def __init__(self, tmp, display, hack, programs=None):
        """programs: the one entry of the list (the hack, --root and --seed
        unless told)."""
        self.home = os.path.join(tmp, "home")
        os.mkdir(self.home)
        programs = programs or f"{hack} --root --seed {SEED}"
        # Fading off: commands would race with the fades, and the daemon may
        # then start another hack.
        with open(os.path.join(self.home, ".xscreensaver"), "w") as f:
            f.write("mode:\t\tone\nselected:\t0\ncycle:\t\t0\nlock:\t\tFalse\nfade:\t\tFalse\n"
                    "unfade:\t\tFalse\nsplash:\t\tFalse\n"
                    f"programs:\t{programs} \\n\\\n\n")
        # The daemon may run as nobody: it must read its HOME and the hack.
        for path in (tmp, self.home):
            os.chmod(path, 0o755)
        os.chmod(os.path.join(self.home, ".xscreensaver"), 0o644)
        self.log_path = os.path.join(tmp, "xscreensaver.log")
        self.env = {"DISPLAY": display, "HOME": self.home, "PATH": "/usr/bin:/bin",
                    # The sanitizer build's X and GL libraries keep memory to the end.
                    "ASAN_OPTIONS": "detect_leaks=0"}
        self.process = None

    def start(self):
        command = ["xscreensaver", "-no-splash", "-verbose"]
        if os.geteuid() == 0:
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "env", "-i",
                       *[f"{k}={v}" for k, v in self.env.items()], *command]
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(command, env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT)
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            check(self.process.poll() is None, "xscreensaver ended at start: " + self.log())
            if self.command("-time").returncode == 0:
                return
            time.sleep(0.2)
        raise Failure("xscreensaver did not answer xscreensaver-command -time")

    def command(self, *args):
        # It waits for the daemon's answer, which a loaded machine may delay.
        return subprocess.run(["xscreensaver-command", *args], env={**os.environ, "DISPLAY": self.env["DISPLAY"]},
                              capture_output=True, text=True, timeout=60)

    def blanked(self):
        status = self.command("-time")
        check(status.returncode == 0, "xscreensaver-command -time failed: " + status.stderr + self.log())
        return " blanked since" in status.stdout or " locked since" in status.stdout

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()[-3000:]

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)


def find_hack(daemon, hack):
    """The pid of the hack the daemon started."""
    name = os.path.basename(hack)
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        check(daemon.process.poll() is None, "xscreensaver ended: " + daemon.log())
        for pid in descendants(daemon.process.pid):
            args = cmdline(pid)
            # The program itself, or a script run by its interpreter.
            if any(os.path.basename(a) == name for a in args[:2]) and "--root" in args:
                return pid
        time.sleep(0.05)
    raise Failure("the daemon did not start the hack:\n" + daemon.log())


# ---- the checks ----------------------------------------------------------------

def check_pictures(server, daemon, hack_pid, recorder, tmp, shot_path):
    """The saver window, the whole screen, shows the picture as the desktop
    program does."""
    def running():
        check(alive(hack_pid), "the hack ended by itself:\n" + daemon.log())
    check_start_and_trail(server.screenshot, *centred(*server.screens[0]), recorder, tmp, START_TIMEOUT, running)
    if shot_path:
        result = server.x("import", "-window", "root", shot_path, timeout=30)
        check(result.returncode == 0, "import failed: " + result.stderr.decode(errors="replace"))
        print(f"screenshot saved to {shot_path}")


def check_deactivation(session, daemon, hack_pid, helpers):
    """Keys every KEY_INTERVAL until the daemon takes one; then the hack must
    be gone within GONE_LIMIT of that key, and of what the daemon runs only
    its own helpers (those it ran before blanking) may be left."""
    honoured_at = None
    for _ in range(MAX_KEYS):
        pressed = time.monotonic()
        session.key("a")
        while time.monotonic() < pressed + KEY_INTERVAL:
            if not daemon.blanked():
                honoured_at = pressed
                break
            time.sleep(0.02)
        if honoured_at is not None:
            break
    check(honoured_at is not None, f"the daemon took none of {MAX_KEYS} keys:\n" + daemon.log())
    while alive(hack_pid) and time.monotonic() < honoured_at + GONE_LIMIT + 2.0:
        time.sleep(0.01)
    taken = time.monotonic() - honoured_at
    check(not alive(hack_pid), f"the hack still runs {taken:.2f} s after the key the daemon took")
    check(taken <= GONE_LIMIT, f"the hack took {taken:.2f} s to go after the key the daemon took")
    print(f"the hack was gone {taken:.3f} s after the key the daemon took")

    def leftover():
        return [" ".join(cmdline(pid)) for pid in descendants(daemon.process.pid) if pid not in helpers]

    deadline = time.monotonic() + 5.0
    while leftover() and time.monotonic() < deadline:
        time.sleep(0.05)
    left = leftover()
    check(not left, "left running after unblanking: " + "; ".join(left))
    check(daemon.process.poll() is None and not daemon.blanked(), "the daemon is not back to watching")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("recorder")
    parser.add_argument("--shot")
    parser.add_argument("--hack")
    parser.add_argument("--screen", default="1400x1000")
    args = parser.parse_args()

    tmp = tempfile.mkdtemp(prefix="lumivex-xss-")
    session, daemon = None, None
    try:
        if args.hack:
            hack = program = os.path.abspath(args.hack)
        else:
            installed = installed_hack(args.build, tmp)
            if installed is None:
                print("SKIP: the lumivex package is not installed: as root the test runs the package's hack, "
                      "which package_install installs from the release's downloads (made only in a git clone)")
                return SKIPPED
            hack, program = installed
        if not lists_root_option(program):
            print(f"SKIP: '{program} --help' does not list --root: the XScreenSaver hack mode is not in this "
                  "build yet, so there is nothing to run under the daemon")
            return SKIPPED
        session = XServer(tuple(int(n) for n in args.screen.split("x")))
        daemon = Daemon(tmp, session.env["DISPLAY"], hack)
        daemon.start()
        helpers = set(descendants(daemon.process.pid))
        result = daemon.command("-select", "1")
        check(result.returncode == 0, "xscreensaver-command -select 1: " + result.stderr)
        hack_pid = find_hack(daemon, hack)
        window = environment(hack_pid).get("XSCREENSAVER_WINDOW", "")
        check(window.startswith("0x"), f"the hack has no XSCREENSAVER_WINDOW ({window!r})")
        print(f"the daemon started the hack: pid {hack_pid}, {' '.join(cmdline(hack_pid))}, window {window}")
        check_pictures(session, daemon, hack_pid, args.recorder, tmp, args.shot)
        check_deactivation(session, daemon, hack_pid, helpers)
    except (Failure, subprocess.TimeoutExpired, OSError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        if daemon is not None:
            daemon.stop()
        if session is not None:
            session.close()
        shutil.rmtree(tmp, ignore_errors=True)
    print("ok xscreensaver hack")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    sys.exit(main())
