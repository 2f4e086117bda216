#!/usr/bin/env python3
"""lumivex-record from the command line, as a user runs it: its outputs, its
exit statuses, its refusal of bad arguments, and that it changes nothing but
its own outputs.

Each case below sets up what a target name leads to (a device, a FIFO, a
socket, a symbolic link, a hard-linked or private file, a full filesystem, a
size limit, closed standard descriptors, a long name, one file named twice),
runs the recorder, possibly stops it with a signal, and checks the exit
status, the exact message, what the names lead to afterwards and that no
temporary file is left anywhere under the case's folder.

Cases marked root make device nodes, mount a small tmpfs or give files to
another owner; without root (or where mounting is refused) they are skipped
with a message.

Checks that need a tool (ImageMagick's identify) fail when it is missing.

Usage: cli_test.py PATH/TO/lumivex-record
"""
import os
import pty
import resource
import re
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

RECORD = os.path.abspath(sys.argv[1])
IS_ROOT = os.geteuid() == 0
HANDLED = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE, signal.SIGXFSZ)
RUN_TIMEOUT = 60  # seconds any one run may take
LONG = "2147483647"  # frames: runs until stopped
FAREWELL = "Thank you for using Lumivex.  I hope you enjoyed this program!\n"

# The children start with the handled signals at their defaults whatever this
# harness inherited (a background job has SIGINT ignored, nohup SIGHUP).
for sig in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(sig, signal.SIG_DFL)


class Skip(Exception):
    pass


def needs_root():
    if not IS_ROOT:
        raise Skip("needs root")


def msg(path, cause):
    return f"lumivex-record: cannot write '{path}': {cause}\n"


# ---- what the cases set up ----

def device(work, name, minor):
    """/dev/null (minor 3) or /dev/full (minor 7): a node of our own as root,
    the system's otherwise (where an unfixed recorder fails harmlessly)."""
    if not IS_ROOT:
        return f"/dev/{name}"
    path = os.path.join(work, name)
    os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, minor))
    return path


def mount_small_fs(work, ctx, kib):
    path = os.path.join(work, "fs")
    os.mkdir(path)
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={kib}k", "tmpfs", path],
                          capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        raise Skip(f"cannot mount a tmpfs: {done.stderr.strip()}")
    ctx["mounted"] = path
    return path


def fill(path, free_bytes):
    """Fills the filesystem of path until about free_bytes are left."""
    st = os.statvfs(path)
    size = st.f_bavail * st.f_frsize - free_bytes
    with open(os.path.join(path, "filler"), "wb") as f:
        f.write(b"\0" * max(size, 0))


def write(path, data, mode=None):
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---- checks ----

def is_char_device(path, minor):
    st = os.lstat(path)
    return stat.S_ISCHR(st.st_mode) and os.minor(st.st_rdev) == minor


def expect(problems, condition, text):
    if not condition:
        problems.append(text)


def leftovers(work):
    """Temporary files (names starting with a dot) anywhere under work."""
    found = []
    for folder, dirs, files in os.walk(work):
        found += [os.path.join(folder, n) for n in dirs + files if n.startswith(".")]
    return found


# ---- running the recorder ----

class Result:
    def __init__(self, status, out, err):
        self.status, self.out, self.err = status, out, err


def child_setup(close=(), ignore=(), fsize=None):
    def setup():
        for sig in HANDLED:
            signal.signal(sig, signal.SIG_DFL)
        for sig in ignore:
            signal.signal(sig, signal.SIG_IGN)
        if fsize is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
        for fd in close:
            os.close(fd)
    return setup


def run(args, cwd, stdout=subprocess.PIPE, close=(), ignore=(), fsize=None):
    """Runs to the end; stdout is captured unless given or closed."""
    proc = subprocess.Popen([RECORD] + args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout,
                            stderr=subprocess.PIPE, preexec_fn=child_setup(close, ignore, fsize))
    try:
        out, err = proc.communicate(timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise
    return Result(proc.returncode, (out or b"").decode(), err.decode())


def wait_until(condition, what, seconds=20):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            raise AssertionError(f"gave up waiting for {what}")
        time.sleep(0.02)


def run_and_signal(args, cwd, sig, temporaries=3):
    """Starts a long run, waits until its temporary files exist, sends sig."""
    proc = subprocess.Popen([RECORD] + args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, preexec_fn=child_setup())
    try:
        wait_until(lambda: len(leftovers(cwd)) == temporaries or proc.poll() is not None, "the temporary files")
        time.sleep(0.2)  # well into the frame loop
        proc.send_signal(sig)
        _, err = proc.communicate(timeout=RUN_TIMEOUT)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return Result(proc.returncode, "", err.decode())


def run_progress_and_interrupt(args, cwd):
    """Standard error on a terminal: waits for the progress bar, then sends
    SIGINT; all the terminal showed is the result's err."""
    master, slave = pty.openpty()
    proc = subprocess.Popen([RECORD] + args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=slave, preexec_fn=child_setup())
    os.close(slave)
    seen = bytearray()

    def read_for(seconds, until=None):
        end = time.monotonic() + seconds
        while time.monotonic() < end and not (until and until in seen):
            if select.select([master], [], [], 0.05)[0]:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # EIO: the terminal's other side is closed and drained
                    return
                if not chunk:
                    return
                seen.extend(chunk)

    try:
        read_for(10, until=b"frames/s")
        if b"frames/s" not in seen:
            raise AssertionError(f"no progress bar on the terminal: {bytes(seen)!r}")
        proc.send_signal(signal.SIGINT)
        proc.wait(timeout=RUN_TIMEOUT)
        read_for(5)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(master)
    return Result(proc.returncode, "", seen.decode(errors="replace"))


def run_into_closed_pipe(args, cwd):
    """Standard output a pipe whose reader goes away after the first line."""
    proc = subprocess.Popen([RECORD] + args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, preexec_fn=child_setup())
    try:
        proc.stdout.readline()
        wait_until(lambda: leftovers(cwd) or proc.poll() is not None, "the temporary file")
        proc.stdout.close()
        err = proc.stderr.read()
        proc.wait(timeout=RUN_TIMEOUT)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return Result(proc.returncode, "", err.decode())


# ---- the cases ----
# Each case: name, setup(work, ctx) (filling ctx with what go and check
# need), go(work, ctx) -> Result, the expected status (negative: killed by
# that signal), the exact standard error expected (a function of ctx where it
# names a path made by setup; None where not looked at) and check(work, ctx,
# result, problems).

REF = {}  # the reference outputs of --seed 7 --frames 10, made once


def setup_null(work, ctx):
    ctx["null"] = device(work, "null", 3)


def setup_full(work, ctx):
    ctx["full"] = device(work, "full", 7)


def full_device_message(ctx):
    return msg(ctx["full"], "No space left on device")


def setup_full_video(ext):
    """full.EXT, a link to a full device: the extension picks the video."""
    def setup(work, ctx):
        setup_full(work, ctx)
        os.symlink(ctx["full"], os.path.join(work, f"full.{ext}"))
    return setup


def check_still_device(key, minor):
    def check(work, ctx, r, problems):
        expect(problems, is_char_device(ctx[key], minor), f"{ctx[key]} is no longer the device")
    return check


def setup_fifo(work, ctx):
    path = os.path.join(work, "fifo")
    os.mkfifo(path)
    ctx["reader"] = subprocess.Popen(["cat", path], stdout=subprocess.PIPE)


def check_fifo(work, ctx, r, problems):
    got, _ = ctx["reader"].communicate(timeout=10)
    expect(problems, stat.S_ISFIFO(os.lstat(os.path.join(work, "fifo")).st_mode), "the FIFO is gone")
    expect(problems, got == REF["trace"], "the FIFO's reader did not get the trace")


def setup_socket(work, ctx):
    ctx["socket"] = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    ctx["socket"].bind(os.path.join(work, "sock"))


def check_socket(work, ctx, r, problems):
    expect(problems, stat.S_ISSOCK(os.lstat(os.path.join(work, "sock")).st_mode), "the socket was replaced")
    ctx["socket"].close()


def run_onto_stdout(args, form):
    """Runs with an output that is standard output in one of its forms:
    "pipe" (a pipe read here), "fd" (another descriptor of that pipe), "file"
    (a regular file the output names too), "device" (a null device the
    output names too), "merged" (standard error the same pipe). Result.out
    holds the bytes standard output got (for "file", the file's bytes)."""
    def go(work, ctx):
        if form == "fd":
            reader, writer = os.pipe()
            ctx["fd"] = writer
        argv = [RECORD] + [a.format(**ctx) for a in args]
        if form in ("file", "device"):
            target = os.path.join(work, "out.png") if form == "file" else ctx["null"]
            with open(target, "wb") as out:
                proc = subprocess.run(argv, cwd=work, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE,
                                      preexec_fn=child_setup(), timeout=RUN_TIMEOUT)
            got = read(target) if form == "file" else b""
            return Result(proc.returncode, got, proc.stderr.decode())
        if form == "fd":
            proc = subprocess.Popen(argv, cwd=work, stdin=subprocess.DEVNULL, stdout=writer, stderr=subprocess.PIPE,
                                    pass_fds=(writer,), preexec_fn=child_setup())
            os.close(writer)
            with os.fdopen(reader, "rb") as pipe:
                got = pipe.read()
            err = proc.stderr.read()
            proc.wait(timeout=RUN_TIMEOUT)
            return Result(proc.returncode, got, err.decode())
        stderr = subprocess.STDOUT if form == "merged" else subprocess.PIPE
        proc = subprocess.run(argv, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr,
                              preexec_fn=child_setup(), timeout=RUN_TIMEOUT)
        return Result(proc.returncode, proc.stdout, (proc.stderr or b"").decode())
    return go


def check_stdout_alone(is_output):
    def check(work, ctx, r, problems):
        expect(problems, is_output(r.out), f"standard output is not the output alone: {r.out[:16]!r}…"
                                            f"{r.out[-80:]!r} ({len(r.out)} bytes)")
        expect(problems, FAREWELL.encode() not in r.out, "the farewell is in the output")
        if os.path.exists(os.path.join(work, "out.png")):
            os.unlink(os.path.join(work, "out.png"))
    return check


def check_refused_merged(work, ctx, r, problems):
    text = r.out.decode(errors="replace")
    expect(problems, text.count("\n") == 1 and text.startswith("lumivex-record: cannot write ") and
           "standard error too" in text, f"not the one line of a refusal: {text[:200]!r}")
    expect(problems, not os.listdir(work), f"files appeared: {os.listdir(work)}")


def farewell_on_stderr(ctx):
    return REF["text"]


def setup_link_to(name, target):
    def setup(work, ctx):
        os.symlink(target, os.path.join(work, name))
    return setup


def setup_link(ext):
    """link.EXT, a symbolic link to files/real.EXT (mode 640)."""
    def setup(work, ctx):
        os.mkdir(os.path.join(work, "files"))
        write(os.path.join(work, "files", f"real.{ext}"), b"old", 0o640)
        os.symlink(f"files/real.{ext}", os.path.join(work, f"link.{ext}"))
    return setup


def check_link(ext, is_output):
    def check(work, ctx, r, problems):
        link = os.path.join(work, f"link.{ext}")
        expect(problems, os.path.islink(link) and os.readlink(link) == f"files/real.{ext}",
               "the link is no longer the link")
        real = os.path.join(work, "files", f"real.{ext}")
        expect(problems, is_output(read(real)), "the file the link leads to did not get the output")
        expect(problems, stat.S_IMODE(os.stat(real).st_mode) == 0o640, "the linked file's mode changed")
    return check


def setup_dangling(work, ctx):
    os.mkdir(os.path.join(work, "a"))
    os.mkdir(os.path.join(work, "b"))
    os.symlink("../b/new.gif", os.path.join(work, "a", "link.gif"))


def check_dangling(work, ctx, r, problems):
    expect(problems, os.readlink(os.path.join(work, "a", "link.gif")) == "../b/new.gif", "the link changed")
    target = os.path.join(work, "b", "new.gif")
    expect(problems, os.path.isfile(target) and read(target) == REF["gif"], "the link's target was not created")


def setup_private(work, ctx):
    write(os.path.join(work, "p.png"), b"old", 0o600)
    if IS_ROOT:
        os.chown(os.path.join(work, "p.png"), 65534, 65534)


def check_private(work, ctx, r, problems):
    st = os.stat(os.path.join(work, "p.png"))
    expect(problems, stat.S_IMODE(st.st_mode) == 0o600, f"mode {stat.S_IMODE(st.st_mode):o}, not 600")
    expect(problems, read(os.path.join(work, "p.png")) == REF["png"], "the file did not get the picture")
    if IS_ROOT:
        expect(problems, (st.st_uid, st.st_gid) == (65534, 65534), f"owner {st.st_uid}:{st.st_gid}, not 65534:65534")


def setup_hard_link(ext):
    def setup(work, ctx):
        write(os.path.join(work, f"a.{ext}"), b"old", 0o644)
        os.link(os.path.join(work, f"a.{ext}"), os.path.join(work, f"b.{ext}"))
    return setup


def check_hard_link(ext, is_output):
    def check(work, ctx, r, problems):
        a, b = os.stat(os.path.join(work, f"a.{ext}")), os.stat(os.path.join(work, f"b.{ext}"))
        expect(problems, a.st_ino == b.st_ino and a.st_nlink == 2, "the hard link was broken")
        expect(problems, is_output(read(os.path.join(work, f"b.{ext}"))), "the other link does not show the output")
    return check


def check_no_file(*names):
    def check(work, ctx, r, problems):
        for name in names:
            expect(problems, not os.path.lexists(os.path.join(work, name)), f"{name} was written")
    return check


def check_trace_clean(work, ctx, r, problems):
    expect(problems, read(os.path.join(work, "t.txt")).startswith(b"set_video_mode 18\n"),
           "the trace does not start with the first call")
    expect(problems, r.out.startswith(FAREWELL), "no farewell")


def setup_full_fs(free):
    def setup(work, ctx):
        needs_root()
        fs = mount_small_fs(work, ctx, 256)
        write(os.path.join(fs, "old.gif"), b"old")
        fill(fs, free)
    return setup


def check_old_kept(path, content):
    def check(work, ctx, r, problems):
        expect(problems, read(os.path.join(work, path)) == content, f"{path} changed")
    return check


def setup_full_hard_link(work, ctx):
    # Room for the new picture beside the old, not for a second copy: the
    # copy into the linked file must fail before it touches the old content.
    needs_root()
    fs = mount_small_fs(work, ctx, 12)
    write(os.path.join(fs, "a.png"), b"o" * 1000)
    os.link(os.path.join(fs, "a.png"), os.path.join(fs, "b.png"))


def check_full_hard_link(work, ctx, r, problems):
    for name in ("a.png", "b.png"):
        expect(problems, read(os.path.join(work, "fs", name)) == b"o" * 1000, f"{name} changed")
    expect(problems, os.stat(os.path.join(work, "fs", "a.png")).st_nlink == 2, "the hard link was broken")


def setup_old(name, content=b"old"):
    def setup(work, ctx):
        write(os.path.join(work, name), content)
    return setup


def check_progress_line(work, ctx, r, problems):
    expect(problems, "frames/s" in r.err, "the progress bar never showed")
    expect(problems, r.err.endswith("\n"), f"the progress line was left open: {r.err[-60:]!r}")


def check_reference(name, key):
    def check(work, ctx, r, problems):
        expect(problems, read(os.path.join(work, name)) == REF[key], f"{name} is not the expected picture")
    return check


def is_reference(key):
    return lambda content: content == REF[key]


NAME_250 = "a" * 246 + ".png"
NAME_255 = "b" * 251 + ".png"  # as long as a name can be


def setup_same_file(work, ctx):
    write(os.path.join(work, "real.png"), b"old")
    os.symlink("real.png", os.path.join(work, "link.png"))
    os.symlink("real.png", os.path.join(work, "link.png.mkv"))
    os.link(os.path.join(work, "real.png"), os.path.join(work, "hard.png"))
    os.mkdir(os.path.join(work, "sub"))


def check_same_file(work, ctx, r, problems):
    expect(problems, read(os.path.join(work, "real.png")) == b"old", "real.png changed")
    expect(problems, sorted(os.listdir(work)) == ["hard.png", "link.png", "link.png.mkv", "real.png", "sub"],
           f"files appeared: {sorted(os.listdir(work))}")


def nothing(*_):
    pass


def plain(args, **options):
    return lambda work, ctx: run([a.format(**ctx) for a in args], work, **options)


def to_full_stdout(args):
    def go(work, ctx):
        with open("/dev/full", "wb") as out:
            return run(args, work, stdout=out)
    return go


SEED = ["--seed", "7", "--frames", "10"]
SAME = "lumivex-record: {} and {} name the same file, '{}' (see --help)\n"
NO_VGA = "Sorry, this program requres a VGA graphics card.\n"
TRACE_LINE = re.compile(r'(# frame [0-9]+|set_video_mode -?[0-9]+|set_text_position [0-9]+ [0-9]+|out_text ".*"'
                        r'|remap_palette [0-9]+ 0x[0-9a-f]{8}|set_color [0-9]+|(move_to|line_to) -?[0-9]+ -?[0-9]+'
                        r'|puts ".*")')
EBML = bytes.fromhex("1a45dfa3")  # how Matroska and WebM files start
NO_SEEK = "lumivex-record: cannot write '{}': an MP4 file needs an output that can seek, not a pipe or device\n"
PNG_640_480 = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000280000001e0")


# ---- the everyday runs ----

def check_trace_on_stdout(work, ctx, r, problems):
    lines = r.out.splitlines()
    expect(problems, lines[:1] == ["set_video_mode 18"], f"first line {lines[:1]}")
    expect(problems, sum(1 for line in lines if line.startswith("# frame ")) == 200, "not 200 frames")
    odd = [line for line in lines if not TRACE_LINE.fullmatch(line)]
    expect(problems, not odd, f"not calls or frame marks: {odd[:3]}")
    expect(problems, [line[:6] for line in lines[-4:]] == ['puts "'] * 4, "it does not end with the four puts")


def check_files_and_farewell(work, ctx, r, problems):
    lines = r.out.split("\n")
    expect(problems, len(lines) == 6 and lines[0] + "\n" == FAREWELL, f"standard output {r.out!r}")
    expect(problems, os.path.getsize(os.path.join(work, "t.txt")) > 0, "empty trace")
    expect(problems, read(os.path.join(work, "s.png"))[:24] == PNG_640_480, "not a 640 x 480 PNG")


def check_out(text):
    def check(work, ctx, r, problems):
        expect(problems, r.out == text, f"standard output {r.out!r}, not {text!r}")
    return check


def check_version(work, ctx, r, problems):
    expect(problems, re.fullmatch(r"lumivex-record [0-9]+\.[0-9]+(\.[0-9]+)?\n", r.out), f"standard output {r.out!r}")


def replay_told_seed(work, ctx):
    """A run without a seed tells its seed; that seed replays the run."""
    first = run(["--frames", "20", "--trace", "a.txt"], work)
    told = re.fullmatch(r"lumivex-record: seed ([0-9]+) \(replay with --seed \1\)\n", first.err)
    if told is None:
        return Result(first.status, first.out, f"no seed told: {first.err!r}")
    again = run(["--frames", "20", "--seed", told.group(1), "--trace", "b.txt"], work)
    same = read(os.path.join(work, "a.txt")) == read(os.path.join(work, "b.txt"))
    return Result(again.status, again.out, again.err if same else "the told seed gave another run")


def check_one_line_no_file(work, ctx, r, problems):
    expect(problems, r.err.count("\n") == 1 and r.err.startswith("lumivex-record: "), f"stderr {r.err!r}")
    expect(problems, r.out == "", f"standard output {r.out!r}")
    left = [n for n in os.listdir(work) if n not in ("missing",)]
    expect(problems, not left, f"files left: {left}")


def check_names_every(work, ctx, r, problems):
    check_one_line_no_file(work, ctx, r, problems)
    expect(problems, "--every" in r.err, f"the reason does not name --every: {r.err!r}")


def check_gif_images(work, ctx, r, problems):
    """12 frames kept one in 4: 3 images of 8/100 s, looping forever."""
    gif = os.path.join(work, "run.gif")
    expect(problems, read(gif)[:6] == b"GIF89a", "not a GIF89a file")
    identify = shutil.which("identify")
    if identify is None:
        problems.append("ImageMagick's identify is not installed")
        return
    delays = subprocess.run([identify, "-format", "%T\n", gif], capture_output=True, text=True, timeout=60).stdout
    expect(problems, delays.split() == ["8", "8", "8"], f"delays {delays.split()}")
    loops = subprocess.run([identify, "-format", "%[gif:iterations]\n", gif], capture_output=True, text=True,
                           timeout=60).stdout.split()
    expect(problems, loops[:1] in ([], ["0"]), f"loop count {loops[:1]}, not 0 (forever)")


def killed_run(args, cwd):
    """A run killed outright once its temporary file exists: the file's path."""
    before = set(leftovers(cwd))
    proc = subprocess.Popen([RECORD] + args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, preexec_fn=child_setup())
    try:
        wait_until(lambda: set(leftovers(cwd)) - before or proc.poll() is not None, "the temporary file")
        time.sleep(0.2)
    finally:
        proc.kill()
        proc.wait()
    left = set(leftovers(cwd)) - before
    if len(left) != 1:
        raise AssertionError(f"a killed run left {sorted(left)}")
    return left.pop()


def make_old(path):
    then = time.time() - 3600
    os.utime(path, (then, then), follow_symlinks=False)


def setup_stale_temporaries(work, ctx):
    """What runs killed with SIGKILL left an hour ago, what a live run of the
    same name holds open, and files that only look like temporary files."""
    # A live run writes a PNG only at its end: its temporary file stays old.
    ctx["reader"] = subprocess.Popen([RECORD, "--seed", "1", "--frames", LONG, "--png", "g.gif"], cwd=work,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=child_setup())
    wait_until(lambda: leftovers(work), "the live run's temporary file")
    ctx["live"] = leftovers(work)[0]
    ctx["killed"] = killed_run(["--seed", "1", "--frames", LONG, "--gif", "g.gif"], work)
    make_old(ctx["live"])
    make_old(ctx["killed"])
    ctx["kept"] = [ctx["live"]]
    # Of the recorder's mark but fresh, of the wrong length or letters, for
    # another name; then a user's own files of the same shape without the mark.
    for name, old in ((".g.gif.lumivex-Fresh1", False), (".g.gif.lumivex-abcde", True),
                      (".g.gif.lumivex-abc-ef", True), (".g.gif.lumivex-abcdefg", True),
                      (".h.gif.lumivex-abcdef", True), ("g.gif.lumivex-abcdef", True), (".g.gif.backup", True),
                      (".g.gif.Notes1", True), (".g.gif.abcdef", True), (".g.gif.lumivex_abcdef", True)):
        write(os.path.join(work, name), b"not ours")
        if old:
            make_old(os.path.join(work, name))
        ctx["kept"].append(os.path.join(work, name))
    os.symlink("g.gif", os.path.join(work, ".g.gif.lumivex-Linked"))
    make_old(os.path.join(work, ".g.gif.lumivex-Linked"))
    ctx["kept"].append(os.path.join(work, ".g.gif.lumivex-Linked"))
    if IS_ROOT:
        other = os.path.join(work, ".g.gif.lumivex-Others")
        write(other, b"another user's")
        os.chown(other, 65534, 65534)
        make_old(other)
        ctx["kept"].append(other)


def setup_users_backups(work, ctx):
    """A user's own files beside the output, shaped as temporary files once
    were, and two minutes old."""
    ctx["backups"] = {}
    for name in (".clip.mp4.backup", ".clip.mp4.Notes1"):
        path = os.path.join(work, name)
        write(path, b"precious\n")
        then = time.time() - 120
        os.utime(path, (then, then))
        ctx["backups"][path] = b"precious\n"


def check_users_backups(work, ctx, r, problems):
    for path, content in ctx["backups"].items():
        expect(problems, os.path.exists(path) and read(path) == content, f"{os.path.basename(path)} was touched")
        if os.path.exists(path):
            os.unlink(path)
    expect(problems, read(os.path.join(work, "clip.mp4"))[4:8] == b"ftyp", "clip.mp4 is not the video")


def stale_note(ctx):
    return (f"lumivex-record: note: removed {os.path.basename(ctx['killed'])}, a temporary file an earlier run "
            "left in the current folder\n")


def check_stale_removed(work, ctx, r, problems):
    expect(problems, not os.path.lexists(ctx["killed"]), "the killed run's temporary file is still there")
    missing = [p for p in ctx["kept"] if not os.path.lexists(p)]
    expect(problems, not missing, f"removed though not a killed run's: {missing}")
    expect(problems, read(os.path.join(work, "g.gif")) == REF["gif"], "g.gif is not the run's animation")
    ctx["reader"].kill()
    ctx["reader"].wait()
    for path in ctx["kept"]:
        os.unlink(path)


BAD_ARGS = ["--bogus", "--seed 65536", "--seed -3", "--seed x", "--frames -1", "--frames 1.5", "--frames",
            "--png missing/dir/s.png", "--trace missing/dir/t.txt", "--png .",
            "--video v.avi", "--video -", "--video v", "--video v.mkv --crf 3", "--video v.mp4 --crf 52",
            "--video v.webm --crf 64", "--video v.mp4 --scale 0", "--video v.webm --scale 5", "--scale 2", "--crf 20",
            "--video missing/dir/v.mkv", "--video ."]

CASES = [
    # name, setup, go, status, stderr (None: not checked), check
    ("trace to standard output, nothing else there", nothing,
     plain(["--seed", "1234", "--frames", "200", "--trace", "-"]), 0, "", check_trace_on_stdout),
    ("trace and picture to files, the farewell on standard output", nothing,
     plain(["--seed", "7", "--frames", "3", "--trace", "t.txt", "--png", "s.png"]), 0, "", check_files_and_farewell),
    ("no display: the one message, status 1", nothing, plain(["--no-display", "--seed", "1"]), 1, None,
     check_out(NO_VGA)),
    ("no display: no animation written", nothing, plain(["--seed", "1", "--frames", "5", "--no-display", "--gif",
                                                         "none.gif"]), 1,
     "lumivex-record: no animation written: the graphics mode was never entered\n", check_no_file("none.gif")),
    ("no display: no video written", nothing, plain(["--seed", "1", "--frames", "5", "--no-display", "--video",
                                                     "none.webm"]), 1,
     "lumivex-record: no video written: the graphics mode was never entered\n", check_no_file("none.webm")),
    ("without a seed: the seed is told and replays the run", nothing, replay_told_seed, 0, "", nothing),
    *[(f"bad argument {args}: one line, status 2, no file", nothing,
       plain(["--trace", "bad-trace.txt", "--png", "bad.png"] + args.split()), 2, None, check_one_line_no_file)
      for args in BAD_ARGS],
    *[(f"bad --every '{every}': one line naming it, status 2, no file", nothing,
       plain(["--seed", "1", "--frames", "5", "--gif", "bad.gif", "--every", every]), 2, None, check_names_every)
      for every in ["0", "-1", "abc", "2x", "32768", ""]],
    ("--gif into a missing folder: status 2, no file", nothing,
     plain(["--seed", "1", "--frames", "5", "--gif", "missing/run.gif"]), 2, None, check_one_line_no_file),
    ("--gif --every 4: one image in four, looping", nothing,
     plain(["--seed", "3", "--frames", "12", "--every", "4", "--gif", "run.gif"]), 0, "", check_gif_images),

    ("char device: written directly", setup_null, plain(SEED + ["--trace", "{null}"]), 0, "",
     check_still_device("null", 3)),
    ("full device: --png fails", setup_full, plain(SEED + ["--png", "{full}"]), 2,
     full_device_message, check_still_device("full", 7)),
    ("full device: --trace fails", setup_full, plain(SEED + ["--trace", "{full}"]), 2,
     full_device_message, check_still_device("full", 7)),
    ("full device: --gif fails", setup_full, plain(SEED + ["--gif", "{full}"]), 2,
     full_device_message, check_still_device("full", 7)),
    *[(f"full device: --video .{ext} fails", setup_full_video(ext), plain(SEED + ["--video", f"full.{ext}"]), 2,
       msg(f"full.{ext}", "No space left on device"), check_still_device("full", 7)) for ext in ("mkv", "webm")],
    ("device: --video .mp4 refused, it cannot seek", setup_full_video("mp4"), plain(SEED + ["--video", "full.mp4"]),
     2, NO_SEEK.format("full.mp4"), check_still_device("full", 7)),
    ("FIFO: written directly", setup_fifo, plain(SEED + ["--trace", "fifo"]), 0, "", check_fifo),
    ("socket: refused, left as it is", setup_socket, plain(SEED + ["--png", "sock"]), 2,
     msg("sock", "No such device or address"), check_socket),
    *[(f"{option} {name} on {form} standard output: the output alone, the farewell on standard error", setup,
       run_onto_stdout(SEED + [option, name], form), 0, err, check_stdout_alone(is_output))
      for option, name, form, setup, err, is_output in [
          ("--png", "/dev/stdout", "pipe", nothing, farewell_on_stderr, is_reference("png")),
          ("--gif", "/dev/stdout", "pipe", nothing, farewell_on_stderr, is_reference("gif")),
          ("--png", "/dev/fd/1", "pipe", nothing, farewell_on_stderr, is_reference("png")),
          ("--gif", "/proc/self/fd/1", "pipe", nothing, farewell_on_stderr, is_reference("gif")),
          ("--png", "o.png", "pipe", setup_link_to("o.png", "/dev/stdout"), farewell_on_stderr, is_reference("png")),
          ("--video", "o.mkv", "pipe", setup_link_to("o.mkv", "/dev/stdout"), farewell_on_stderr,
           lambda content: content[:4] == EBML),
          ("--gif", "/dev/fd/{fd}", "fd", nothing, farewell_on_stderr, is_reference("gif")),
          ("--png", "out.png", "file", nothing, farewell_on_stderr, is_reference("png")),
          ("--png", "{null}", "device", setup_null, farewell_on_stderr, lambda content: True),
          ("--trace", "/dev/fd/1", "pipe", nothing, "", is_reference("trace")),
          ("--trace", "t.txt", "pipe", setup_link_to("t.txt", "/proc/self/fd/1"), "", is_reference("trace")),
      ]],
    *[(f"{option} {name} with standard error the same pipe: refused in one line", nothing,
       run_onto_stdout(SEED + [option, name], "merged"), 2, None, check_refused_merged)
      for option, name in [("--png", "/dev/stdout"), ("--gif", "/dev/fd/1"), ("--trace", "-")]],
    ("symlink: the link stays, its file gets the picture", setup_link("png"), plain(SEED + ["--png", "link.png"]), 0,
     "", check_link("png", is_reference("png"))),
    ("dangling symlink: its target is created", setup_dangling, plain(SEED + ["--gif", "a/link.gif"]), 0, "",
     check_dangling),
    ("symlink: the link stays, its file gets the video", setup_link("webm"), plain(SEED + ["--video", "link.webm"]),
     0, "", check_link("webm", lambda content: content[:4] == EBML)),
    ("hard-linked file: the video rewritten in place, links kept", setup_hard_link("mp4"),
     plain(SEED + ["--video", "a.mp4"]), 0, "", check_hard_link("mp4", lambda content: content[4:8] == b"ftyp")),
    ("0600 file (owned by another user as root): mode and owner kept", setup_private,
     plain(SEED + ["--png", "p.png"]), 0, "", check_private),
    ("hard-linked file: rewritten in place, links kept", setup_hard_link("png"), plain(SEED + ["--png", "a.png"]), 0,
     "", check_hard_link("png", is_reference("png"))),
    ("stdout closed: the farewell fails, nothing written", nothing,
     plain(SEED + ["--png", "p.png"], stdout=None, close=(1,)), 2,
     "lumivex-record: cannot write standard output: Bad file descriptor\n", check_no_file("p.png")),
    ("stderr closed: the trace holds only the trace", nothing,
     plain(["--frames", "10", "--trace", "t.txt"], close=(2,)), 0, None, check_trace_clean),
    ("--trace - to a full stdout", nothing, to_full_stdout(SEED + ["--trace", "-"]), 2,
     "lumivex-record: cannot write the trace to standard output: No space left on device\n", nothing),
    ("farewell to a full stdout: nothing written", nothing, to_full_stdout(SEED + ["--png", "p.png"]), 2,
     "lumivex-record: cannot write standard output: No space left on device\n", check_no_file("p.png")),
    ("--help to a full stdout", nothing, to_full_stdout(["--help"]), 2,
     "lumivex-record: cannot write standard output: No space left on device\n", nothing),
    ("--version: the name and the version", nothing, plain(["--version"]), 0, "", check_version),
    ("--version to a full stdout", nothing, to_full_stdout(["--version"]), 2,
     "lumivex-record: cannot write standard output: No space left on device\n", nothing),
    ("full filesystem: --png fails with one line", setup_full_fs(2048), plain(SEED + ["--png", "fs/p.png"]), 2,
     msg("fs/p.png", "No space left on device"), check_no_file("fs/p.png")),
    ("full filesystem: three outputs, one line, none written", setup_full_fs(2048),
     plain(["--seed", "7", "--frames", "100", "--trace", "fs/t.txt", "--png", "fs/p.png", "--gif", "fs/g.gif"]), 2,
     msg("fs/t.txt", "No space left on device"), check_no_file("fs/t.txt", "fs/p.png", "fs/g.gif")),
    ("full filesystem: the old file is kept", setup_full_fs(2048), plain(SEED + ["--gif", "fs/old.gif"]), 2,
     msg("fs/old.gif", "No space left on device"), check_old_kept("fs/old.gif", b"old")),
    *[(f"full filesystem: --video .{ext} fails with one line, no file", setup_full_fs(2048),
       plain(SEED + ["--video", f"fs/v.{ext}"]), 2, msg(f"fs/v.{ext}", "No space left on device"),
       check_no_file(f"fs/v.{ext}")) for ext in ("mkv", "mp4")],
    ("full filesystem: a hard-linked file keeps its old content", setup_full_hard_link,
     plain(SEED + ["--png", "fs/a.png"]), 2, msg("fs/a.png", "No space left on device"), check_full_hard_link),
    ("size limit, SIGXFSZ ignored: --png fails with one line", setup_old("p.png"),
     plain(SEED + ["--png", "p.png"], ignore=(signal.SIGXFSZ,), fsize=2048), 2, msg("p.png", "File too large"),
     check_old_kept("p.png", b"old")),
    ("size limit, SIGXFSZ ignored: --video fails with one line", setup_old("v.mp4"),
     plain(SEED + ["--video", "v.mp4"], ignore=(signal.SIGXFSZ,), fsize=20000), 2, msg("v.mp4", "File too large"),
     check_old_kept("v.mp4", b"old")),
    ("size limit: SIGXFSZ ends a video, nothing left", setup_old("v.mkv"),
     plain(["--seed", "1", "--frames", "3000", "--video", "v.mkv"], fsize=100000), -signal.SIGXFSZ, "",
     check_old_kept("v.mkv", b"old")),
    ("size limit: SIGXFSZ ends it, nothing left", setup_old("g.gif"),
     plain(["--seed", "1", "--frames", "3000", "--gif", "g.gif"], fsize=100000), -signal.SIGXFSZ, "",
     check_old_kept("g.gif", b"old")),
    *[(f"{signal.Signals(sig).name} during a run: temporary files removed, ended by the signal", setup_old("p.png"),
       lambda work, ctx, sig=sig: run_and_signal(
           ["--seed", "1", "--frames", LONG, "--trace", "t.txt", "--png", "p.png", "--gif", "g.gif"], work, sig),
       -sig, "", check_old_kept("p.png", b"old"))
      for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)],
    ("SIGTERM during a video: temporary files removed, ended by the signal", setup_old("v.mp4"),
     lambda work, ctx: run_and_signal(["--seed", "1", "--frames", LONG, "--video", "v.mp4", "--gif", "g.gif"], work,
                                      signal.SIGTERM, temporaries=2),
     -signal.SIGTERM, "", check_old_kept("v.mp4", b"old")),
    ("SIGINT with the progress bar during a video: the line is ended", nothing,
     lambda work, ctx: run_progress_and_interrupt(["--seed", "1", "--frames", LONG, "--video", "v.webm"], work),
     -signal.SIGINT, None, check_progress_line),
    ("SIGKILL leaves a temporary file: the next run removes it, and only it", setup_stale_temporaries,
     plain(SEED + ["--gif", "g.gif"]), 0, stale_note, check_stale_removed),
    ("a user's files shaped like temporary files are never removed", setup_users_backups,
     plain(SEED + ["--video", "clip.mp4"]), 0, "", check_users_backups),
    ("SIGINT with the progress bar: the line is ended", nothing,
     lambda work, ctx: run_progress_and_interrupt(["--seed", "1", "--frames", LONG, "--gif", "g.gif"], work),
     -signal.SIGINT, None, check_progress_line),
    ("SIGPIPE from a closed --trace - pipe: nothing left", nothing,
     lambda work, ctx: run_into_closed_pipe(["--seed", "1", "--frames", LONG, "--trace", "-", "--gif", "g.gif"],
                                            work), -signal.SIGPIPE, "", check_no_file("g.gif")),
    ("250-character name", nothing, plain(SEED + ["--png", NAME_250]), 0, "", check_reference(NAME_250, "png")),
    ("255-character name, replaced", setup_old(NAME_255), plain(SEED + ["--png", NAME_255]), 0, "",
     check_reference(NAME_255, "png")),
    *[(f"same file twice: {' '.join(args)}", setup_same_file, plain(SEED + args), 2, SAME.format(a, b, path),
       check_same_file)
      for args, a, b, path in [
          (["--trace", "x", "--png", "x"], "--trace", "--png", "x"),
          (["--trace", "x", "--gif", "./x"], "--trace", "--gif", "./x"),
          (["--trace", "new", "--gif", "sub/../new"], "--trace", "--gif", "sub/../new"),
          (["--png", "real.png", "--gif", "link.png"], "--png", "--gif", "link.png"),
          (["--png", "real.png", "--gif", "hard.png"], "--png", "--gif", "hard.png"),
          (["--trace", "-", "--png", "/dev/fd/1"], "--trace", "--png", "/dev/fd/1"),
          (["--gif", "real.png", "--video", "link.png.mkv"], "--gif", "--video", "link.png.mkv"),
      ]],
]


def make_references(folder):
    r = run(SEED + ["--trace", "t.txt", "--png", "p.png", "--gif", "g.gif"], folder)
    if r.status != 0:
        sys.exit(f"the reference run failed ({r.status}): {r.err}")
    for key, name in (("trace", "t.txt"), ("png", "p.png"), ("gif", "g.gif")):
        REF[key] = read(os.path.join(folder, name))
    REF["text"] = r.out  # the program's own lines, the farewell


def run_case(top, index, case):
    name, setup, go, status, err, check = case
    work = os.path.join(top, f"case{index}")
    os.mkdir(work)
    ctx = {}
    problems = []
    try:
        setup(work, ctx)
        r = go(work, ctx)
        expect(problems, r.status == status, f"status {r.status}, not {status}")
        want = err(ctx) if callable(err) else err
        if want is not None:
            expect(problems, r.err == want, f"stderr {r.err!r}, not {want!r}")
        check(work, ctx, r, problems)
        left = leftovers(work)
        expect(problems, not left, f"left behind: {left}")
    except Skip as why:
        return "skip", [str(why)]
    except (AssertionError, subprocess.TimeoutExpired, OSError) as why:
        problems.append(f"{type(why).__name__}: {why}")
    finally:
        if "mounted" in ctx:
            subprocess.run(["umount", ctx["mounted"]], timeout=30)
        if "reader" in ctx and ctx["reader"].poll() is None:
            ctx["reader"].kill()
            ctx["reader"].wait()
    return ("fail" if problems else "pass"), problems


def main():
    top = tempfile.mkdtemp()
    failures = skips = 0
    try:
        ref = os.path.join(top, "ref")
        os.mkdir(ref)
        make_references(ref)
        for index, case in enumerate(CASES):
            outcome, notes = run_case(top, index, case)
            if outcome == "fail":
                failures += 1
                print(f"FAIL: {case[0]}: " + "; ".join(notes))
            elif outcome == "skip":
                skips += 1
                print(f"SKIP: {case[0]}: {notes[0]}")
            else:
                print(f"ok: {case[0]}")
    finally:
        subprocess.run(["rm", "-rf", top], timeout=60)
    print(f"{len(CASES) - failures - skips} passed, {failures} failed, {skips} skipped")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
