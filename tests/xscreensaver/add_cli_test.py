#!/usr/bin/env python3
"""lumivex-xscreensaver-add as users run it, each case with a HOME of its own.

The files it writes are read back the way XScreenSaver reads them (lines
joined at a trailing backslash, escapes decoded, "key: value", the programs
list one entry a line), by this test's own reader, and compared with what
they held before: the list must hold every entry it held, Lumivex once at its
end, and every other setting unchanged. Run twice, the second run changes
nothing. Without a list of the user's own, the list must start as the
system's default list (XScreenSaver's app-defaults file).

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

DEFAULTS_FILES = ["/etc/X11/app-defaults/XScreenSaver", "/usr/share/X11/app-defaults/XScreenSaver"]
LUMIVEX = (True, "", "", "lumivex --root")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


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

    def run(self, *args):
        env = {k: v for k, v in os.environ.items() if k != "HOME"}
        env["HOME"] = self.path
        return subprocess.run([self.tool, *args], env=env, capture_output=True, text=True, timeout=30)

    def text(self, path=None):
        with open(path or self.file, encoding="latin-1") as f:
            return f.read()

    def write(self, text, mode=0o644):
        with open(self.file, "w", encoding="latin-1") as f:
            f.write(text)
        os.chmod(self.file, mode)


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
    check("lumivex --root" in result.stdout and "nothing was written" in result.stdout, "report: " + result.stdout)
    check(not os.path.exists(home.file), "--dry-run wrote the file")


def case_errors(home, _fixture, _build):
    missing = os.path.join(home.path, "no-such-defaults")
    for args, status in ((["--defaults", missing], 1), (["--bogus"], 2), (["--defaults"], 2)):
        result = home.run(*args)
        check(result.returncode == status, f"{args}: status {result.returncode}, expected {status}")
        check(result.stderr.count("\n") == 1 and result.stderr.startswith("lumivex-xscreensaver-add: "),
              f"{args}: stderr {result.stderr!r}")
        check(not os.path.exists(home.file), f"{args}: a file was written")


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


CASES = [case_fresh_user, case_existing_list, case_settings_without_list, case_already_there_switched_off,
         case_default_list_holds_lumivex, case_through_a_link, case_dry_run, case_errors, case_installed_names_its_hack]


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
