#!/usr/bin/env python3
"""End-to-end test of the template port: lumivex-template --ppm writes every
frame it shows, and they must be the recorder's, pixel for pixel: the first
(the screen as start-up leaves it) as lumivex-record --frames 0 --png writes
it, the others as the images of lumivex-record --gif, one a frame. What it
prints after them must be what the recorder prints. A port that presents
only the damaged rectangles shows the right frames only when the damage
covers every change.

Usage: template_e2e.py frames LUMIVEX_TEMPLATE LUMIVEX_RECORD
       template_e2e.py options LUMIVEX_TEMPLATE LUMIVEX_RECORD
       template_e2e.py bare PROGRAM LUMIVEX_RECORD
options: --help, --version and the bad arguments, as every port's test
checks them (tests/support/port_checks.py).
bare: PROGRAM is a port whose main calls nothing of the template's host file;
it runs on the host file's defaults and ends as the recorder's run does.
"""
import os
import subprocess
import sys
import tempfile

from port_checks import check_farewell, check_options
from x_screen import Failure, check, parse_ppm, png_to_image

SEED = 4321
FRAMES = 240
TIMEOUT = 120


def read_ppm(stream):
    """The next binary PPM of a stream as (width, height, rgb), or None at
    the end of the pictures (text follows them)."""
    head = stream.peek(2)[:2]
    if head != b"P6":
        return None
    header = b""
    while header.count(b"\n") < 3:
        header += stream.read(1)
    width, height, _ = parse_ppm(header)
    return width, height, stream.read(width * height * 3)


def recorder_run(recorder, tmp, *args):
    return subprocess.run([recorder, "--seed", str(SEED), *args], check=True, capture_output=True, cwd=tmp,
                          timeout=TIMEOUT).stdout


def case_frames(template, recorder, tmp):
    recorder_run(recorder, tmp, "--frames", "0", "--png", "start.png")
    start = png_to_image(f"{tmp}/start.png")
    recorder_run(recorder, tmp, "--frames", str(FRAMES), "--gif", "run.gif")
    # Coalescing the whole run spills ImageMagick's pixel cache to files, which
    # it cannot remove when it is killed below: keep them in tmp.
    gif = subprocess.Popen(["convert", f"{tmp}/run.gif", "-coalesce", "-depth", "8", "ppm:-"],
                           stdout=subprocess.PIPE, env={**os.environ, "MAGICK_TMPDIR": tmp})
    port = subprocess.Popen([template, "--seed", str(SEED), "--frames", str(FRAMES), "--ppm"],
                            stdout=subprocess.PIPE)
    try:
        shown = 0
        while (frame := read_ppm(port.stdout)) is not None:
            expected = (start.width, start.height, start.rgb) if shown == 0 else read_ppm(gif.stdout)
            check(expected is not None, f"the port showed {shown + 1} frames, the recorder ran {FRAMES}")
            check(frame == expected, f"frame {shown} differs from the recorder's")
            shown += 1
        check(shown == FRAMES + 1, f"the port showed {shown} frames, not {FRAMES + 1} (0 to {FRAMES})")
        after = port.stdout.read()
        check_farewell(port.wait(timeout=TIMEOUT), after, recorder, "the Space typed after the frames")
        check(gif.stdout.read() == b"" and gif.wait(timeout=TIMEOUT) == 0, "convert did not end cleanly")
    finally:
        for process in (port, gif):
            process.kill()
            process.wait(timeout=TIMEOUT)


def case_options(template, recorder, _tmp):
    def run(args, stdout=subprocess.PIPE):
        done = subprocess.run([template, *args], stdout=stdout, stderr=subprocess.PIPE, timeout=TIMEOUT)
        return done.returncode, done.stdout, done.stderr

    def run_to_full(args):
        with open("/dev/full", "wb") as full:
            return run(args, stdout=full)[0]
    bad = ((["--frames"], "needs a value"), (["--frames", "1000001"], "0 to 1000000"), (["-frames", "x"], "not 'x'"),
           (["--seed", "65536"], "0 to 65535"), (["--window"], "unknown option '--window'"),
           (["-delay", "0"], "unknown option '-delay'"), (["extra"], "unknown option 'extra'"))
    check_options(run, "lumivex-template", recorder, ("--seed S", "--frames N", "--ppm", "--help", "--version"), bad,
                  run_to_full=run_to_full)
    # A present whose output fails ends the run at once, with one line.
    with open("/dev/full", "wb") as full:
        done = subprocess.run([template, "--ppm", "--frames", "5"], stdout=full, stderr=subprocess.PIPE,
                              timeout=TIMEOUT)
    check(done.returncode == 1 and done.stderr == b"lumivex-template: cannot write standard output\n",
          f"--ppm to a full disk: status {done.returncode}, stderr {done.stderr!r}")


def case_bare(program, recorder, tmp):
    done = subprocess.run([program], capture_output=True, timeout=TIMEOUT)
    check(done.returncode == 0, f"the program ended with status {done.returncode}: {done.stderr!r}")
    check(done.stdout == recorder_run(recorder, tmp), "it printed what the recorder's run does not")


CASES = {"frames": case_frames, "options": case_options, "bare": case_bare}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    name, program, recorder = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix="lumivex-template-") as tmp:
        try:
            CASES[name](program, recorder, tmp)
        except (Failure, subprocess.SubprocessError) as failure:
            print(f"FAIL {name}: {failure}", file=sys.stderr)
            return 1
    print(f"ok {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
