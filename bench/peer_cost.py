#!/usr/bin/env python3
"""What the hack costs beside XScreenSaver's own line hacks, without a GPU.

Usage: peer_cost.py [--seconds S] [--rounds R] [--peers NAMES] [--present WAY]
                    [--sizes 1920x1080,3840x2160,preview] PEER_WINDOW LUMIVEX...

PEER_WINDOW is bench/peer_window (a black window that says when its first
pixel other than black shows). Each program (every LUMIVEX given, run as
`lumivex --seed 7 --window-id ID`, and each peer from
/usr/libexec/xscreensaver, by default qix and helix, run at its defaults as
`NAME -window-id ID`) draws into such a window on an X server of its own
(Xvfb, 24 bits): a screen-sized window at 1920 x 1080 and at 3840 x 2160,
and a 320 x 240 preview window on a 1920 x 1080 screen. For each run:
launch to first pixel (from starting the program to the window's first
pixel that is not black), the CPU of the program and of the X server over S
seconds (default 10) from 2 s after the last first pixel, in % of one core, and
the program's peak resident memory (VmHWM) at the end. The runs go in R
turns (default 5), each turn every size; in a turn at one size the programs
run side by side, each on its X server, started one after the other (the
launch of each measured as it starts) and then measured over the same
seconds, so that the machine's load at the time weighs on all alike.
Medians (and the range) are printed, with each lumivex's ratio to the first
peer, of the medians and turn by turn. --present sets LUMIVEX_PRESENT for
lumivex (unset by default: the way it chooses). Not a test: the figures depend on the
machine and its load, which is printed (the load averages) before and after.
"""
import argparse
import os
import select
import signal
import statistics
import subprocess
import sys
import time

from cpu_time import cpu_seconds

SETTLE = 2.0
PEER_DIR = "/usr/libexec/xscreensaver"
# (name, screen width, screen height, window width, window height)
SIZES = (("1920x1080", 1920, 1080, 1920, 1080), ("3840x2160", 3840, 2160, 3840, 2160),
         ("preview 320x240", 1920, 1080, 320, 240))


def peak_memory_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def read_line(stream, seconds, what):
    """One line of a child's output within seconds."""
    ready, _, _ = select.select([stream], [], [], seconds)
    if not ready:
        raise RuntimeError(f"no {what} within {seconds:g} s")
    line = stream.readline().decode().strip()
    if not line:
        raise RuntimeError(f"no {what}: the process ended")
    return line


def start_xvfb(width, height):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
                             "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd, "rb") as reader:
        try:
            number = read_line(reader, 20, "display from Xvfb")
        except RuntimeError:
            xvfb.kill()
            xvfb.wait(timeout=10)
            raise
    return xvfb, ":" + number


def stop(process, signal_number=signal.SIGTERM):
    if process.poll() is None:
        process.send_signal(signal_number)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=10)


def launch(command, size, present):
    """Starts an X server, the window and the program drawing into it:
    (xvfb, helper, program, launch ms) once its first pixel shows."""
    _, screen_w, screen_h, window_w, window_h = size
    xvfb, display = start_xvfb(screen_w, screen_h)
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "LUMIVEX_PRESENT")}
    env["DISPLAY"] = display
    if present:
        env["LUMIVEX_PRESENT"] = present
    helper = program = None
    try:
        helper = subprocess.Popen([command[0], str(window_w), str(window_h)], env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        window = read_line(helper.stdout, 20, "window from peer_window")
        start = time.monotonic_ns()
        program = subprocess.Popen([*command[1:], window], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        first = read_line(helper.stdout, 20, f"first pixel from {command[1]}")
        if not first.startswith("first "):
            raise RuntimeError(f"peer_window said {first!r}")
        return xvfb, helper, program, (int(first.split()[1]) - start) / 1e6
    except BaseException:
        finish((xvfb, helper, program, None))
        raise


def finish(started):
    xvfb, helper, program, _ = started
    if program is not None:
        stop(program)
    if helper is not None:
        helper.stdin.close()
        stop(helper)
    stop(xvfb)


def turn(commands, size, seconds, present):
    """{name: (launch ms, program CPU %, X server CPU %, peak MB)} of the
    programs run side by side at one size: each started in turn, then all
    measured over the same seconds."""
    started = {}
    try:
        for name, command in commands:
            started[name] = launch(command, size, present)
        time.sleep(SETTLE)

        def check(when):
            for name, (_, _, program, _) in started.items():
                if program.poll() is not None:
                    raise RuntimeError(f"{name} ended {when}: {program.stderr.read().decode(errors='replace')}")

        check("early")
        begin = time.monotonic()
        before = {name: (cpu_seconds(s[2].pid), cpu_seconds(s[0].pid)) for name, s in started.items()}
        time.sleep(seconds)
        after = {name: (cpu_seconds(s[2].pid), cpu_seconds(s[0].pid)) for name, s in started.items()}
        elapsed = time.monotonic() - begin
        peaks = {name: peak_memory_mb(s[2].pid) for name, s in started.items()}
        check("during the measurement")
        return {name: (s[3], 100 * (after[name][0] - before[name][0]) / elapsed,
                       100 * (after[name][1] - before[name][1]) / elapsed, peaks[name])
                for name, s in started.items()}
    finally:
        for s in started.values():
            finish(s)


def spread(values, fmt):
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}–{fmt.format(max(values))})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--peers", default="qix,helix", help="XScreenSaver hacks, comma-separated")
    parser.add_argument("--present", default="", help="LUMIVEX_PRESENT for the runs (default: unset)")
    parser.add_argument("--sizes", default=",".join(s[0].split()[0] for s in SIZES),
                        help="which of the sizes, comma-separated (default: all)")
    parser.add_argument("peer_window")
    parser.add_argument("lumivex", nargs="+")
    args = parser.parse_args()
    programs = [(path, [path, "--seed", "7", "--window-id"]) for path in args.lumivex]
    peers = [name for name in args.peers.split(",") if name]
    for name in peers:
        path = os.path.join(PEER_DIR, name)
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: install xscreensaver-data and xscreensaver-data-extra")
        programs.append((name, [path, "-window-id"]))
    print(f"Load before: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f} "
          f"(1, 5, 15 min) on {os.cpu_count()} cores")
    sizes = [size for size in SIZES if size[0].split()[0] in args.sizes.split(",")]
    results = {(size[0], name): [] for size in sizes for name, _ in programs}
    for number in range(args.rounds):
        for size in sizes:
            # Each turn started in another order, so that no program always starts first.
            shift = number % len(programs)
            order = programs[shift:] + programs[:shift]
            measured = turn([(name, [args.peer_window, *command]) for name, command in order], size, args.seconds,
                            args.present)
            for name, _ in programs:
                results[(size[0], name)].append(measured[name])
    print(f"Load after: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    print(f"\nMedians (and ranges) of {args.rounds} turns; CPU in % of one core over {args.seconds:g} s; "
          f"ratios against {peers[0] if peers else '-'}")
    reference = peers[0] if peers else None
    for size in sizes:
        print(f"\n{size[0]}:")
        print(f"  {'program':36} {'CPU program+X':>22} {'program':>8} {'X server':>8} {'first pixel ms':>24} "
              f"{'peak MB':>18}")
        for name, _ in programs:
            runs = results[(size[0], name)]
            total = [r[1] + r[2] for r in runs]
            print(f"  {name[-36:]:36} {spread(total, '{:.1f}'):>22} {statistics.median(r[1] for r in runs):8.1f} "
                  f"{statistics.median(r[2] for r in runs):8.1f} {spread([r[0] for r in runs], '{:.0f}'):>24} "
                  f"{spread([r[3] for r in runs], '{:.1f}'):>18}")
        if reference is None:
            continue
        ref = results[(size[0], reference)]
        ref_cpu = statistics.median(r[1] + r[2] for r in ref)
        ref_launch = statistics.median(r[0] for r in ref)
        ref_peak = statistics.median(r[3] for r in ref)
        for path in args.lumivex:
            runs = results[(size[0], path)]
            # The same turn's runs were measured over the same seconds.
            by_turn = [(r[1] + r[2]) / (q[1] + q[2]) for r, q in zip(runs, ref)]
            print(f"  ratio to {reference}: CPU {statistics.median(r[1] + r[2] for r in runs) / ref_cpu:.2f}× "
                  f"(turn by turn {statistics.median(by_turn):.2f}×, {min(by_turn):.2f}–{max(by_turn):.2f}), "
                  f"first pixel {statistics.median(r[0] for r in runs) / ref_launch:.2f}×, "
                  f"peak memory {statistics.median(r[3] for r in runs) / ref_peak:.1f}×  ({path[-40:]})")


if __name__ == "__main__":
    main()
