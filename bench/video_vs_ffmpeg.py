#!/usr/bin/env python3
"""lumivex-record's .webm and .mp4 beside the ffmpeg program encoding the
same frames with the same settings, in turns.

Usage: video_vs_ffmpeg.py [--rounds R] [--frames N] [--memory A,B] [--kinds K,...]
                          PATH/TO/lumivex-record...

The frames: lumivex-record --seed 7 --frames N --video KIND (default 600, at
each kind's default scale of 2 and rate factor) against ffmpeg reading the
same N frames, 1280 x 960 BGR0, from a raw file in memory (/dev/shm; made by
decoding the recorder's lossless .mkv of the same run at --scale 2, so that
they are exactly its frames) and turning them into the same file: the same
encoder, rate factor, speed and options, 8 encoder threads as the recorder
starts, yuv420p through libswscale with point sampling (neighbor) and
accurate rounding, the same container options. Each turn runs the recorder and
ffmpeg one after the other (R turns, default 5), so a busy machine slows both
alike; printed are the medians of wall time, CPU time (user + system) and
peak resident memory, the size of the last file each made (the same
settings give the same size, to a few bytes of the muxer's tags), and the
ratio of the wall times. --kinds picks the kinds (default webm,mp4). Given
several recorders (builds to compare), each takes its turn before ffmpeg.

--memory A,B: the recorder's peak resident memory for A and for B frames of
each kind (default 250,5000), to see that it stays flat.
"""
import argparse
import os
import resource
import statistics
import subprocess
import tempfile
import time

SEED = ["--seed", "7"]
SCALE = 2
WIDTH, HEIGHT = 640 * SCALE, 480 * SCALE
# The options each kind gets from lumivex-record (tools/record/video_writer.cpp),
# as the ffmpeg program spells them.
THREADS = ["-threads", "8"]
COLOUR = ["-color_range", "tv", "-colorspace", "smpte170m", "-color_primaries", "bt709", "-color_trc",
          "iec61966-2-1"]
KINDS = {
    "webm": ["-c:v", "libvpx-vp9", "-crf", "12", "-b:v", "0", "-deadline", "realtime", "-cpu-used", "6",
             "-row-mt", "1", "-tile-columns", "2"],
    "mp4": ["-c:v", "libx264", "-crf", "15", "-tune", "psnr", "-movflags", "+faststart",
            "-video_track_timescale", "60"],
}


def timed(argv):
    """(wall s, user + system s, peak resident MiB, bytes of the file it made)
    of a run of argv, whose last argument is the file it makes."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit(f"{argv[0]} failed ({proc.returncode}): {err}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024, os.path.getsize(argv[-1])


def raw_frames(record, frames, work):
    """The run's frames as raw BGR0 in a file, from its lossless .mkv."""
    mkv = os.path.join(work, "frames.mkv")
    raw = os.path.join(work, "frames.bgr0")
    subprocess.run([record, *SEED, "--frames", str(frames), "--video", mkv, "--scale", str(SCALE)], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", mkv, "-f", "rawvideo", "-pix_fmt", "bgr0", raw], check=True,
                   stdin=subprocess.DEVNULL)
    os.remove(mkv)
    size = os.path.getsize(raw)
    if size != frames * WIDTH * HEIGHT * 4:
        raise SystemExit(f"{raw}: {size} bytes, not {frames} frames of {WIDTH} x {HEIGHT}")
    return raw


def ffmpeg_argv(kind, raw, out):
    return ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr0", "-s", f"{WIDTH}x{HEIGHT}",
            "-framerate", "60", "-i", raw, "-sws_flags", "neighbor+accurate_rnd", "-pix_fmt", "yuv420p", *COLOUR,
            *THREADS, *KINDS[kind], out]


def record_argv(record, kind, frames, out):
    return [record, *SEED, "--frames", str(frames), "--video", out]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--memory", default="250,5000")
    parser.add_argument("--kinds", default="webm,mp4")
    parser.add_argument("record", nargs="+")
    args = parser.parse_args()
    records = [os.path.abspath(r) for r in args.record]
    names = [f"lumivex-record {i + 1}" if len(records) > 1 else "lumivex-record" for i in range(len(records))]
    kinds = args.kinds.split(",")
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as work:
        raw = raw_frames(records[-1], args.frames, work)
        runs = {(kind, who): [] for kind in kinds for who in names + ["ffmpeg"]}
        for _ in range(args.rounds):
            for kind in kinds:
                out = os.path.join(work, f"out.{kind}")
                for record, name in zip(records, names):
                    runs[kind, name].append(timed(record_argv(record, kind, args.frames, out)))
                runs[kind, "ffmpeg"].append(timed(ffmpeg_argv(kind, raw, out)))
        os.remove(raw)
        if len(records) > 1:
            for record, name in zip(records, names):
                print(f"{name}: {record}")
        print(f"{args.frames} frames of seed 7, {WIDTH} x {HEIGHT}, medians of {args.rounds} turns, "
              f"load average {os.getloadavg()[0]:.1f}")
        print("kind  program            wall s  (range)        CPU s   peak MiB     bytes  wall / ffmpeg's")
        for kind in kinds:
            ffmpeg_wall = statistics.median(r[0] for r in runs[kind, "ffmpeg"])
            for who in names + ["ffmpeg"]:
                rs = runs[kind, who]
                wall = statistics.median(r[0] for r in rs)
                ratios = sorted(a[0] / b[0] for a, b in zip(rs, runs[kind, "ffmpeg"]))
                print(f"{kind:5} {who:16} {wall:7.2f}  ({min(r[0] for r in rs):.2f}-{max(r[0] for r in rs):.2f})"
                      f"  {statistics.median(r[1] for r in rs):7.2f}  {statistics.median(r[2] for r in rs):8.0f}"
                      f"  {rs[-1][3]:8}  {wall / ffmpeg_wall:.2f}x" +
                      (f" (turn by turn {ratios[0]:.2f}-{ratios[-1]:.2f})" if who != "ffmpeg" else ""))
        if args.memory:
            counts = [int(n) for n in args.memory.split(",")]
            for record, name in zip(records, names):
                print(f"Peak resident memory of {name}, MiB: " + ", ".join(
                    f".{kind} " + " / ".join(
                        f"{timed(record_argv(record, kind, n, os.path.join(work, 'm.' + kind)))[2]:.0f} ({n} frames)"
                        for n in counts) for kind in kinds))


if __name__ == "__main__":
    main()
