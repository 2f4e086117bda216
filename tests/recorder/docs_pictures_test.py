#!/usr/bin/env python3
"""The README's pictures are what the recorder makes now: each is made again
with the command the README gives for it and compared, the GIF byte for
byte (the recorder's own writer) and the PNG pixel for pixel (its bytes are
libpng's compression, which may change with libpng). When this fails, run
the README's commands to make the pictures again.

Usage: docs_pictures_test.py SOURCE_DIR LUMIVEX_RECORD
"""
import os
import re
import subprocess
import sys
import tempfile

from x_screen import Failure, check, png_to_image


def readme_commands(source):
    """(seed, frames, kind, path) for each picture, as the README's caption
    under them says it is made: `lumivex-record --seed S --frames N --png
    PATH` and, for the next one, `--frames N --gif PATH` with the same seed."""
    with open(os.path.join(source, "README.md")) as f:
        text = " ".join(f.read().split())
    first = re.search(r"`lumivex-record --seed (\d+) --frames (\d+) --(png|gif) (docs/\S+)`", text)
    check(first is not None, "the README names no recorder command for its pictures")
    seed = first.group(1)
    found = [(seed, first.group(2), first.group(3), first.group(4))]
    for frames, kind, path in re.findall(r"and `--frames (\d+) --(png|gif) (docs/\S+)`", text[first.end():]):
        found.append((seed, frames, kind, path))
    check({kind for _, _, kind, _ in found} == {"png", "gif"}, f"the README's commands: {found}")
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, recorder = sys.argv[1:]
    try:
        with tempfile.TemporaryDirectory(prefix="lumivex-docs-") as tmp:
            for seed, frames, kind, path in readme_commands(source):
                made = os.path.join(tmp, os.path.basename(path))
                subprocess.run([recorder, "--seed", seed, "--frames", frames, f"--{kind}", made], check=True,
                               capture_output=True, timeout=120)
                shipped = os.path.join(source, path)
                check(os.path.exists(shipped), f"{path} is missing")
                if kind == "gif":
                    with open(made, "rb") as a, open(shipped, "rb") as b:
                        check(a.read() == b.read(), f"{path} is not, byte for byte, what the recorder makes now")
                else:
                    now, then = png_to_image(made), png_to_image(shipped)
                    check((now.width, now.height, now.rgb) == (then.width, then.height, then.rgb),
                          f"{path} is not, pixel for pixel, what the recorder makes now")
                print(f"{path}: lumivex-record --seed {seed} --frames {frames} --{kind} makes it")
    except (Failure, subprocess.SubprocessError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
