#!/usr/bin/env python3
"""lumivex-record --video as a user runs it, each video decoded by the ffmpeg
program: the .mkv's frames are exactly the PNGs of --frames 1, 2, ... (scaled
by --scale), the .mp4's and .webm's have the codec, pixel format, size, frame
rate and frame count asked for and at least 40 dB PSNR against the scaled
PNGs; a FIFO gets a whole streamed video, and one whose reader leaves ends
the recorder by SIGPIPE; a build without FFmpeg's libraries
refuses --video with one line.

Usage: video_test.py PATH/TO/lumivex-record PATH/TO/lumivex-record-without-video
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

RECORD = os.path.abspath(sys.argv[1])
WITHOUT_VIDEO = os.path.abspath(sys.argv[2])
FFMPEG, FFPROBE = shutil.which("ffmpeg"), shutil.which("ffprobe")
TIMEOUT = 300
SEED = ["--seed", "7"]
FRAMES = 60  # the trail is whole from frame 49 on
MIN_PSNR = 40.0


def run(args, cwd, program=RECORD):
    return subprocess.run([program] + args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=TIMEOUT)


def probe(path):
    done = subprocess.run([FFPROBE, "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                           "stream=codec_name,pix_fmt,width,height,r_frame_rate,avg_frame_rate,time_base,"
                           "nb_read_frames", "-of", "json", path], capture_output=True, text=True, timeout=TIMEOUT)
    streams = json.loads(done.stdout or "{}").get("streams", [])
    return streams[0] if streams else {}


def decoder(path, start=None):
    """ffmpeg decoding path (an image sequence from number start, when given)
    to raw RGB frames on its standard output."""
    source = [] if start is None else ["-framerate", "60", "-start_number", str(start)]
    return subprocess.Popen([FFMPEG, "-v", "error", *source, "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def scaled(frame, scale):
    """A 640 x 480 RGB frame with each pixel made scale x scale."""
    if scale == 1 or not frame:
        return frame
    out = bytearray()
    wide = bytearray(640 * 3 * scale)
    for y in range(480):
        row = frame[y * 1920:(y + 1) * 1920]
        for copy in range(scale):
            for c in range(3):
                wide[copy * 3 + c::3 * scale] = row[c::3]
        out += wide * scale
    return bytes(out)


def same_frames(video, pngs, scale, start=1):
    """Frames of video, against the PNGs (a sequence from start, or one
    picture for None) scaled; the first difference, or None."""
    size = 640 * scale * 480 * scale * 3
    a, b = decoder(video), decoder(pngs, start)
    try:
        index = 0
        while True:
            fa, fb = a.stdout.read(size), scaled(b.stdout.read(640 * 480 * 3), scale)
            if fa != fb:
                return f"frame {index} differs" if fa and fb else f"{'video' if fb else 'PNGs'} ended at frame {index}"
            if not fa:
                return None
            index += 1
    finally:
        for p in (a, b):
            p.stdout.close()
            p.wait(timeout=TIMEOUT)


def frame_psnr(video, pngs, scale):
    """PSNR of each frame of video against the PNG sequence scaled, the video
    turned back to RGB with BT.601's matrix, as it was made."""
    graph = (f"[1:v]settb=1/60,setpts=N,scale=iw*{scale}:ih*{scale}:flags=neighbor,format=rgb24[ref];"
             "[0:v]settb=1/60,setpts=N,scale=flags=neighbor+accurate_rnd:in_color_matrix=bt601,format=rgb24[got];"
             "[got][ref]psnr=stats_file=-")
    done = subprocess.run([FFMPEG, "-v", "error", "-i", video, "-framerate", "60", "-start_number", "1", "-i", pngs,
                           "-lavfi", graph, "-f", "null", "-"], capture_output=True, text=True, timeout=TIMEOUT)
    values = []
    for line in done.stdout.splitlines():
        fields = dict(f.split(":", 1) for f in line.split() if ":" in f)
        if "psnr_avg" in fields:
            values.append(float("inf") if fields["psnr_avg"] == "inf" else float(fields["psnr_avg"]))
    return values


def top_level_boxes(path):
    names = []
    with open(path, "rb") as f:
        data = f.read()
    at = 0
    while at + 8 <= len(data):
        size = int.from_bytes(data[at:at + 4], "big")
        names.append(data[at + 4:at + 8].decode("latin-1"))
        if size == 1:
            size = int.from_bytes(data[at + 8:at + 16], "big")
        if size < 8:
            break
        at += size
    return names


def make_pngs(work, frames):
    """pNNN.png: the screen after NNN frames, for 1 to frames."""
    for k in range(1, frames + 1):
        r = run(SEED + ["--frames", str(k), "--png", f"p{k:03d}.png"], work)
        if r.returncode != 0:
            raise AssertionError(f"--frames {k} --png failed ({r.returncode}): {r.stderr}")
    return os.path.join(work, "p%03d.png")


def check_stream(problems, name, info, codec, pix_fmt, scale, frames):
    want = {"codec_name": codec, "pix_fmt": pix_fmt, "width": 640 * scale, "height": 480 * scale,
            "r_frame_rate": "60/1", "avg_frame_rate": "60/1", "nb_read_frames": str(frames)}
    got = {key: info.get(key) for key in want}
    if got != want:
        problems.append(f"{name}: {got}, not {want}")


def lossless(work, pngs):
    problems = []
    for scale in (1, 3):
        name = f"v{scale}.mkv"
        args = SEED + ["--frames", str(FRAMES), "--video", name] + (["--scale", str(scale)] if scale != 1 else [])
        r = run(args, work)
        if r.returncode != 0 or r.stderr:
            problems.append(f"{name}: status {r.returncode}, {r.stderr!r}")
            continue
        check_stream(problems, name, probe(os.path.join(work, name)), "h264", "gbrp", scale, FRAMES)
        differs = same_frames(os.path.join(work, name), pngs, scale)
        if differs:
            problems.append(f"{name} against the PNGs: {differs}")
    # With no frame run, the one frame is the screen as the run starts.
    r0 = run(SEED + ["--frames", "0", "--video", "z.mkv", "--png", "p000.png"], work)
    differs = same_frames(os.path.join(work, "z.mkv"), os.path.join(work, "p000.png"), 1, None)
    if r0.returncode != 0 or differs:
        problems.append(f"--frames 0: status {r0.returncode}, {differs or r0.stderr}")
    return problems


def lossy(work, pngs):
    problems = []
    for ext, codec, scale, extra in [("mp4", "h264", 2, []), ("webm", "vp9", 2, []),
                                     ("mp4", "h264", 1, ["--scale", "1"]), ("webm", "vp9", 3, ["--scale", "3"])]:
        name = f"v{scale}.{ext}"
        r = run(SEED + ["--frames", str(FRAMES), "--video", name] + extra, work)
        if r.returncode != 0 or r.stderr:
            problems.append(f"{name}: status {r.returncode}, {r.stderr!r}")
            continue
        path = os.path.join(work, name)
        info = probe(path)
        check_stream(problems, name, info, codec, "yuv420p", scale, FRAMES)
        if ext == "mp4":
            if info.get("time_base") != "1/60":
                problems.append(f"{name}: time base {info.get('time_base')}, not 1/60")
            boxes = top_level_boxes(path)
            if "moov" not in boxes or "mdat" not in boxes or boxes.index("moov") > boxes.index("mdat"):
                problems.append(f"{name}: boxes {boxes}: the index is not in front")
        if scale == 2:  # the default
            values = frame_psnr(path, pngs, scale)
            if len(values) != FRAMES or min(values) < MIN_PSNR:
                problems.append(f"{name}: {len(values)} frames compared, lowest PSNR "
                                f"{min(values) if values else None} dB, not {MIN_PSNR} or more")
    # A higher rate factor: a smaller file.
    for ext in ("mp4", "webm"):
        r = run(SEED + ["--frames", str(FRAMES), "--video", f"low.{ext}", "--crf", "40"], work)
        small, default = (os.path.getsize(os.path.join(work, n)) if os.path.exists(os.path.join(work, n)) else 0
                          for n in (f"low.{ext}", f"v2.{ext}"))
        if r.returncode != 0 or not 0 < small < default:
            problems.append(f"--crf 40 .{ext}: status {r.returncode}, {small} bytes against {default}")
    return problems


def fifo(work, pngs):
    """A .webm and an .mkv streamed into a FIFO: the reader gets every frame."""
    problems = []
    for ext, codec, pix_fmt, scale in [("webm", "vp9", "yuv420p", 2), ("mkv", "h264", "gbrp", 1)]:
        path = os.path.join(work, f"fifo.{ext}")
        os.mkfifo(path)
        got = os.path.join(work, f"got.{ext}")
        with open(got, "wb") as out:
            reader = subprocess.Popen(["cat", path], stdout=out)
            r = run(SEED + ["--frames", "30", "--video", f"fifo.{ext}"], work)
            reader.wait(timeout=TIMEOUT)
        if r.returncode != 0 or r.stderr:
            problems.append(f"FIFO .{ext}: status {r.returncode}, {r.stderr!r}")
        check_stream(problems, f"FIFO .{ext}", probe(got), codec, pix_fmt, scale, 30)
        if ext == "mkv" and same_frames(got, pngs, 1) != "video ended at frame 30":
            problems.append("FIFO .mkv: its frames are not the PNGs'")
    return problems


def fifo_reader_gone(work, pngs):
    """A .webm streamed into a FIFO whose reader leaves after its first bytes:
    the recorder ends by SIGPIPE with nothing said, and the GIF it was writing
    beside it is not left behind."""
    path = os.path.join(work, "gone.webm")
    os.mkfifo(path)
    reader = subprocess.Popen(["head", "-c", "1000", path], stdout=subprocess.DEVNULL)
    try:
        r = run(SEED + ["--frames", "3000", "--video", "gone.webm", "--gif", "g.gif"], work)
    finally:
        reader.kill()
        reader.wait(timeout=TIMEOUT)
    problems = []
    if r.returncode != -signal.SIGPIPE or r.stderr:
        problems.append(f"status {r.returncode}, {r.stderr!r}, not {-signal.SIGPIPE} and nothing")
    if sorted(os.listdir(work)) != ["gone.webm"]:
        problems.append(f"left behind: {sorted(os.listdir(work))}")
    return problems


def without_ffmpeg(work, pngs):
    r = run(SEED + ["--frames", "5", "--video", "v.mkv", "--png", "p.png"], work, program=WITHOUT_VIDEO)
    want = ("lumivex-record: --video: this lumivex-record was built without FFmpeg's libraries, "
            "so videos are not built in\n")
    problems = []
    if r.returncode != 2 or r.stderr != want:
        problems.append(f"status {r.returncode}, {r.stderr!r}, not 2 and {want!r}")
    if any(os.path.lexists(os.path.join(work, n)) for n in ("v.mkv", "p.png")):
        problems.append("files were written")
    return problems


def main():
    missing = [name for name, path in (("ffmpeg", FFMPEG), ("ffprobe", FFPROBE)) if path is None]
    if missing:
        print(f"FAIL: {' and '.join(missing)} not installed (Debian's ffmpeg package)")
        return 1
    top = tempfile.mkdtemp()
    failures = 0
    try:
        pngs = make_pngs(top, FRAMES)
        for name, case in [("lossless .mkv: every frame is the PNG", lossless),
                           ("lossy .mp4 and .webm: stream, index in front, PSNR", lossy),
                           ("streamed into a FIFO", fifo),
                           ("a FIFO whose reader leaves: ended by SIGPIPE", fifo_reader_gone),
                           ("built without FFmpeg's libraries", without_ffmpeg)]:
            work = os.path.join(top, case.__name__)
            os.mkdir(work)
            try:
                problems = case(work, pngs)
            except (AssertionError, subprocess.TimeoutExpired, OSError) as why:
                problems = [f"{type(why).__name__}: {why}"]
            if problems:
                failures += 1
                print(f"FAIL: {name}: " + "; ".join(problems))
            else:
                print(f"ok: {name}")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
