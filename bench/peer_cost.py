#!/usr/bin/env python3
"""What the hack costs a frame beside XScreenSaver's qix, without a GPU.

Usage: peer_cost.py [--rounds R] [--seconds S] [--count-seconds C]
                    [--sizes 320x240,1920x1080,3840x2160,7680x4320]
                    [--peer 'NAME ARGS']... [--build DIR] [--present WAY]
                    [--binary LUMIVEX]... [LUMIVEX...]

LUMIVEX are the programs to measure, run as `LUMIVEX --seed 7 --window-id
ID`; without any, every executable named lumivex or lumivex-hack (the
installed hack) under DIR/platform (DIR is build-bench by default), as the
build made it. Each is named by its file's name (and its folder's where two
share a name). The peers are hacks from
/usr/libexec/xscreensaver run as `NAME ARGS -window-id ID`; by default
`qix` at its defaults and `qix -delay 16666`, which draws about as many frames
a second as lumivex. DIR/bench/peer_window makes the windows.

Each program draws into a black window on an Xvfb of its own (24 bits, its
screen in a file under /dev/shm, -fbdir): a screen-sized window at 1920 x
1080, 3840 x 2160 and 7680 x 4320, and a 320 x 240 preview window on a 1920
x 1080 screen. In a turn at one size the programs run side by side, each on
its X server, started one after the other; then, all at once:

- launch to first pixel: from starting the program to the moment a pixel that
  is not black is seen in its X server's frame buffer (peer_window reads the
  places the server says were drawn, in the frame buffer itself);
- frames drawn a second, over C seconds (default 3) from 1 s after the last
  first pixel: the bursts of drawing into the window, one each time its X
  DAMAGE goes from empty to not empty (peer_window empties it each time);
- then over S seconds (default 10) with nothing counting: the CPU time of the
  program and of its X server (bench/cpu_time.py), and the program's writes
  a second (its write system calls, /proc/PID/io), which each of these
  programs makes once a frame and so show that the frame rate held;
- the program's peak resident memory (VmHWM) at the end.

The cost of a frame is the CPU time of the program and its X server over the
S seconds divided by the frames drawn in that time at the rate counted. The
counting is left out of the S seconds because following the damage costs the
X server time for every rectangle drawn. R turns (default 5), each turn every
size, each turn's programs started in another order. Medians (and ranges)
are printed, with each lumivex's ratios to each peer: of the medians, and the
median and range of the ratios turn by turn (a turn's programs ran over the
same seconds). Not a test: the figures depend on the machine and its load,
which is printed (load averages and the cores the whole machine kept busy).
--present sets LUMIVEX_PRESENT for lumivex (unset by default).
"""
import argparse
import glob
import os
import select
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from cpu_time import cpu_seconds

SETTLE = 1.0
PEER_DIR = "/usr/libexec/xscreensaver"
DEFAULT_PEERS = ("qix", "qix -delay 16666")
# (name, screen width, screen height, window width, window height)
SIZES = (("320x240", 1920, 1080, 320, 240), ("1920x1080", 1920, 1080, 1920, 1080),
         ("3840x2160", 3840, 2160, 3840, 2160), ("7680x4320", 7680, 4320, 7680, 4320))


def peak_memory_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def writes(pid):
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            if line.startswith("syscw:"):
                return int(line.split()[1])
    return 0


def busy_cores():
    """(busy, total) jiffies of the whole machine, from /proc/stat."""
    with open("/proc/stat") as f:
        values = [int(v) for v in f.readline().split()[1:]]
    idle = values[3] + values[4]
    return sum(values[:8]) - idle, sum(values[:8])


def read_line(stream, seconds, what):
    """One line of a child's output within seconds."""
    ready, _, _ = select.select([stream], [], [], seconds)
    if not ready:
        raise RuntimeError(f"no {what} within {seconds:g} s")
    line = stream.readline().decode().strip()
    if not line:
        raise RuntimeError(f"no {what}: the process ended")
    return line


def start_xvfb(width, height, fbdir):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
                             "-nolisten", "tcp", "-noreset", "-fbdir", fbdir],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd, "rb") as reader:
        try:
            number = read_line(reader, 20, "display from Xvfb")
        except RuntimeError:
            stop(xvfb)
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


class Run:
    """One program drawing into its window on its own X server."""

    def __init__(self, name, command, size, peer_window, present):
        _, screen_w, screen_h, window_w, window_h = size
        self.name = name
        self.xvfb = self.helper = self.program = None
        self.fbdir = tempfile.mkdtemp(prefix="peer_cost.", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
        try:
            self.xvfb, display = start_xvfb(screen_w, screen_h, self.fbdir)
            env = {k: v for k, v in os.environ.items()
                   if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "LUMIVEX_PRESENT")}
            env["DISPLAY"] = display
            if present:
                env["LUMIVEX_PRESENT"] = present
            self.helper = subprocess.Popen([peer_window, str(window_w), str(window_h),
                                            os.path.join(self.fbdir, "Xvfb_screen0")],
                                           env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            window = read_line(self.helper.stdout, 20, "window from peer_window")
            start = time.monotonic_ns()
            self.program = subprocess.Popen([*command, window], env=env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            first = read_line(self.helper.stdout, 20, f"first pixel from {name}")
            if not first.startswith("first "):
                raise RuntimeError(f"peer_window said {first!r}")
            self.launch_ms = (int(first.split()[1]) - start) / 1e6
        except BaseException:
            self.finish()
            raise

    def tell(self, command):
        self.helper.stdin.write(command.encode() + b"\n")
        self.helper.stdin.flush()

    def frames_counted(self):
        reply = read_line(self.helper.stdout, 10, f"frame count for {self.name}")
        if not reply.startswith("frames "):
            raise RuntimeError(f"peer_window said {reply!r}")
        return int(reply.split()[1]), int(reply.split()[2])

    def sample(self):
        return cpu_seconds(self.program.pid), cpu_seconds(self.xvfb.pid), writes(self.program.pid)

    def check(self, when):
        if self.program.poll() is not None:
            raise RuntimeError(f"{self.name} ended {when}: {self.program.stderr.read().decode(errors='replace')}")

    def finish(self):
        if self.program is not None:
            stop(self.program)
        if self.helper is not None:
            self.helper.stdin.close()
            stop(self.helper)
        if self.xvfb is not None:
            stop(self.xvfb)
        shutil.rmtree(self.fbdir, ignore_errors=True)


def turn(commands, size, count_seconds, seconds, peer_window, present):
    """{name: record} of the programs run side by side at one size."""
    runs = []
    try:
        for name, command in commands:
            runs.append(Run(name, command, size, peer_window, present))
        time.sleep(SETTLE)
        for run in runs:
            run.check("early")

        begin = {}
        for run in runs:
            begin[run.name] = time.monotonic_ns()
            run.tell("count")
        time.sleep(count_seconds)
        for run in runs:
            run.tell("frames")
        rates = {}
        for run in runs:
            frames, end = run.frames_counted()
            rates[run.name] = frames / ((end - begin[run.name]) / 1e9)

        load = os.getloadavg()[0]
        start = time.monotonic()
        before = {run.name: run.sample() for run in runs}
        time.sleep(seconds)
        after = {run.name: run.sample() for run in runs}
        elapsed = time.monotonic() - start
        for run in runs:
            run.check("during the measurement")
        result = {}
        for run in runs:
            b, a = before[run.name], after[run.name]
            program, server = (a[0] - b[0]) / elapsed, (a[1] - b[1]) / elapsed  # cores
            fps = rates[run.name]
            result[run.name] = {
                "launch": run.launch_ms, "fps": fps, "writes": (a[2] - b[2]) / elapsed,
                "program %": 100 * program, "server %": 100 * server,
                "cpu %": 100 * (program + server),
                "frame us": 1e6 * (program + server) / fps if fps > 0 else float("inf"),
                "program us": 1e6 * program / fps if fps > 0 else float("inf"),
                "server us": 1e6 * server / fps if fps > 0 else float("inf"),
                "peak": peak_memory_mb(run.program.pid), "load": load}
        return result
    finally:
        for run in runs:
            run.finish()


def median(runs, key):
    return statistics.median(r[key] for r in runs)


def spread(values, fmt):
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}–{fmt.format(max(values))})"


def lumivex_programs(build):
    found = sorted(path for name in ("lumivex", "lumivex-hack")
                   for path in glob.glob(os.path.join(build, "platform", "**", name), recursive=True)
                   if os.path.isfile(path) and os.access(path, os.X_OK))
    if not found:
        sys.exit(f"no lumivex under {build}/platform: build it (scripts/bench.sh --all does) or name it")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10, help="CPU measured over this long (default 10)")
    parser.add_argument("--count-seconds", type=float, default=3, help="frames counted over this long (default 3)")
    parser.add_argument("--sizes", default=",".join(s[0] for s in SIZES),
                        help="which of the sizes, comma-separated (default: all; 'preview' is 320x240)")
    parser.add_argument("--peer", action="append", help="an XScreenSaver hack and its arguments, e.g. "
                        "'qix -delay 16666'; repeatable (default: qix, and qix -delay 16666)")
    parser.add_argument("--peers", help="the same, comma-separated names without arguments")
    parser.add_argument("--build", default="build-bench", help="where peer_window and lumivex are built")
    parser.add_argument("--present", default="", help="LUMIVEX_PRESENT for the runs (default: unset)")
    parser.add_argument("--binary", action="append", default=[], help="a lumivex to measure (repeatable; "
                        "the same as naming it after the options)")
    parser.add_argument("lumivex", nargs="*")
    args = parser.parse_args()
    peer_window = os.path.join(args.build, "bench", "peer_window")
    # A peer_window named first, as this script once took it, is the one to use.
    if args.lumivex and os.path.basename(args.lumivex[0]) == "peer_window":
        peer_window = args.lumivex.pop(0)
    if not os.access(peer_window, os.X_OK):
        sys.exit(f"{peer_window} is missing: build the peer_window target in {args.build}")
    binaries = args.binary + args.lumivex or lumivex_programs(args.build)
    # Each by its file's name, with its folder's where two share one, else numbered.
    labels = [os.path.basename(path) for path in binaries]
    if len(set(labels)) < len(labels):
        labels = [os.path.join(os.path.basename(os.path.dirname(os.path.abspath(path))), os.path.basename(path))
                  for path in binaries]
    if len(set(labels)) < len(labels):
        labels = [f"{label} {n + 1}" for n, label in enumerate(labels)]
    programs = [(label, [path, "--seed", "7", "--window-id"]) for label, path in zip(labels, binaries)]
    peers = []
    peer_lines = (args.peer or []) + [name for name in (args.peers or "").split(",") if name]
    for peer_line in peer_lines or DEFAULT_PEERS:
        name, *rest = shlex.split(peer_line)
        path = os.path.join(PEER_DIR, name)
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: install xscreensaver-data")
        peers.append(" ".join([name, *rest]))
        programs.append((peers[-1], [path, *rest, "-window-id"]))
    if len({name for name, _ in programs}) != len(programs):
        sys.exit("a program is named twice")
    wanted = args.sizes.replace("preview", "320x240").split(",")
    sizes = [size for size in SIZES if size[0] in wanted]

    print(f"{os.cpu_count()} cores; load average before: {' '.join(f'{v:.2f}' for v in os.getloadavg())} "
          f"(1, 5, 15 min)")
    for label, path in zip(labels, binaries):
        print(f"{label}: {path}")
    machine_before, started = busy_cores(), time.monotonic()
    results = {(size[0], name): [] for size in sizes for name, _ in programs}
    for number in range(args.rounds):
        for size in sizes:
            shift = number % len(programs)
            order = programs[shift:] + programs[:shift]
            measured = turn(order, size, args.count_seconds, args.seconds, peer_window, args.present)
            for name, _ in programs:
                results[(size[0], name)].append(measured[name])
    machine_after = busy_cores()
    busy = (machine_after[0] - machine_before[0]) / max(1, machine_after[1] - machine_before[1])
    loads = [r["load"] for runs in results.values() for r in runs]
    print(f"load average after: {' '.join(f'{v:.2f}' for v in os.getloadavg())}; one-minute load at the "
          f"turns' measurements {min(loads):.1f} to {max(loads):.1f}; the whole machine kept "
          f"{busy * os.cpu_count():.1f} of {os.cpu_count()} cores busy on average over the "
          f"{(time.monotonic() - started) / 60:.1f} minutes, these runs included")
    print(f"\nMedians (and ranges) of {args.rounds} turn{'s' if args.rounds > 1 else ''}; frames counted over {args.count_seconds:g} s, then CPU "
          f"over {args.seconds:g} s; µs of CPU a frame drawn, program + X server")
    for size in sizes:
        print(f"\n{size[0]}{' preview on a 1920x1080 screen' if size[0] == '320x240' else ''}:")
        print(f"  {'program':20} {'frames/s':>8} {'writes/s':>8} {'µs/frame prog+X':>22} {'prog':>6} {'X':>6} "
              f"{'CPU % prog+X':>18} {'first pixel ms':>16} {'peak MB':>8}")
        for name, _ in programs:
            runs = results[(size[0], name)]
            print(f"  {name:20} {median(runs, 'fps'):8.1f} {median(runs, 'writes'):8.1f} "
                  f"{spread([r['frame us'] for r in runs], '{:.0f}'):>22} {median(runs, 'program us'):6.0f} "
                  f"{median(runs, 'server us'):6.0f} {spread([r['cpu %'] for r in runs], '{:.2f}'):>18} "
                  f"{spread([r['launch'] for r in runs], '{:.0f}'):>16} {median(runs, 'peak'):8.1f}")
            if abs(median(runs, "writes") / median(runs, "fps") - 1) > 0.05:
                print(f"  {name}: {median(runs, 'writes'):.1f} writes a second while measured against "
                      f"{median(runs, 'fps'):.1f} frames counted before: it changed its rate or does not "
                      f"write once a frame, so its cost a frame is in doubt")
        for label in labels:
            runs = results[(size[0], label)]
            for peer in peers:
                ref = results[(size[0], peer)]
                by_turn = [r["frame us"] / q["frame us"] for r, q in zip(runs, ref)]
                print(f"  {label} / {peer}: a frame {median(runs, 'frame us') / median(ref, 'frame us'):.2f}× "
                      f"(turn by turn {statistics.median(by_turn):.2f}×, {min(by_turn):.2f}–{max(by_turn):.2f}), "
                      f"CPU {median(runs, 'cpu %') / median(ref, 'cpu %'):.2f}×, "
                      f"first pixel {median(runs, 'launch') / median(ref, 'launch'):.2f}×, "
                      f"peak memory {median(runs, 'peak') / median(ref, 'peak'):.2f}×")


if __name__ == "__main__":
    main()
