#!/usr/bin/env python3
"""The manual pages against the programs they describe.

lint PAGE...          each page formats without a warning from man and groff
                      (as lintian checks them)
options PAGE PROGRAM  the OPTIONS section names exactly the options that
                      `PROGRAM --help` lists (--help and --version may be
                      named besides, when the program takes them; -name
                      counts as --name where either lists --name); for
                      lumivex, skipped (77) while its --help does not list
                      --root yet
built SOURCE PAGE VERSION PROGRAM
                      the page as the build makes it from SOURCE: every
                      line of it, the version filled in, but the lines
                      between '.\\" {video' and '.\\" video}' (and those
                      two), which stay only where PROGRAM --help lists
                      --video

Usage: man_pages_test.py lint PAGE... | options PAGE PROGRAM | built SOURCE PAGE VERSION PROGRAM
"""
import os
import re
import subprocess
import sys

SKIPPED = 77
OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z0-9-]*)")


def lint(pages):
    failed = False
    env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    for page in pages:
        result = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page], env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        if result.returncode != 0 or result.stderr.strip():
            print(f"FAIL {page}: {result.stderr.strip() or 'status ' + str(result.returncode)}")
            failed = True
        else:
            print(f"ok {page}")
    return 1 if failed else 0


def page_options(page):
    """Options in the tags of the OPTIONS section's items."""
    with open(page) as f:
        lines = f.read().splitlines()
    options, in_section = set(), False
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            in_section = line.split(None, 1)[1].strip('"') == "OPTIONS"
        elif in_section and line.startswith(".TP") and i + 1 < len(lines):
            tag = re.sub(r"\\f[BIRP]", "", lines[i + 1]).replace("\\-", "-")
            options |= set(OPTION.findall(tag))
    return options


def options(page, program):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}

    def run(*args):
        try:
            return subprocess.run([program, *args], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                  text=True, timeout=10)
        except subprocess.TimeoutExpired:
            return subprocess.CompletedProcess(args, None, "", f"{program} {' '.join(args)} did not end")

    help_text = run("--help").stdout
    name = os.path.basename(program)
    if name == "lumivex" and "--root" not in help_text:
        print(f"SKIP: '{name} --help' does not list --root yet: the hack mode is not in this build")
        return SKIPPED
    listed = set(OPTION.findall(help_text)) - {"-"}
    named = page_options(page)
    for extra in ("--help", "--version"):
        if extra in named and extra not in listed and run(extra).returncode == 0:
            listed.add(extra)
    # One dash or two: -window is --window where there is a --window.
    double = {o for o in listed | named if o.startswith("--")}
    listed, named = ({"-" + o if "-" + o in double else o for o in found} for found in (listed, named))
    missing, unknown = sorted(listed - named), sorted(named - listed)
    if missing or unknown:
        print(f"FAIL {os.path.basename(page)}: not in the page: {missing}; not in {name} --help: {unknown}")
        return 1
    print(f"ok {os.path.basename(page)}: {len(named)} options, as {name} --help lists them")
    return 0


def help_of(program):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    return subprocess.run([program, "--help"], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=10).stdout


def built(source, page, version, program):
    with_video = "--video" in help_of(program)
    expected, in_video = [], False
    with open(source) as f:
        for line in f.read().replace("@PROJECT_VERSION@", version).splitlines(keepends=True):
            if line.startswith('.\\" {video'):
                in_video = True
            elif line.startswith('.\\" video}'):
                in_video = False
            elif with_video or not in_video:
                expected.append(line)
    with open(page) as f:
        made = f.read()
    if made != "".join(expected):
        print(f"FAIL {page} is not {source} as a recorder {'with' if with_video else 'without'} videos has it")
        return 1
    print(f"ok {page}: {source} as this build makes it, {len(expected)} lines")
    return 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "lint":
        return lint(sys.argv[2:])
    if len(sys.argv) == 4 and sys.argv[1] == "options":
        return options(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 6 and sys.argv[1] == "built":
        return built(*sys.argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
