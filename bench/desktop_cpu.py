#!/usr/bin/env python3
"""CPU that the desktop program and the X server use, without a GPU.

Usage: desktop_cpu.py [--seconds S] [--size WxH] [--rounds R] LUMIVEX...

For each program given and each way of presenting (LUMIVEX_PRESENT=gpu:
SDL's renderer, here OpenGL on Mesa's software rasteriser; surface: the
window's own pixels; x11: the X server's own fills; and unset: what the
program chooses), starts an X server of its own (Xvfb, default
1280x1024x24), runs `lumivex --seed 7` full screen in it, lets it settle
for 2 s, then reads the CPU time of lumivex and of the X server
(bench/cpu_time.py) over S seconds (default 10) and prints each as a
percentage of one core. With --rounds R
the runs go in R turns and the median of each is printed. Not a test: the
figures depend on the machine.
"""
import argparse
import os
import select
import statistics
import subprocess
import sys
import time

from cpu_time import cpu_seconds

WAYS = ("gpu", "surface", "x11", "")
SETTLE = 2.0


def start_xvfb(size):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            xvfb.kill()
            sys.exit("Xvfb did not report its display")
        chunk = os.read(read_fd, 64)
        if not chunk:
            sys.exit("Xvfb ended before reporting its display")
        number += chunk
    os.close(read_fd)
    return xvfb, ":" + number.decode().strip()


def measure(lumivex, way, seconds, size):
    """(lumivex %, X server %) of one core over seconds."""
    xvfb, display = start_xvfb(size)
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "LUMIVEX_PRESENT")}
    env["DISPLAY"] = display
    if way:
        env["LUMIVEX_PRESENT"] = way
    program = subprocess.Popen([lumivex, "--seed", "7"], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        time.sleep(SETTLE)
        if program.poll() is not None:
            sys.exit(f"{lumivex} ended early: {program.stderr.read().decode(errors='replace')}")
        start = time.monotonic()
        own, server = cpu_seconds(program.pid), cpu_seconds(xvfb.pid)
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        own, server = cpu_seconds(program.pid) - own, cpu_seconds(xvfb.pid) - server
        if program.poll() is not None:
            sys.exit(f"{lumivex} ended during the measurement")
        return 100 * own / elapsed, 100 * server / elapsed
    finally:
        for process in (program, xvfb):
            process.kill()
            process.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--size", default="1280x1024")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("lumivex", nargs="+")
    args = parser.parse_args()
    results = {(program, way): [] for program in args.lumivex for way in WAYS}
    for _ in range(args.rounds):
        for program in args.lumivex:
            for way in WAYS:
                results[(program, way)].append(measure(program, way, args.seconds, args.size))
    print(f"CPU, % of one core, Xvfb {args.size}, {args.seconds:g} s at 60 frames a second "
          f"(median of {args.rounds}):")
    print("   lumivex   X server  LUMIVEX_PRESENT  program")
    for program in args.lumivex:
        for way in WAYS:
            runs = results[(program, way)]
            own = statistics.median(r[0] for r in runs)
            server = statistics.median(r[1] for r in runs)
            print(f"{own:9.1f}% {server:9.1f}%  {way or '(chosen)':15}  {program}")


if __name__ == "__main__":
    main()
