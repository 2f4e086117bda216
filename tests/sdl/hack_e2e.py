#!/usr/bin/env python3
"""End-to-end tests of lumivex as a screen saver hack (--root, --window-id).

Each case starts its own X server (Xvfb) and makes the windows the hack draws
into with x_window, as a screen saver daemon or its settings dialog does;
screenshots (ImageMagick's import) show what it drew, and find_frame says
which frame of the recorder's run of the same seed it is, shrunk as a small
window shows it. Every wait polls and is bounded; a case fails with a message
rather than hang. The session (the X server and the program) is desktop_e2e.py's,
the screenshot checks are tests/support/screen_checks.py's.

Usage: hack_e2e.py CASE LUMIVEX LUMIVEX_RECORD X_WINDOW FIND_FRAME
CASE: preview (optionally @WIDTHxHEIGHT, the window's size: 320x240 unless
told), window_gone, signals, root, root_window, resize, fps, bad_window,
start_gone, no_session_bus or too_large.
"""
import ctypes
import os
import random
import select
import shutil
import signal
import subprocess
import sys
import time

import desktop_e2e as e2e
from port_checks import check_refused
from screen_checks import H, NO_DISPLAY_MESSAGE, W, black_around, blocks_uniform, centred, lit, mirror_faults, unscaled
from screen_checks import shown_frame as find_shown_frame
from x_screen import Failure, check

SEED = e2e.PICTURE_SEED
PREVIEW = (320, 240)  # the window of the preview case, unless told
EXIT_LIMIT = 1.0  # the bound every ending is measured against
RUNS = 10  # the window destroyed under the hack, so many times


def set_preview(width, height):
    global PREVIEW
    PREVIEW = (width, height)


class XWindow:
    """A window made by x_window, at (0, 0), and the commands it takes."""

    def __init__(self, session, x_window, width, height):
        self.process = subprocess.Popen([x_window, str(width), str(height)], env=session.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.id = self.answer()
        check(self.id.startswith("0x"), f"x_window printed {self.id!r}")

    def answer(self):
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        check(ready, "x_window did not answer")
        return self.process.stdout.readline().decode().strip()

    def command(self, text):
        self.process.stdin.write(text.encode() + b"\n")
        self.process.stdin.flush()
        check(self.answer() == "ok", f"x_window did not carry out {text!r}")

    def close(self):
        """Ends x_window; its window, if still there, goes with it."""
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=10)


def shot_of(session, left, top, width, height):
    return session.screenshot().crop(left, top, width, height)


def wait_lit(session, area, enough):
    """A screenshot of area (left, top, width, height) once it holds at least
    `enough` lit pixels; checks the hack is still running."""
    deadline = time.monotonic() + e2e.START_TIMEOUT
    while time.monotonic() < deadline:
        check(session.program.poll() is None, f"lumivex ended early with status {session.program.returncode}: "
              + session.stderr())
        shot = shot_of(session, *area)
        if lit(shot) >= enough:
            return shot
        time.sleep(0.05)
    raise Failure(f"fewer than {enough} lit pixels appeared in {area}")


def shown_frame(session, find_frame, area, scale=1, around=None, stopped_shot=None, pause=0.3, ignore=None):
    """The frame of the seeded run the hack shows in area, the screen held
    still for the screenshot (by stopped_shot() if given); with scale > 1
    the whole-factor scaling is undone first. ignore: a rectangle (left,
    top, right, bottom) of the picture, scaling undone, not compared.
    Returns the frame, the picture (scaling undone) and the same
    screenshot's rectangle `around` (left, top, width, height)."""
    def picture_of(whole):
        shot = whole.crop(*area)
        if scale == 1:
            return shot
        check(blocks_uniform(shot, 0, 0, scale), "the picture is not scaled by whole pixel blocks")
        return unscaled(shot, 0, 0, scale)

    # No more frames than could have run since the start, with room.
    _, frame, whole = find_shown_frame(stopped_shot or session.stopped_screenshot, picture_of, find_frame, [SEED],
                                       lambda: int((time.monotonic() - session.started) * 66) + 120, session.tmp,
                                       pause=pause, ignore=ignore)
    return frame, picture_of(whole), whole.crop(*around) if around else None


def check_silent_end(session, status, what):
    check(session.program.returncode == status, f"{what}: status {session.program.returncode}, expected {status}")
    check(session.stdout() == b"" and session.stderr() == "",
          f"{what}: it printed {session.stdout()!r} and {session.stderr()!r}")
    left = session.leftovers()
    check(not left, f"{what}: processes left behind: {left}")


def check_shrunk(session, find_frame, window_size, area):
    """The window shows the whole screen shrunk into area, centred on black:
    exactly the recorder's frame as vga::downscale shrinks it, mirrored both
    ways, its lines visible."""
    left, top, width, height = area
    frame, picture, window = shown_frame(session, find_frame, area, around=(0, 0, *window_size))
    check(black_around(window, *area), "the window is not black around the picture")
    faults = mirror_faults(picture)
    check(faults == 0, f"{faults} shown pixels away from the text are not mirror-symmetric")
    shown = lit(picture)
    check(shown >= 1000, f"only {shown} lit pixels")
    print(f"{window_size[0]}x{window_size[1]}: the picture is {width}x{height} at {left},{top}, frame {frame}, "
          f"{shown} pixels lit")


def shrunk_area(window_width, window_height):
    """Where the screen shrunk to fit a small window lies in it: as large
    as fits with its proportions, rounded to whole pixels, centred."""
    if window_width * H <= window_height * W:
        width, height = window_width, (window_width * H * 2 + W) // (W * 2)
    else:
        width, height = (window_height * W * 2 + H) // (H * 2), window_height
    return ((window_width - width) // 2, (window_height - height) // 2, width, height)


# ---- the cases -----------------------------------------------------------------

def opengl_libraries(pid):
    """The OpenGL libraries and drivers mapped into a process."""
    with open(f"/proc/{pid}/maps") as maps:
        names = {line.split()[-1] for line in maps if "/" in line}
    return sorted(name for name in names
                  if any(part in os.path.basename(name) for part in ("libGL", "libEGL", "_dri.so", "libgallium", "libLLVM")))


def case_preview(session, _recorder, x_window, find_frame):
    """--window-id into a window smaller than the screen, as a settings
    dialog's preview: the whole picture, shrunk; keys typed are not the
    hack's to read."""
    session.start_server()
    window = XWindow(session, x_window, *PREVIEW)
    session.start_program(["--window-id", window.id, "--seed", SEED])
    area = shrunk_area(*PREVIEW)
    wait_lit(session, area, 1000)
    if not os.environ.get("LUMIVEX_PRESENT"):
        # The way it chooses needs no OpenGL: none was loaded to find it.
        loaded = opengl_libraries(session.program.pid)
        check(not loaded, f"OpenGL loaded on the way to the first frame: {loaded}")
    session.key("a")
    time.sleep(0.5)
    check(session.program.poll() is None, "a key ended the hack")
    check_shrunk(session, find_frame, PREVIEW, area)
    session.program.send_signal(signal.SIGTERM)
    session.wait_exit(EXIT_LIMIT)
    check_silent_end(session, -signal.SIGTERM, "SIGTERM")
    window.close()


def case_window_gone(session, _recorder, x_window, _find_frame):
    """The window destroyed under the hack, no signal sent, at a different
    moment of its frame each time; every other time by x_window's ending
    (its connection closed) instead of a request."""
    session.start_server()
    taken = []
    for run in range(RUNS):
        window = XWindow(session, x_window, 320, 240)
        session.start_program(["--window-id", window.id])
        wait_lit(session, (0, 0, 320, 240), 50)
        time.sleep(random.uniform(0, 0.2))
        start = time.monotonic()
        if run % 2 == 0:
            window.command("destroy")
        window.close()
        status, _ = session.wait_exit(EXIT_LIMIT)
        taken.append(time.monotonic() - start)
        check_silent_end(session, 0, f"run {run + 1}, window gone")
    print(f"the window gone ended it in {min(taken):.3f} to {max(taken):.3f} s over {RUNS} runs: "
          + ", ".join(f"{t:.3f}" for t in taken))


def ignore_and_block_stops():
    """What a careless parent may hand down: the stop signals ignored or
    blocked."""
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT, signal.SIGHUP})


def case_signals(session, _recorder, x_window, _find_frame):
    """SIGTERM, SIGINT and SIGHUP end the hack at once by their default
    action, even when the parent ignored or blocked them."""
    session.start_server()
    figures = []
    for handed_down in (None, ignore_and_block_stops):
        for stop in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            window = XWindow(session, x_window, 320, 240)  # a new one, blank until the hack draws
            session.start_program(["--window-id", window.id], preexec_fn=handed_down)
            wait_lit(session, (0, 0, 320, 240), 50)
            start = time.monotonic()
            session.program.send_signal(stop)
            session.wait_exit(EXIT_LIMIT)
            figures.append(f"{stop.name} {time.monotonic() - start:.3f} s"
                           + (" (ignored and blocked by the parent)" if handed_down else ""))
            check_silent_end(session, -stop, stop.name)
            window.close()
    print("ended by: " + "; ".join(figures))


def case_root(session, _recorder, x_window, find_frame):
    """--root with XSCREENSAVER_WINDOW set, as the daemon runs its hacks:
    the picture at its whole factor (here 1) in that window, centred on
    black, exactly the recorder's frame."""
    session.start_server()
    window = XWindow(session, x_window, 800, 600)
    session.start_program(["--root", "--seed", SEED], env_changes={"XSCREENSAVER_WINDOW": window.id})
    picture_area = ((800 - W) // 2, (600 - H) // 2, W, H)
    wait_lit(session, picture_area, 1000)
    frame, _, around = shown_frame(session, find_frame, picture_area, around=(0, 0, 800, 600))
    check(black_around(around, *picture_area), "the window is not black around the picture")
    left, top = picture_area[:2]
    print(f"XSCREENSAVER_WINDOW {window.id}: frame {frame} at {left},{top}, pixel for pixel the recorder's")
    session.program.send_signal(signal.SIGTERM)
    session.wait_exit(EXIT_LIMIT)
    check_silent_end(session, -signal.SIGTERM, "SIGTERM")
    window.close()


def case_root_window(session, _recorder, _x_window, find_frame):
    """--root without XSCREENSAVER_WINDOW draws into the root window: the
    picture at the largest whole factor that fits the screen, centred."""
    session.start_server()
    session.start_program(["--root", "--seed", SEED], env_changes={"XSCREENSAVER_WINDOW": None})
    picture_area = (e2e.LEFT, e2e.TOP, W * e2e.SCALE, H * e2e.SCALE)
    wait_lit(session, picture_area, 1000)
    frame, _, screen = shown_frame(session, find_frame, picture_area, e2e.SCALE, (0, 0, e2e.SCREEN_W, e2e.SCREEN_H))
    check(black_around(screen, *picture_area), "the screen is not black around the picture")
    print(f"the root window: frame {frame}, scaled by {e2e.SCALE}, pixel for pixel the recorder's")
    session.program.send_signal(signal.SIGTERM)
    session.wait_exit(EXIT_LIMIT)
    check_silent_end(session, -signal.SIGTERM, "SIGTERM")


def case_resize(session, _recorder, x_window, find_frame):
    """The picture follows the window's size: shrunk in a small window, at
    its whole factor in a large one, shrunk again at the preview's sizes."""
    session.start_server()
    window = XWindow(session, x_window, 320, 240)
    session.start_program(["--window-id", window.id, "--seed", SEED])
    wait_lit(session, (0, 0, 320, 240), 1000)
    window.command(f"resize {e2e.SCREEN_W} {e2e.SCREEN_H}")
    picture_area = (e2e.LEFT, e2e.TOP, W * e2e.SCALE, H * e2e.SCALE)
    deadline = time.monotonic() + e2e.START_TIMEOUT
    while not (black_around(session.screenshot(), *picture_area) and lit(shot_of(session, *picture_area)) >= 1000):
        check(time.monotonic() < deadline, "the picture did not fill the larger window")
        time.sleep(0.05)
    frame, _, screen = shown_frame(session, find_frame, picture_area, e2e.SCALE, (0, 0, e2e.SCREEN_W, e2e.SCREEN_H))
    check(black_around(screen, *picture_area), "the window is not black around the picture")
    print(f"{e2e.SCREEN_W}x{e2e.SCREEN_H}: frame {frame}, scaled by {e2e.SCALE}")
    for size in ((300, 200), (565, 317)):
        window.command(f"resize {size[0]} {size[1]}")
        time.sleep(0.2)  # a few frames, for the hack to see the new size
        check_shrunk(session, find_frame, size, shrunk_area(*size))
    session.program.send_signal(signal.SIGTERM)
    session.wait_exit(EXIT_LIMIT)
    check_silent_end(session, -signal.SIGTERM, "SIGTERM")
    window.close()


def fps_text_shown(session, left, top, scale, cells=9):
    """Whether the frame rate's text is at (left, top): a row of `cells`
    cells of white glyphs on black, at the picture's scale, the last one a
    digit's (some white)."""
    width, height = cells * 8 * scale, 16 * scale  # "FPS: 60.0"
    box = shot_of(session, left, top, width, height)
    colours = {box.pixel(x, y) for y in range(height) for x in range(width)}
    white = sum(1 for y in range(height) for x in range(width) if box.pixel(x, y) == 0xFFFFFF)
    last = sum(1 for y in range(height) for x in range(width - 8 * scale, width) if box.pixel(x, y) == 0xFFFFFF)
    return colours == {0, 0xFFFFFF} and white >= 60 * scale * scale and last > 0


def slowed_shot(session, seconds=3.0):
    """A screenshot after the hack has run 50 ms in every 550 for `seconds`,
    taken while it is stopped: the frame rate it shows is below 10, "FPS:
    5.5", a cell shorter than at its full rate."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(0.05)
        session.program.send_signal(signal.SIGSTOP)
        time.sleep(0.5)
        session.program.send_signal(signal.SIGCONT)
    return session.stopped_screenshot()


FPS_SIZES = ((320, 240), (800, 600), (e2e.SCREEN_W, e2e.SCREEN_H))


def case_fps(session, _recorder, x_window, find_frame):
    """--fps draws the frame rate over the picture, one cell in from its top
    left corner, shrunk or at a whole factor. When the text gets a cell
    shorter, and when it moves with the window's size (shrunk, then at
    factor 1, then 2), what it covered before is the picture's again: the
    window is exactly the recorder's frame, on black, but for the text."""
    session.start_server()
    window = XWindow(session, x_window, *FPS_SIZES[0])
    session.start_program(["--window-id", window.id, "--fps", "--seed", SEED])
    for n, size in enumerate(FPS_SIZES):
        if n > 0:
            window.command(f"resize {size[0]} {size[1]}")
        if size[0] >= W and size[1] >= H:
            left, top, scale = centred(*size)
            area = (left, top, W * scale, H * scale)
        else:
            area, scale = shrunk_area(*size), 1
        margin = 8 * scale
        deadline = time.monotonic() + e2e.START_TIMEOUT
        while not fps_text_shown(session, area[0] + margin, area[1] + margin, scale):
            check(time.monotonic() < deadline, f"no frame rate shown in {size[0]}x{size[1]}")
            check(session.program.poll() is None, f"lumivex ended: {session.stderr()}")
            time.sleep(0.1)
        # The text at the picture's own size (scaling undone): 8 cells.
        text = (8, 8, 8 + 8 * 8, 8 + 16)
        frame, picture, around = shown_frame(session, find_frame, area, scale, around=(0, 0, *size),
                                             stopped_shot=lambda: slowed_shot(session), pause=0, ignore=text)
        check(black_around(around, *area), f"{size[0]}x{size[1]}: the window is not black around the picture")
        inside = {picture.pixel(x, y) for y in range(text[1], text[3]) for x in range(text[0], text[2])}
        check(inside == {0, 0xFFFFFF}, f"{size[0]}x{size[1]}: the text is not white on black")
        print(f"{size[0]}x{size[1]}: the frame rate shown; a cell shorter, the rest is frame {frame}")
    session.program.send_signal(signal.SIGTERM)
    session.wait_exit(EXIT_LIMIT)
    check_silent_end(session, -signal.SIGTERM, "SIGTERM")
    window.close()


def case_bad_window(session, _recorder, x_window, _find_frame):
    """A window that is not on the server: one line and status 2, before any
    drawing."""
    session.start_server()
    window = XWindow(session, x_window, 320, 240)
    window.command("destroy")
    for args, env in ((["--window-id", window.id], None), (["-root"], {"XSCREENSAVER_WINDOW": window.id})):
        session.start_program(args, env_changes=env)
        status, _ = session.wait_exit(e2e.START_TIMEOUT)
        check_refused(status, session.stdout(), session.stderr().encode(), "lumivex",
                      f"lumivex: there is no window {window.id} on the display\n", f"{args} {env}")
    window.close()


def case_too_large(session, _recorder, x_window, _find_frame):
    """A window with more pixels than one picture of the hack may have
    (32767 x 32767, the largest X11 makes): one line and status 2, whether it
    is that large from the start or grows so while the hack draws; never an
    abort."""
    session.start_server()
    largest = 32767
    line = f"is {largest} x {largest} pixels, more than lumivex draws into"
    window = XWindow(session, x_window, largest, largest)
    session.start_program(["--window-id", window.id])
    status, _ = session.wait_exit(e2e.START_TIMEOUT)
    err = session.stderr()
    check(status == 2 and err.startswith(f"lumivex: the window {window.id} {line}") and err.count("\n") == 1,
          f"from the start: status {status}, stderr {err!r}")
    window.close()
    window = XWindow(session, x_window, *PREVIEW)
    session.start_program(["--window-id", window.id, "--seed", SEED])
    wait_lit(session, shrunk_area(*PREVIEW), 1000)
    window.command(f"resize {largest} {largest}")
    status, _ = session.wait_exit(e2e.START_TIMEOUT)
    err = session.stderr()
    check(status == 2 and err.startswith(f"lumivex: the window {window.id} {line}") and err.count("\n") == 1,
          f"grown while drawing: status {status}, stderr {err!r}")
    check(not session.leftovers(), f"processes left behind: {session.leftovers()}")
    window.close()


def case_start_gone(session, _recorder, x_window, _find_frame):
    """The X server killed at many moments of start-up, in turn as a hack
    (--window-id) and full screen: each run ends, within a bound, with our
    one line and status 3, or, when the server was gone before the program
    first reached it, with the message for no display; never with a signal
    or Xlib's own message, and nothing is left running."""
    # The moments spread over the time this build takes to its first pixel.
    session.start_server()
    window = XWindow(session, x_window, 320, 240)
    session.start_program(["--window-id", window.id])
    wait_lit(session, (0, 0, 320, 240), 1)
    first_pixel = time.monotonic() - session.started
    session.close()
    window.close()
    outcomes = {"gone": 0, "no display": 0}
    for run in range(START_GONE_RUNS):
        delay = first_pixel * 1.25 * run / (START_GONE_RUNS - 1)
        hack = run % 2 == 0
        session.start_server()
        window = XWindow(session, x_window, 320, 240) if hack else None
        session.start_program(["--window-id", window.id] if hack else [])
        time.sleep(delay)
        session.xvfb.kill()
        session.xvfb.wait(timeout=10)
        status, _ = session.wait_exit(e2e.START_TIMEOUT)
        what = f"run {run + 1} ({'hack' if hack else 'full screen'}, server killed after {delay * 1000:.0f} ms)"
        out, err = session.stdout(), session.stderr()
        if status == e2e.DISPLAY_GONE_STATUS:
            check(err == "lumivex: the display went away\n" and out == b"", f"{what}: {out!r}, {err!r}")
            outcomes["gone"] += 1
        else:
            check(status == 1 and out == NO_DISPLAY_MESSAGE.encode() and err == "",
                  f"{what}: status {status}, stdout {out!r}, stderr {err!r}")
            outcomes["no display"] += 1
        left = session.leftovers()
        check(not left, f"{what}: processes left behind: {left}")
        session.close()
        if window is not None:
            window.close()
    check(outcomes["gone"] >= START_GONE_RUNS // 2, f"the server was rarely killed after it was reached: {outcomes}")
    print(f"first pixel after {first_pixel * 1000:.0f} ms; over {START_GONE_RUNS} runs: {outcomes}")


PR_SET_CHILD_SUBREAPER = 36
WATCHED = 3.0  # seconds of the run watched for new processes, from its start


def process_tree():
    """{pid: (parent, command)} of the live processes."""
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] not in ("Z", "X"):
            tree[int(entry)] = (int(fields[1]), command or stat[stat.index("(") + 1:stat.rindex(")")])
    return tree


def started_by(tree, roots, known):
    """Processes below roots (this test, the hack) that are not in known."""
    found, todo = {}, list(roots)
    while todo:
        parent = todo.pop()
        for pid, (ppid, command) in tree.items():
            if ppid == parent and pid not in found:
                todo.append(pid)
                if pid not in known:
                    found[pid] = command
    return found


def case_no_session_bus(session, _recorder, x_window, _find_frame):
    """No session bus address, unset or empty, as under a display manager
    that sets none: the hack starts no process for the whole run (libdbus
    would autolaunch /usr/bin/dbus-launch and a bus daemon, which detach
    themselves; this test is their subreaper, so they would stay below it),
    and leaves none."""
    check(shutil.which("dbus-launch"), "dbus-launch is missing (dbus-x11, which scripts/install-deps.sh installs): "
          "a bus it would start could not be seen")
    libc = ctypes.CDLL(None, use_errno=True)
    check(libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0, "cannot become a subreaper: "
          + os.strerror(ctypes.get_errno()))
    session.start_server()
    me = os.getpid()
    for address in (None, ""):
        what = "unset" if address is None else "empty"
        window = XWindow(session, x_window, *PREVIEW)
        known = set(started_by(process_tree(), [me], set()))
        session.start_program(["--window-id", window.id, "--seed", SEED],
                              env_changes={"DBUS_SESSION_BUS_ADDRESS": address, "XDG_RUNTIME_DIR": None})
        known.add(session.program.pid)
        seen = {}
        try:
            while time.monotonic() < session.started + WATCHED:
                seen.update(started_by(process_tree(), [me, session.program.pid], known))
                time.sleep(0.01)
            wait_lit(session, shrunk_area(*PREVIEW), 1000)  # it drew: SDL's video, and its D-Bus use, had started
            session.program.send_signal(signal.SIGTERM)
            session.wait_exit(EXIT_LIMIT)
            time.sleep(0.5)
            seen.update(started_by(process_tree(), [me], known))
        finally:
            for pid in seen:  # what the hack started, if anything: ended here so nothing outlives the test
                try:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)  # a child of this test by now, as its subreaper
                except (ProcessLookupError, ChildProcessError):
                    pass
        check(not seen, f"the address {what}: the hack started "
              + "; ".join(f"{pid} {command}" for pid, command in seen.items()))
        check_silent_end(session, -signal.SIGTERM, f"the address {what}: SIGTERM")
        window.close()


START_GONE_RUNS = 40

CASES = {
    "preview": (case_preview, None),
    "window_gone": (case_window_gone, None),
    "signals": (case_signals, None),
    "root": (case_root, None),
    "root_window": (case_root_window, None),
    "resize": (case_resize, None),
    "fps": (case_fps, None),
    "bad_window": (case_bad_window, None),
    "start_gone": (case_start_gone, None),
    "no_session_bus": (case_no_session_bus, None),
    "too_large": (case_too_large, None),
}


def main():
    name, _, size = sys.argv[1].partition("@") if len(sys.argv) > 1 else ("", "", "")
    if name == "preview" and size:
        set_preview(*(int(n) for n in size.split("x")))
        sys.argv[1] = name
    return e2e.run_script(CASES, __doc__, "lumivex-hack-")


if __name__ == "__main__":
    sys.exit(main())
