#!/usr/bin/env python3
"""lumivex-xscreensaver-add as users run it, each case with a HOME of its own.

The files it writes are read back the way XScreenSaver reads them (lines
joined at a trailing backslash, escapes decoded, "key: value", the programs
list one entry a line), by this test's own reader, and compared with what
they held before: the list must hold every entry it held, Lumivex once at its
end, and every other setting unchanged. Run twice, the second run changes
nothing. Without a list of the user's own, the list must start as the
system's default list (XScreenSaver's app-defaults file).

A table of settings files is also read by the real XScreenSaver daemon,
when it is installed: under an X server of the test's own, `-select N` makes
it start entry N of the list as it reads the file (each entry a stand-in
that sleeps), and the commands it starts are its reading. A file the daemon
reads as the author meant it must get Lumivex as its last entry, once; a
file it reads otherwise must be refused and left as it was.

Usage: add_cli_test.py TOOL BUILD_DIR FIXTURE
TOOL is the built command, BUILD_DIR the build it comes from (installed to a
temporary prefix for the case that needs an installed hack), FIXTURE a
~/.xscreensaver with several programs and settings.
"""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

from x_screen import Failure, check, start_xvfb

DEFAULTS_FILES = ["/etc/X11/app-defaults/XScreenSaver", "/usr/share/X11/app-defaults/XScreenSaver"]
LUMIVEX = (True, "", "", "lumivex --root")


# ---- reading a file as XScreenSaver does -----------------------------------

def resources(text):
    """[(key, value, first line, last line)] of the file's settings."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    found, i = [], 0
    while i < len(lines):
        first, joined = i, ""
        while lines[i].endswith("\\") and i + 1 < len(lines):
            joined += lines[i][:-1]
            i += 1
        joined += lines[i][:-1] if lines[i].endswith("\\") else lines[i]
        i += 1
        decoded = re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "t": "\t"}.get(m.group(1), m.group(1)), joined)
        entry = decoded.strip()
        if not entry or entry[0] in "#!;" or ":" not in entry:
            continue
        key, value = entry.split(":", 1)
        found.append((key.strip(), value.strip(), first, i - 1))
    return found


def hacks(value):
    """[(enabled, visual, name, command)] of a programs list."""
    entries = []
    for line in value.split("\n"):
        line = line.strip()
        if not line:
            continue
        enabled = not line.startswith("-")
        line = line if enabled else line[1:].strip()
        visual, name = "", ""
        match = re.match(r'([^\s:"]+):\s*', line)
        if match:
            visual, line = match.group(1), line[match.end():]
        match = re.match(r'"([^"]*)"\s*', line)
        if match:
            name, line = match.group(1), line[match.end():]
        entries.append((enabled, visual, name, " ".join(line.split())))
    return entries


def programs_of(text, key="programs"):
    """The one programs resource of a file: (entries, first line, last line)."""
    lists = [r for r in resources(text) if r[0].lower() == key.lower()]
    check(len(lists) == 1, f"{len(lists)} programs lists instead of one")
    _, value, first, last = lists[0]
    return hacks(value), first, last


def last_list(text):
    """The commands of the list XScreenSaver runs: the file's last one."""
    lists = [v for k, v, _, _ in resources(text) if k.lower() == "programs"]
    return [entry[3] for entry in hacks(lists[-1])] if lists else None


def other_settings(text):
    return [(k, v) for k, v, _, _ in resources(text) if k.lower() != "programs"]


def system_defaults():
    for path in DEFAULTS_FILES:
        if os.path.exists(path):
            with open(path, encoding="latin-1") as f:
                return programs_of(f.read(), key="*programs")[0]
    raise Failure("XScreenSaver's app-defaults file is missing: is xscreensaver installed?")


# ---- running the command -----------------------------------------------------

class Home:
    def __init__(self, root, tool):
        self.path = tempfile.mkdtemp(dir=root)
        self.tool = tool
        self.file = os.path.join(self.path, ".xscreensaver")

    def env(self, display=None):
        env = {k: v for k, v in os.environ.items() if k not in ("HOME", "DISPLAY")}
        env["HOME"] = self.path
        if display:
            env["DISPLAY"] = display
        return env

    def run(self, *args, display=None, stdout=subprocess.PIPE, timeout=30):
        return subprocess.run([self.tool, *args], env=self.env(display), stdout=stdout, stderr=subprocess.PIPE,
                              text=True, timeout=timeout)

    def binary(self):
        with open(self.file, "rb") as f:
            return f.read()

    def text(self, path=None):
        with open(path or self.file, encoding="latin-1") as f:
            return f.read()

    def write(self, text, mode=0o644):
        with open(self.file, "w", encoding="latin-1") as f:
            f.write(text)
        os.chmod(self.file, mode)


def without_notes(stderr):
    """Standard error but the notes (a build tree's tool has no hack beside it)."""
    return "".join(line for line in stderr.splitlines(True) if not line.startswith("lumivex-xscreensaver-add: note: "))


def run_ok(home, *args):
    result = home.run(*args)
    check(result.returncode == 0, f"exit status {result.returncode}: {result.stderr}")
    return result


def check_second_run_changes_nothing(home, path=None):
    path = path or home.file
    before, mtime = home.text(path), os.stat(path).st_mtime_ns
    result = run_ok(home)
    check("already in your XScreenSaver list" in result.stdout, "second run: " + result.stdout)
    check(home.text(path) == before and os.stat(path).st_mtime_ns == mtime, "the second run changed the file")


def check_extended(before_text, after_text, expected_entries):
    """The list after is the expected entries plus Lumivex, the other
    settings and the lines around the list are as before."""
    entries, first, last = programs_of(after_text)
    check(entries == expected_entries + [LUMIVEX],
          f"the list after: {len(entries)} entries, the last {entries[-1:]}; expected {len(expected_entries)} + Lumivex")
    check(other_settings(after_text) == other_settings(before_text), "other settings changed")
    return first, last


# ---- the cases ---------------------------------------------------------------

def case_fresh_user(home, fixture, build):
    defaults = system_defaults()
    result = run_ok(home)
    check(os.path.exists(home.file), "no ~/.xscreensaver written")
    check(result.stdout.startswith("Created " + home.file), "report: " + result.stdout)
    check("+\t\t\t\tlumivex --root" in result.stdout, "the added line is not shown: " + result.stdout)
    check("no Lumivex hack was found beside this program" in result.stderr,
          "the build tree's command has no hack beside it; stderr: " + result.stderr)
    check_extended("", home.text(), defaults)
    check(stat.S_IMODE(os.stat(home.file).st_mode) & 0o044 == 0o044, "the new file is not readable by others")
    check_second_run_changes_nothing(home)


def case_existing_list(home, fixture, _build):
    with open(fixture, encoding="latin-1") as f:
        before = f.read()
    home.write(before, 0o640)
    entries, first, last = programs_of(before)
    check(len(entries) >= 6, "the fixture holds too few programs")
    selected = int(dict(other_settings(before))["selected"])
    result = run_ok(home)
    after = home.text()
    new_first, new_last = check_extended(before, after, entries)
    check(programs_of(after)[0][selected] == entries[selected], "'selected' names another hack now")
    old_lines, new_lines = before.split("\n"), after.split("\n")
    check(new_first == first and new_last == last + 1, "the list moved")
    check(new_lines[:first] == old_lines[:first] and new_lines[new_last + 1:] == old_lines[last + 1:],
          "lines outside the list changed")
    check(new_lines[first:last] == old_lines[first:last], "entries of the list were rewritten")
    check(f"{home.file}, line " in result.stdout and "+\t\t\t\tlumivex --root" in result.stdout,
          "report: " + result.stdout)
    check(stat.S_IMODE(os.stat(home.file).st_mode) == 0o640, "the file's permissions changed")
    check_second_run_changes_nothing(home)


def case_settings_without_list(home, fixture, _build):
    with open(fixture, encoding="latin-1") as f:
        lines = f.read().split("\n")
    _, first, last = programs_of("\n".join(lines))
    before = "\n".join(lines[:first] + lines[last + 1:])
    home.write(before)
    result = run_ok(home)
    after = home.text()
    check(after.startswith(before.rstrip("\n") + "\n"), "the settings before the new list changed")
    check_extended(before, after, system_defaults())
    check(result.stdout.startswith("Added to " + home.file), "report: " + result.stdout)
    check_second_run_changes_nothing(home)


def case_already_there_switched_off(home, fixture, _build):
    with open(fixture, encoding="latin-1") as f:
        before = f.read()
    before = before.replace("\t\t\t\txflame --root\t", "-\t\t\t\tlumivex --root\t", 1)
    check("lumivex" in before, "fixture: no xflame line to replace")
    home.write(before)
    result = run_ok(home)
    check("switched off" in result.stdout, "report: " + result.stdout)
    check(home.text() == before, "a list that holds Lumivex was changed")


def case_default_list_holds_lumivex(home, _fixture, _build):
    defaults = os.path.join(home.path, "XScreenSaver")
    with open(defaults, "w") as f:
        f.write("*timeout: 0:10:00\n*programs:\t\\\n\t\tmaze --root\t\\n\\\n\t\tlumivex --root\t\\n\n")
    result = run_ok(home, "--defaults", defaults)
    check("already in XScreenSaver's default list" in result.stdout, "report: " + result.stdout)
    check(not os.path.exists(home.file), "a file was written though the default list runs Lumivex")


def case_through_a_link(home, fixture, _build):
    target = os.path.join(home.path, "dotfiles", "xscreensaver")
    os.makedirs(os.path.dirname(target))
    shutil.copyfile(fixture, target)
    os.symlink("dotfiles/xscreensaver", home.file)
    run_ok(home)
    check(os.path.islink(home.file), "the link was replaced by a file")
    check(programs_of(home.text(target))[0][-1] == LUMIVEX, "the linked file did not get Lumivex")
    check_second_run_changes_nothing(home, target)


def case_dry_run(home, _fixture, _build):
    result = run_ok(home, "--dry-run")
    check(result.stdout.startswith("Would create " + home.file), "report: " + result.stdout)
    check("Created" not in result.stdout and "lumivex --root" in result.stdout, "report: " + result.stdout)
    check(result.stdout.rstrip("\n").endswith("(--dry-run: nothing was written)"), "report: " + result.stdout)
    check(not os.path.exists(home.file), "--dry-run wrote the file")


def case_errors(home, _fixture, _build):
    missing = os.path.join(home.path, "no-such-defaults")
    for args in (["--defaults", missing], ["--bogus"], ["--defaults"], ["--remove", "--defaults", missing]):
        result = home.run(*args)
        check(result.returncode == 2, f"{args}: status {result.returncode}, expected 2")
        check(result.stderr.count("\n") == 1 and result.stderr.startswith("lumivex-xscreensaver-add: "),
              f"{args}: stderr {result.stderr!r}")
        check(not os.path.exists(home.file), f"{args}: a file was written")


def case_defaults_not_a_file(home, _fixture, _build):
    """--defaults takes a regular file of a settings file's size, or a link
    to one; anything else is one line and status 2, at once."""
    fifo = os.path.join(home.path, "fifo")
    os.mkfifo(fifo)
    large = os.path.join(home.path, "large")
    with open(large, "w") as f:
        f.write("*programs:\tmaze --root\n" + "! padding\n" * 600_000)
    os.symlink("/dev/zero", os.path.join(home.path, "zero-link"))
    problems = []
    for what, path, said in (("/dev/zero", "/dev/zero", "a character device"),
                             ("a link to /dev/zero", os.path.join(home.path, "zero-link"), "a character device"),
                             ("a FIFO", fifo, "a FIFO"), ("a folder", home.path, "a folder"),
                             ("a file over 4 MB", large, "too large")):
        try:
            result = home.run("--defaults", path, timeout=10)
        except subprocess.TimeoutExpired:
            problems.append(f"{what}: still running after 10 s")
            continue
        if (result.returncode != 2 or result.stderr.count("\n") != 1 or said not in result.stderr
                or "--defaults" not in result.stderr):
            problems.append(f"{what}: status {result.returncode}, stderr {result.stderr[:300]!r}")
        if os.path.exists(home.file):
            problems.append(f"{what}: a file was written")
    check(not problems, "\n  ".join([""] + problems))
    defaults = os.path.join(home.path, "defaults")
    with open(defaults, "w") as f:
        f.write("*programs:\tmaze --root \\n\\\n\t\tqix --root\n")
    os.symlink("defaults", os.path.join(home.path, "defaults-link"))
    run_ok(home, "--defaults", os.path.join(home.path, "defaults-link"))
    check([e[3] for e in programs_of(home.text())[0]] == ["maze --root", "qix --root", "lumivex --root"],
          "through a link to a regular file: " + home.text())


def case_standard_output_full(home, fixture, _build):
    """Every write to standard output is checked: with it on /dev/full, one
    line and status 2, and a run that wrote the file says so."""
    shutil.copyfile(fixture, home.file)
    problems = []
    for args in (["--help"], ["--version"], ["--dry-run"], ["--remove", "--dry-run"], []):
        with open("/dev/full", "w") as full:
            result = home.run(*args, stdout=full)
        said = without_notes(result.stderr)
        if (result.returncode != 2 or said.count("\n") != 1
                or not said.startswith("lumivex-xscreensaver-add: cannot write standard output: No space left on device")):
            problems.append(f"{args}: status {result.returncode}, stderr {said!r}")
        if not args and home.file + " was changed" not in said:
            problems.append(f"the run that added the entry does not say the file changed: {said!r}")
    check(not problems, "\n  ".join([""] + problems))
    check(programs_of(home.text())[0][-1] == LUMIVEX, "the entry was not added")


def case_installed_names_its_hack(home, _fixture, build):
    # Under a prefix XScreenSaver does not search, the entry is the hack's path.
    prefix = os.path.join(home.path, "prefix")
    install = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True,
                             timeout=120)
    check(install.returncode == 0, "cmake --install failed: " + install.stderr)
    home.tool = os.path.join(prefix, "bin", "lumivex-xscreensaver-add")
    result = run_ok(home)
    hack = os.path.join(os.path.realpath(prefix), "libexec", "xscreensaver", "lumivex")
    entry = programs_of(home.text())[0][-1]
    check(entry == (True, "", "", hack + " --root"), f"entry {entry}, expected {hack} --root")
    check(os.access(hack, os.X_OK) and os.path.samefile(hack, os.path.join(prefix, "bin", "lumivex")),
          "the named hack is not the installed lumivex")
    check(result.stderr == "", "stderr: " + result.stderr)


# ---- files as the real daemon reads them ---------------------------------------

NOBODY = 65534
STAND_INS = ("lumivex", "hack-one", "hack-two", "hack-three")
# What the daemon needs to start entry N at once and keep it running.
DAEMON_SETTINGS = (b"mode:\t\tone\nselected:\t0\ncycle:\t\t0\nlock:\t\tFalse\nfade:\t\tFalse\n"
                   b"unfade:\t\tFalse\nsplash:\t\tFalse\n")

# (what the file shows, its programs part, the commands its author meant).
# The tool must add Lumivex where the daemon reads the list as meant and
# refuse, changing nothing, where it does not.
SETTINGS_FILES = [
    ("the settings window's layout", b"programs:\t\t\t\t\t\t\t\t\t     \\\n\t\t\t\thack-one\t\t\t\t    \\n\\\n"
     b"\t\t\t\thack-two\t\t\t\t    \\n\\\n\n", ["hack-one", "hack-two"]),
    ("one entry on the key's line", b"programs: hack-one\n", ["hack-one"]),
    ("an empty list", b"programs:\n", []),
    ("the key in capitals", b"PROGRAMS:\thack-one \\n\\\n\t\thack-two\n", ["hack-one", "hack-two"]),
    ("no newline at the end", b"programs:\thack-one \\n\\\n\t\thack-two", ["hack-one", "hack-two"]),
    ("a later list overrides an earlier", b"programs:\thack-three\nprograms:\thack-one\n", ["hack-one"]),
    ("an entry ending in an escaped backslash before n", b"programs:\thack-one \\\\n\n", ["hack-one \\n"]),
    ("an escaped backslash, then the separator", b"programs:\thack-one \\\\\\n\\\n\t\thack-two \\n\n",
     ["hack-one \\", "hack-two"]),
    ("a tab written as an escape", b"programs:\thack-one\\t\\n\\\n\t\thack-two\\n\\\n\n", ["hack-one", "hack-two"]),
    ("entries switched off, with a visual and a name",
     b'programs:\t-\t\thack-one \\n\\\n\t- default: "Two" hack-two\\n\\\n  "Three"  hack-three\n',
     ["hack-one", "hack-two", "hack-three"]),
    ("a blank between the key and its colon", b"programs :\thack-one \\n\\\n\t\thack-two\n",
     ["hack-one", "hack-two"]),
    ("a key with a resource prefix", b"*programs:\thack-one\n", ["hack-one"]),
    ("CR LF line ends", b"programs:\thack-one \\n\\\r\n\t\thack-two \\n\r\n", ["hack-one", "hack-two"]),
]


FORKED = re.compile(r'forked "(.*)" in pid \d+ on window')
# How long the daemon may take to do what it was asked, on a loaded machine:
# a bound only, every wait ends as soon as its log shows the answer.
DAEMON_WAIT = 120

# The daemon has taken a request to start an entry, and then started one.
TAKEN = re.compile(r"ClientMessage SELECT|launched xscreensaver-gfx .*--select \d+")
ACTIVATED = re.compile(r"ClientMessage ACTIVATE")
ACTIVATED_THEN_FORKED = re.compile(ACTIVATED.pattern + r"[\s\S]*?" + FORKED.pattern)
# Its answer to a deactivation, and its graphics process gone once it
# unblanks.
DEACTIVATE_ANSWER = re.compile(r"ClientMessage DEACTIVATE: (.*)")
GFX_EXITED = re.compile(r"xscreensaver-gfx exited")
TAKEN_THEN_FORKED = re.compile("(?:" + TAKEN.pattern + r")[\s\S]*?" + FORKED.pattern)


class DaemonReader:
    """The real daemon on an X server of its own, as `nobody` when run as
    root (it launches no hacks as root), reading a HOME of the test's."""

    def __init__(self, root):
        self.root = os.path.join(root, "daemon")
        os.chmod(root, 0o711)  # the daemon may run as nobody: it must reach its HOME and the stand-ins
        self.home = os.path.join(self.root, "home")
        self.bin = os.path.join(self.root, "bin")
        for path in (self.root, self.home, self.bin):
            os.makedirs(path, exist_ok=True)
            os.chmod(path, 0o755)
        # A stand-in runs until the daemon's process that started it is gone.
        for name in STAND_INS:
            with open(os.path.join(self.bin, name), "w") as f:
                f.write("#!/bin/sh\nwhile kill -0 $PPID 2>/dev/null; do sleep 0.1; done\n")
            os.chmod(os.path.join(self.bin, name), 0o755)
        self.file = os.path.join(self.home, ".xscreensaver")
        self.log_path = os.path.join(self.root, "xscreensaver.log")
        self.stamp = 1_000_000_000
        self.xvfb, self.display = start_xvfb((640, 480))
        self.process = None

    def start(self, text):
        self.put(text)
        env = {"DISPLAY": self.display, "HOME": self.home, "PATH": self.bin + ":/usr/bin:/bin",
               "ASAN_OPTIONS": "detect_leaks=0"}
        command = ["xscreensaver", "-no-splash", "-verbose"]
        if os.geteuid() == 0:
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "env", "-i",
                       *[f"{k}={v}" for k, v in env.items()], *command]
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT)
        deadline = time.monotonic() + DAEMON_WAIT
        while self.command("-time").returncode != 0:
            check(self.process.poll() is None and time.monotonic() < deadline, "xscreensaver did not start")
            time.sleep(0.1)

    def command(self, *args):
        # It waits for the daemon's answer, which a loaded machine may delay.
        return subprocess.run(["xscreensaver-command", *args], env={**os.environ, "DISPLAY": self.display},
                              capture_output=True, text=True, timeout=60)

    def put(self, text):
        with open(self.file, "wb") as f:
            f.write(text)
        os.chmod(self.file, 0o644)
        # A new time each file: the daemon looks at the time to see a change.
        self.stamp += 10
        os.utime(self.file, (self.stamp, self.stamp))

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def log_showing(self, seen, pattern, deadline=None):
        """The log past offset seen, once it shows pattern (or at the
        deadline, DAEMON_WAIT from now unless given)."""
        deadline = deadline or time.monotonic() + DAEMON_WAIT
        text = self.log()[seen:]
        while not pattern.search(text) and time.monotonic() < deadline:
            check(self.process.poll() is None, "the daemon ended:\n" + text[-2000:])
            time.sleep(0.05)
            text = self.log()[seen:]
        return text

    def unblank(self):
        """The daemon unblanked, by its own answers to -deactivate in its
        log. (What -time says lags: it may still say blanked while the daemon
        answers that it is inactive.)"""
        deadline = time.monotonic() + DAEMON_WAIT
        while True:
            seen = len(self.log())
            self.command("-deactivate")
            text = self.log_showing(seen, DEACTIVATE_ANSWER, deadline)
            answer = DEACTIVATE_ANSWER.search(text)
            check(answer, "the daemon did not answer -deactivate:\n" + self.log()[-3000:])
            if answer.group(1).startswith(("already inactive", "not blanked")):
                return
            if answer.group(1).startswith("deactivating"):
                # Unblanked once its graphics process is gone; a loaded
                # machine may keep that from its log a long while, so after
                # a few seconds the daemon is asked again, and says.
                if GFX_EXITED.search(self.log_showing(seen, GFX_EXITED, min(deadline, time.monotonic() + 5))):
                    return
            else:
                # Anything else (just after blanking it may take the request
                # for the end of its fade): asked again.
                time.sleep(0.1)
            check(time.monotonic() < deadline, "the daemon did not unblank:\n" + self.log()[-3000:])

    def blank_anew(self, text):
        """The daemon unblanked, then given the file: it reads it when it
        next blanks."""
        self.unblank()
        self.put(text)

    def activates(self):
        """The command the daemon starts when it blanks by itself (asked to
        with -activate): what its mode and list choose."""
        seen = len(self.log())
        self.command("-activate")
        text = self.log_showing(seen, ACTIVATED_THEN_FORKED)
        forked = FORKED.search(text, ACTIVATED.search(text).end()) if ACTIVATED.search(text) else None
        check(forked, f"the daemon started nothing on -activate:\n{self.log()[-2000:]}")
        return forked.group(1)

    def starts(self, n):
        """The command the daemon starts when asked for entry n: the first it
        starts once it has taken the request. (A hack that ends at once makes
        it start another; a file it sees change, the chosen one again.)"""
        seen = len(self.log())
        self.command("-select", str(n))
        text = self.log_showing(seen, TAKEN_THEN_FORKED)
        taken = TAKEN.search(text)
        forked = FORKED.search(text, taken.end()) if taken else None
        check(forked, f"the daemon started no entry {n}:\n{self.log()[-2000:]}")
        return forked.group(1)

    def reads(self, text, count):
        """The commands the daemon starts as entries 1..count of the file,
        from its next blanking on."""
        self.blank_anew(text)
        return [self.starts(n) for n in range(1, count + 1)]

    def stop(self):
        for process in (self.process, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=10)


def case_files_as_the_daemon_reads_them(home, _fixture, _build):
    root = os.path.dirname(home.path)
    daemon = DaemonReader(root) if shutil.which("xscreensaver") else None
    problems = []
    try:
        if daemon:
            daemon.start(DAEMON_SETTINGS + b"programs:\thack-one\n")
        for what, programs, meant in SETTINGS_FILES:
            case = Home(root, home.tool)
            before = DAEMON_SETTINGS + programs
            with open(case.file, "wb") as f:
                f.write(before)
            os.chmod(case.file, 0o644)
            seen_before = daemon.reads(before, len(meant)) if daemon and meant else None
            result = case.run(display=daemon.display if daemon else None)
            after = case.binary()
            if seen_before is not None and seen_before != meant:
                # The daemon does not read the list as meant: refused, unchanged.
                if result.returncode != 1 or after != before or result.stderr.count("\n") != 1:
                    problems.append(f"{what}: the daemon reads {seen_before}, yet status {result.returncode}, "
                                    f"file changed: {after != before}; stderr {result.stderr!r}")
                continue
            if result.returncode != 0 or after == before:
                problems.append(f"{what}: status {result.returncode}, file changed: {after != before}; "
                                f"stderr {result.stderr!r}")
                continue
            expected = meant + ["lumivex --root"]
            told = f"Lumivex is entry {len(expected)} of {len(expected)}"
            if told not in result.stdout:
                problems.append(f"{what}: report {result.stdout!r}")
            if daemon:
                seen = daemon.reads(after, len(expected))
                if seen != expected:
                    problems.append(f"{what}: the daemon reads {seen} after the change, expected {expected}")
                elif "without a restart" not in result.stdout:
                    problems.append(f"{what}: the running daemon is not mentioned: {result.stdout!r}")
            again = case.run()
            if again.returncode != 0 or case.binary() != after or "already in your XScreenSaver list" not in again.stdout:
                problems.append(f"{what}: the second run: status {again.returncode}, {again.stdout!r}")
            # Taken out again: the list the author meant, every other setting
            # as before (but where Lumivex, alone, was the one chosen).
            removed = case.run("--remove", display=daemon.display if daemon else None)
            back = case.binary()
            text_before, text_back = before.decode("latin-1"), back.decode("latin-1")
            others = other_settings(text_before)
            if not meant:
                others = [(k, {"mode": "random", "selected": "-1"}.get(k, v)) for k, v in others]
            if removed.returncode != 0 or "Took Lumivex out" not in removed.stdout:
                problems.append(f"{what}: --remove: status {removed.returncode}, {removed.stdout!r} {removed.stderr!r}")
            elif last_list(text_back) != meant or other_settings(text_back) != others:
                problems.append(f"{what}: after --remove the list is {last_list(text_back)}, the settings "
                                f"{'the same' if other_settings(text_back) == others else 'changed'}")
            elif daemon and meant and daemon.reads(back, len(meant)) != meant:
                problems.append(f"{what}: the daemon does not read {meant} after --remove")
    finally:
        if daemon:
            daemon.stop()
    check(not problems, "\n  ".join([""] + problems))
    if not daemon:
        print("note: xscreensaver is not installed; the files were not read by the daemon")



def case_remove_the_chosen_one_under_the_daemon(home, _fixture, _build):
    """Lumivex chosen (mode one) and running under the real daemon: --remove
    takes it out and says the mode is random now; the daemon, still
    running, then blanks with the other entries only, never Lumivex."""
    if not shutil.which("xscreensaver"):
        print("note: xscreensaver is not installed; the removal was not seen by the daemon")
        return
    daemon = DaemonReader(os.path.dirname(home.path))
    chosen = DAEMON_SETTINGS.replace(b"selected:\t0", b"selected:\t1") + (
        b"programs:\t\t\t\t\t\t\t\t\t     \\\n\t\t\t\thack-one\t\t\t\t    \\n\\\n"
        b"\t\t\t\tlumivex\t\t\t\t    \\n\\\n\t\t\t\thack-two\t\t\t\t    \\n\\\n\n")
    try:
        daemon.start(chosen)
        check(daemon.activates() == "lumivex", "the daemon does not run the chosen Lumivex")
        remover = Home(os.path.dirname(home.path), home.tool)
        remover.path, remover.file = daemon.home, daemon.file
        result = remover.run("--remove", display=daemon.display)
        check(result.returncode == 0 and "mode random" in result.stdout and "without a restart" in result.stdout,
              f"status {result.returncode}: {result.stdout!r} {result.stderr!r}")
        after = remover.text()
        check(last_list(after) == ["hack-one", "hack-two"], f"the list after: {last_list(after)}")
        check(dict(other_settings(after))["mode"] == "random" and dict(other_settings(after))["selected"] == "-1",
              "mode and selected: " + repr(other_settings(after)))
        # In mode random the daemon picks among the list and the system's
        # hacks that the list lacks (it adds those to the end as it reads).
        started = []
        for _ in range(6):
            daemon.unblank()
            started.append(daemon.activates())
        check(daemon.process.poll() is None and daemon.command("-time").returncode == 0, "the daemon is gone")
        check(not any(command.split()[0] == "lumivex" for command in started), f"the daemon started {started}")
    finally:
        daemon.stop()


def case_remove_waits_for_the_settings_window(home, fixture, _build):
    """--remove, like adding, writes nothing while a settings window for
    this HOME is open (here a process of that name, which is what the tool
    looks for), and takes the entry out once it is closed."""
    shutil.copyfile(fixture, home.file)
    run_ok(home)
    before = home.text()
    program = os.path.join(home.path, "xscreensaver-settings")
    shutil.copyfile(shutil.which("sleep"), program)
    os.chmod(program, 0o755)
    window = subprocess.Popen([program, "30"], env=home.env(), stdin=subprocess.DEVNULL)
    try:
        result = home.run("--remove")
        check(result.returncode == 1 and "xscreensaver-settings is open" in result.stderr and
              f"process {window.pid}" in result.stderr, f"status {result.returncode}: {result.stderr!r}")
        check(home.text() == before, "the file was written while the window is open")
    finally:
        window.kill()
        window.wait(timeout=10)
    run_ok(home, "--remove")
    check(LUMIVEX not in programs_of(home.text())[0], "Lumivex is still in the list once the window was closed")


def case_not_a_regular_file(home, _fixture, _build):
    fifo = os.path.join(home.path, "fifo")
    os.mkfifo(fifo)
    folder = os.path.join(home.path, "folder")
    os.mkdir(folder)
    for what, target, kind in (("a link to /dev/null", "/dev/null", "a character device"),
                               ("a FIFO", fifo, "a FIFO"), ("a folder", folder, "a folder")):
        os.symlink(target, home.file)
        result = home.run()
        check(result.returncode == 1 and result.stderr.count("\n") == 1 and kind in result.stderr,
              f"{what}: status {result.returncode}, stderr {result.stderr!r}")
        check(os.path.islink(home.file) and os.readlink(home.file) == target, f"{what}: the link was changed")
        os.unlink(home.file)
    os.rename(fifo, home.file)
    result = home.run()
    check(result.returncode == 1 and "a FIFO" in result.stderr, f"a FIFO itself: {result.stderr!r}")
    check(stat.S_ISFIFO(os.lstat(home.file).st_mode), "the FIFO was replaced")


def case_settings_window_open(home, fixture, _build):
    """An open settings window would write its copy over the entry: the tool
    says so and writes nothing, until the window is closed. The window is the
    real xscreensaver-settings on an X server of the test's own where it is
    installed, else a process of that name with this HOME, which is what the
    tool looks for."""
    shutil.copyfile(fixture, home.file)
    before = home.text()
    real = shutil.which("xscreensaver-settings")
    xvfb, env = None, {**os.environ, "HOME": home.path}
    if real:
        xvfb, env["DISPLAY"] = start_xvfb((1024, 768))
        # No session bus or accessibility bus is started for it, to outlive the test.
        env.update({"DBUS_SESSION_BUS_ADDRESS": "disabled:", "NO_AT_BRIDGE": "1"})
        program = [real]
    else:
        program = [os.path.join(home.path, "xscreensaver-settings"), "30"]
        shutil.copyfile(shutil.which("sleep"), program[0])
        os.chmod(program[0], 0o755)
    window = subprocess.Popen(program, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        result = home.run()
        check(result.returncode == 1 and result.stderr.count("\n") == 1, f"status {result.returncode}: {result.stderr!r}")
        check("xscreensaver-settings is open" in result.stderr and f"process {window.pid}" in result.stderr,
              "stderr: " + result.stderr)
        check(home.text() == before, "the file was written while the window is open")
        dry = run_ok(home, "--dry-run")
        check("xscreensaver-settings is open" in dry.stdout, "--dry-run: " + dry.stdout)
    finally:
        window.kill()
        window.wait(timeout=10)
        if xvfb:
            xvfb.kill()
            xvfb.wait(timeout=10)
    check(home.text() == before, "the settings window changed the file")
    run_ok(home)
    check(programs_of(home.text())[0][-1] == LUMIVEX, "no entry once the window was closed")


def case_killed_runs_temporary(home, fixture, _build):
    """A temporary file of the tool's name (the file's name between a dot and
    the mark ".lumivex-", six letters after) that a killed run left an hour
    ago goes; a fresh one, one of another pattern (XScreenSaver's own .tmp
    among them), or a user's file without the mark, stays untouched."""
    shutil.copyfile(fixture, home.file)
    then = time.time() - 3600
    killed = "..xscreensaver.lumivex-K1lled"
    left = {name: os.path.join(home.path, name)
            for name in (killed, "..xscreensaver.lumivex-Fresh1", ".xscreensaver.tmp", "..xscreensaver.lumivex-abc",
                         "..xscreensaver.backup", "..xscreensaver.K1lled", ".xscreensaver.lumivex-Abcdef")}
    for name, path in left.items():
        with open(path, "w") as f:
            f.write(f"programs: {name}\n")
        if name != "..xscreensaver.lumivex-Fresh1":
            os.utime(path, (then, then))
    result = run_ok(home)
    check(not os.path.exists(left[killed]), "the killed run's temporary file is still there")
    touched = [n for n, p in left.items() if n != killed and (not os.path.exists(p) or home.text(p) != f"programs: {n}\n")]
    check(not touched, f"files that are not a killed run's temporary file were touched: {touched}")
    check(f"note: removed {killed}, a temporary file an earlier run left in " + home.path in result.stderr,
          "stderr: " + result.stderr)
    check(programs_of(home.text())[0][-1] == LUMIVEX, "no entry added")


def case_flushed_before_and_after_the_rename(home, fixture, _build):
    """The new file reaches the disk before it takes the name, and the
    folder after: seen in the system calls (strace)."""
    check(shutil.which("strace"), "strace is missing (scripts/install-deps.sh installs it)")
    shutil.copyfile(fixture, home.file)
    calls = os.path.join(home.path, "calls")
    env = {**os.environ, "HOME": home.path, "ASAN_OPTIONS": "detect_leaks=0"}  # LeakSanitizer stops under ptrace
    env.pop("DISPLAY", None)
    result = subprocess.run(["strace", "-f", "-y", "-o", calls, "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                             home.tool], env=env, capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"status {result.returncode}: {result.stderr}")
    with open(calls) as f:
        lines = [line.split(None, 1)[1] for line in f if "(" in line and "+++" not in line]
    renames = [i for i, line in enumerate(lines) if line.startswith("rename") and '".xscreensaver")' in line]
    check(len(renames) == 1, f"renames of the file: {lines}")
    at = renames[0]
    temporary = re.search(r'"(\.\.xscreensaver\.lumivex-[A-Za-z0-9]{6})"', lines[at])
    check(temporary, "the rename's source: " + lines[at])
    flushed = [line for line in lines[:at] if re.match(r"f(data)?sync\(\d+<.*/" + re.escape(temporary.group(1)) + ">", line)]
    check(flushed, f"the new file was not flushed before its rename: {lines}")
    folder = [line for line in lines[at + 1:] if re.match(r"f(data)?sync\(\d+<" + re.escape(home.path) + ">\)", line)]
    check(folder, f"the folder was not flushed after the rename: {lines}")


def case_concurrent_runs(home, fixture, _build):
    """Eight runs at once on one home, in several rounds, from no file and
    from the user's file: exactly one adds Lumivex, the others find it there;
    the file then holds it once. Then as many --remove runs at once: one
    takes it out."""
    problems = []
    for round_ in range(6):
        case = Home(os.path.dirname(home.path), home.tool)
        if round_ % 2:
            shutil.copyfile(fixture, case.file)
        before = case.text() if round_ % 2 else ""
        for args, done, already in (([], ("Added", "Created", "Lumivex is entry"), "already in your XScreenSaver list"),
                                    (["--remove"], ("Took Lumivex out",), "not in your XScreenSaver list")):
            runs = [subprocess.Popen([case.tool, *args], env=case.env(), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True) for _ in range(8)]
            outputs = []
            for run in runs:
                out, err = run.communicate(timeout=60)
                outputs.append((run.returncode, out, err))
            said_done = sum(1 for _, out, _ in outputs if any(out.startswith(d) or f"\n{d}" in out for d in done))
            said_already = sum(1 for _, out, _ in outputs if already in out)
            failed = [(status, err) for status, _, err in outputs if status != 0]
            if said_done != 1 or said_already != 7 or failed:
                problems.append(f"round {round_} {args}: {said_done} changed it, {said_already} found it done, "
                                f"failures {failed[:2]}")
        after = case.text()
        if round_ % 2 and after != before:
            problems.append(f"round {round_}: adding then removing did not give the file back")
        if not round_ % 2 and any(e[3] == "lumivex --root" for e in programs_of(after)[0]):
            problems.append(f"round {round_}: Lumivex still in the list")
    check(not problems, "\n  ".join([""] + problems))


def case_another_writer_meanwhile(home, fixture, _build):
    """Another program replaces the file (as xscreensaver-settings saves it,
    a new file renamed over it) while the tool writes its own: the tool
    finds that right before its rename, says so and writes nothing, and the
    other program's file stays. The tool is held at its flush (strace delays
    fsync) while the test replaces the file."""
    check(shutil.which("strace"), "strace is missing (scripts/install-deps.sh installs it)")
    for args in ([], ["--remove"]):
        shutil.copyfile(fixture, home.file)
        if args:
            run_ok(home)
        theirs = home.text().replace("timeout:\t0:07:00", "timeout:\t0:09:00")
        env = {**home.env(), "ASAN_OPTIONS": "detect_leaks=0"}  # LeakSanitizer stops under ptrace
        tool = subprocess.Popen(["strace", "-f", "-o", "/dev/null", "-e", "inject=fsync:delay_enter=1500000",
                                 home.tool, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + 30
            while not any(n.startswith("..xscreensaver.lumivex-") for n in os.listdir(home.path)):
                check(tool.poll() is None and time.monotonic() < deadline, "the tool wrote no temporary file")
                time.sleep(0.01)
            other = os.path.join(home.path, ".xscreensaver.other")
            with open(other, "w") as f:
                f.write(theirs)
            os.rename(other, home.file)
            out, err = tool.communicate(timeout=60)
        finally:
            if tool.poll() is None:
                tool.kill()
                tool.wait()
        check(tool.returncode == 1 and "changed while this ran" in err and without_notes(err).count("\n") == 1,
              f"{args}: status {tool.returncode}, stderr {err!r}, stdout {out!r}")
        check(home.text() == theirs, f"{args}: the other program's file was overwritten")
        left = [n for n in os.listdir(home.path) if n.startswith("..xscreensaver.")]
        check(not left, f"{args}: left behind: {left}")


def with_lumivex_at(text, index, disabled=False):
    """The fixture's list with a Lumivex line inserted as entry index (the
    fixture's entries are one a line but for one of two lines)."""
    lines = text.split("\n")
    _, first, last = programs_of(text)
    starts = [i for i in range(first + 1, last + 1) if not lines[i - 1].rstrip().endswith("\\") or
              lines[i - 1].rstrip().endswith("\\n\\") or i == first + 1]
    line = ("-" if disabled else "") + "\t\t\t\tlumivex --root\t\t\t\t    \\n\\"
    lines.insert(starts[index], line)
    return "\n".join(lines)


def case_remove(home, fixture, _build):
    """--remove takes every Lumivex entry out, every other line as it was;
    `selected:` keeps naming the same hack; where Lumivex was the one chosen
    (mode one), the file says mode random and selects none, and the tool
    says so. A second run changes nothing."""
    with open(fixture, encoding="latin-1") as f:
        original = f.read()
    entries = programs_of(original)[0]
    problems = []
    # (what, the file before, the file expected after, what stdout must say)
    table = [
        ("added last by the tool", None, original, "The screensaver you chose stays chosen"),
        ("in the middle, before the chosen one", with_lumivex_at(original, 2).replace("selected:\t3", "selected:\t4"),
         original, "stays chosen (mode one): qix --root"),
        ("first and switched off", with_lumivex_at(original, 0, disabled=True).replace("selected:\t3", "selected:\t4"),
         original, "stays chosen"),
        ("the chosen one, mode one", with_lumivex_at(original, 5).replace("selected:\t3", "selected:\t5"),
         original.replace("mode:\t\tone", "mode:\t\trandom").replace("selected:\t3", "selected:\t-1"),
         "mode random"),
        ("the chosen one, mode random", with_lumivex_at(original.replace("mode:\t\tone", "mode:\t\trandom"), 3),
         original.replace("mode:\t\tone", "mode:\t\trandom").replace("selected:\t3", "selected:\t-1"),
         "stays in mode random"),
    ]
    for what, before, expected, said in table:
        case = Home(os.path.dirname(home.path), home.tool)
        if before is None:
            case.write(original, 0o640)
            run_ok(case)
        else:
            case.write(before, 0o640)
        result = case.run("--remove")
        after = case.text()
        if result.returncode != 0 or after != expected or said not in result.stdout:
            problems.append(f"{what}: status {result.returncode}, the file {'as' if after == expected else 'NOT as'} "
                            f"expected, stdout {result.stdout!r}, stderr {result.stderr!r}")
            continue
        if programs_of(after)[0] != entries and "mode random" not in said:
            problems.append(f"{what}: the other entries changed")
        if stat.S_IMODE(os.stat(case.file).st_mode) != 0o640:
            problems.append(f"{what}: the file's permissions changed")
        again = case.run("--remove")
        if again.returncode != 0 or "not in your XScreenSaver list" not in again.stdout or case.text() != after:
            problems.append(f"{what}: the second run: {again.returncode} {again.stdout!r}")
    # A default list that holds Lumivex (a package put it there): XScreenSaver
    # adds it to the user's list as it reads the file, which the tool says.
    defaults = os.path.join(home.path, "defaults-with-lumivex")
    with open(defaults, "w") as f:
        f.write("*programs:\tmaze --root \\n\\\n\t\tlumivex --root\n")
    for what, content in (("a list with Lumivex", original + "programs:\tqix --root \\n\\\n\tlumivex --root\n"),
                          ("no list", None)):
        case = Home(os.path.dirname(home.path), home.tool)
        if content is not None:
            case.write(content)
        result = case.run("--remove", "--defaults", defaults)
        if result.returncode != 0 or "Lumivex is also in XScreenSaver's default list (" + defaults not in result.stdout:
            problems.append(f"{what}, the default list with Lumivex: {result.returncode} {result.stdout!r}")
    for what, content in (("no file", None), ("a file without a list", "timeout:\t0:10:00\n")):
        case = Home(os.path.dirname(home.path), home.tool)
        if content is not None:
            case.write(content)
        result = case.run("--remove")
        if (result.returncode != 0 or "no XScreenSaver list of your own" not in result.stdout or
                (content is None and os.path.exists(case.file)) or (content and case.text() != content)):
            problems.append(f"{what}: status {result.returncode}, {result.stdout!r}")
    check(not problems, "\n  ".join([""] + problems))


CASES = [case_fresh_user, case_existing_list, case_settings_without_list, case_already_there_switched_off,
         case_default_list_holds_lumivex, case_through_a_link, case_dry_run, case_errors, case_installed_names_its_hack,
         case_files_as_the_daemon_reads_them, case_not_a_regular_file, case_settings_window_open,
         case_killed_runs_temporary, case_flushed_before_and_after_the_rename, case_defaults_not_a_file,
         case_standard_output_full, case_concurrent_runs, case_another_writer_meanwhile, case_remove,
         case_remove_the_chosen_one_under_the_daemon, case_remove_waits_for_the_settings_window]


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    tool, build, fixture = sys.argv[1:]
    failed = 0
    with tempfile.TemporaryDirectory(prefix="lumivex-add-") as root:
        for case in CASES:
            try:
                case(Home(root, tool), fixture, build)
                print(f"ok {case.__name__}")
            except (Failure, subprocess.TimeoutExpired, OSError) as failure:
                print(f"FAIL {case.__name__}: {failure}")
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
