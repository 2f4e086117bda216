#!/usr/bin/env python3
"""End-to-end tests of the desktop program, run as a user would run it.

Each case starts its own X server (Xvfb, display number chosen by the server
itself), runs the built lumivex in it, types on it through XTEST (xdotool)
and looks at it through screenshots (ImageMagick's import). Every wait polls
and is bounded; a case fails with a message rather than hang.

Usage: desktop_e2e.py CASE LUMIVEX LUMIVEX_RECORD WM_CLOSE FIND_FRAME
CASE: picture, same_frames, present_ways, window_resize, letter, cursor,
shift, close, interrupt, no_display, options, window, window_close,
second_screen, display_option, pace or display_gone,
optionally followed by @WIDTHxHEIGHT, the screen size (1400x1000 unless told). The recorder runs
the same animation headless: its output and its start-up screen are what the
desktop program must show and print. hack_e2e.py uses the pieces here for
the program as a screen saver hack.
"""
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

import port_checks
from port_checks import check_no_display, check_options, check_refused
from screen_checks import (H, TITLE_CELLS, W, blocks_uniform, cell_rect, centred, check_start_and_trail, recorded,
                           shown_frame, unscaled)
from x_screen import Failure, XServer, check, run_case


def set_screen(width, height):
    """The X server's screen size, and where the picture must land on it:
    scaled by the largest whole factor that fits, centred."""
    global SCREEN_W, SCREEN_H, SCALE, LEFT, TOP
    SCREEN_W, SCREEN_H = width, height
    LEFT, TOP, SCALE = centred(width, height)


# By default a size that leaves black bars on all four sides: the picture is
# scaled by 2 to 1280 x 960.
set_screen(1400, 1000)

START_TIMEOUT = 30.0  # the sanitizer build starts slowly

# Lines soon cross the title and erase parts of it, how soon depending on the
# seed; in the run seeded 16219 the title stays whole for several seconds.
PICTURE_SEED = "16219"
KEY_EXIT_LIMIT = 1.0


# ---- the X server and the program ------------------------------------------

class Session:
    def __init__(self, tmp, lumivex):
        self.tmp = tmp
        self.lumivex = lumivex
        self.server = self.xvfb = None
        self.program = None
        self.env = None

    def start_server(self, screens=None):
        """Starts Xvfb with one screen of SCREEN_W x SCREEN_H, or with the
        screens given as (width, height) pairs; DISPLAY names screen 0."""
        self.server = XServer(*(screens or [(SCREEN_W, SCREEN_H)]))
        self.xvfb, self.env = self.server.process, self.server.env

    def start_program(self, args=(), env_changes=None, preexec_fn=None):
        """Starts lumivex in a session of its own, so that what it may leave
        running can be found (leftovers)."""
        env = dict(self.env)
        for name, value in (env_changes or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        # X11, D-Bus and the GL driver that SDL loads keep allocations to the
        # end of the process, some in libraries already unloaded, so that
        # LeakSanitizer cannot be pointed at them one by one. Our code
        # allocates nothing; leak checking stays on for the run without a
        # display, which loads none of them.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        self.stdout_path = os.path.join(self.tmp, "stdout")
        self.stderr_path = os.path.join(self.tmp, "stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.program = subprocess.Popen([self.lumivex, *args], env=env, stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=err, start_new_session=True, preexec_fn=preexec_fn)
        self.started = time.monotonic()

    def leftovers(self):
        """Processes still in the program's session once it has ended, as
        "pid (name)" strings."""
        found = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except (OSError, ValueError):
                continue
            after_name = stat[stat.rindex(")") + 2:].split()  # state, parent, group, session, ...
            if int(after_name[3]) == self.program.pid:
                found.append(stat[:stat.rindex(")") + 1])
        return found

    def x(self, *args, timeout=10):
        return self.server.x(*args, timeout=timeout)

    def window(self):
        """The program's window id, once it is mapped."""
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            check(self.program.poll() is None, f"lumivex ended early with status {self.program.returncode}: "
                  + self.stderr())
            found = self.x("xdotool", "search", "--onlyvisible", "--name", "^Lumivex$").stdout.split()
            if found:
                return found[0].decode()
            time.sleep(0.05)
        raise Failure("the window did not appear")

    def screenshot(self):
        return self.server.screenshot()

    def wait_drawn(self, size=None):
        """A screenshot once the title is on the screen; checks the window
        covers the whole screen, or has the size given."""
        window = self.window()
        geometry = self.x("xdotool", "getwindowgeometry", window).stdout.decode()
        width, height = size or (SCREEN_W, SCREEN_H)
        check(f"{width}x{height}" in geometry, f"the window is not {width}x{height}: " + geometry)
        x0, y0, x1, y1 = cell_rect(TITLE_CELLS)
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            shot = self.screenshot()
            if any(shot.pixel(LEFT + x * SCALE, TOP + y * SCALE) != 0
                   for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)):
                return shot
            time.sleep(0.02)
        raise Failure("the title never appeared")

    def stopped_screenshot(self):
        """A screenshot with the program stopped, so that the screen holds
        still; stopped_at is when it stopped."""
        self.program.send_signal(signal.SIGSTOP)
        self.stopped_at = time.monotonic()
        try:
            return self.screenshot()
        finally:
            self.program.send_signal(signal.SIGCONT)

    def key(self, name):
        self.server.key(name)

    def wait_exit(self, limit):
        """Waits up to limit seconds; returns (status, seconds taken). The
        end is seen the moment it comes through a process file descriptor
        where there is one (Linux 5.3), else by polling."""
        start = time.monotonic()
        try:
            process_fd = os.pidfd_open(self.program.pid)
        except (AttributeError, OSError):
            process_fd = None
        if process_fd is not None:
            ended, _, _ = select.select([process_fd], [], [], limit)
            os.close(process_fd)
            taken = time.monotonic() - start
            if not ended:
                raise Failure(f"lumivex did not end within {limit} s")
        try:
            status = self.program.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            raise Failure(f"lumivex did not end within {limit} s")
        return status, taken if process_fd is not None else time.monotonic() - start

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def close(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait(timeout=10)
        if self.server is not None:
            self.server.close()
        self.program = self.server = self.xvfb = None


def check_ended_by(session, recorder, what, act, size=None):
    """Once the title shows, act() ends the run at once, with the farewell."""
    session.wait_drawn(size)
    port_checks.check_ended_by(act, lambda limit: session.wait_exit(limit)[0], session.stdout, recorder, what,
                               KEY_EXIT_LIMIT)


def check_ended_by_key(session, recorder, key, size=None):
    check_ended_by(session, recorder, key, lambda: session.key(key), size)


# ---- the cases ---------------------------------------------------------------

def case_picture(session, recorder, _wm_close, _find_frame):
    session.wait_drawn()
    check_start_and_trail(session.screenshot, LEFT, TOP, SCALE, recorder, session.tmp, START_TIMEOUT)
    session.key("a")
    status, _ = session.wait_exit(KEY_EXIT_LIMIT)
    check(status == 0, f"exit status {status}")


def stopped_frame(session, recorder, find_frame, area):
    """A screenshot of the stopped program and the frame of the run seeded
    PICTURE_SEED that it shows in area (left, top, factor): the picture
    there, the scaling undone, is exactly the recorder's picture of that
    frame, one of those that can have run since the start (a picture wrong
    in a few pixels can be a much later frame's). Returns (shot, frame, the
    recorder's picture)."""
    left, top, factor = area
    _, frame, shot = shown_frame(session.stopped_screenshot, lambda shot: unscaled(shot, left, top, factor),
                                 find_frame, [PICTURE_SEED],
                                 lambda: int((time.monotonic() - session.started) * 66) + 120, session.tmp)
    check(frame > 0, "the screenshot shows the start-up screen only")
    return shot, frame, recorded(recorder, session.tmp, PICTURE_SEED, frame)


def differing_from(shot, area, reference):
    """Pixels of the picture in area (left, top, factor), its scaling undone,
    other than the reference picture's."""
    picture = unscaled(shot, *area)
    return sum(1 for y in range(H) for x in range(W) if picture.pixel(x, y) != reference.pixel(x, y))


def differing_in(shot, box, area, reference):
    """Pixels of shot in box (left, top, right, bottom) other than the
    reference picture scaled by area's factor and placed at area, on black."""
    left, top, factor = area
    x0, y0, x1, y1 = box
    black = b"\0\0\0"
    differing = 0
    for y in range(y0, y1):
        ry = (y - top) // factor if y >= top else -1
        expected = bytearray()
        for x in range(x0, x1):
            rx = (x - left) // factor if x >= left else -1
            if 0 <= rx < W and 0 <= ry < H:
                c = reference.pixel(rx, ry)
                expected += bytes((c >> 16, (c >> 8) & 0xFF, c & 0xFF))
            else:
                expected += black
        row = shot.row(y, x0, x1)
        if row != expected:
            differing += sum(1 for i in range(0, len(row), 3) if row[i:i + 3] != expected[i:i + 3])
    return differing


def case_same_frames(session, recorder, _wm_close, find_frame):
    """With --seed the screen shows, frame for frame, what the recorder
    replays for that seed: a screenshot of the stopped program, the scaling
    undone, is exactly the recorder's picture of the frame it shows."""
    session.wait_drawn()
    shot, frame, reference = stopped_frame(session, recorder, find_frame, (LEFT, TOP, SCALE))
    check(blocks_uniform(shot, LEFT, TOP, SCALE), "the picture is not scaled by whole pixel blocks")
    differing = differing_from(shot, (LEFT, TOP, SCALE), reference)
    check(differing == 0, f"{differing} pixels differ from the recorder's frame {frame}")
    print(f"the screen showed frame {frame}, pixel for pixel the recorder's")
    session.key("a")
    status, _ = session.wait_exit(KEY_EXIT_LIMIT)
    check(status == 0, f"exit status {status}")


PRESENT_WAYS = ("gpu", "surface", "x11")
WAYS_SHOWN_AFTER = 5.0  # seconds, some 300 frames


def end_way(session, way):
    session.key("a")
    status, _ = session.wait_exit(KEY_EXIT_LIMIT)
    check(status == 0, f"{way}: exit status {status}")
    check(session.stderr() == "", f"{way}: standard error: {session.stderr()!r}")


def case_present_ways(session, recorder, _wm_close, find_frame):
    """Every way of presenting (LUMIVEX_PRESENT=gpu: SDL's renderer, here
    OpenGL on Mesa's software rasteriser; surface: the window's own pixels;
    x11: the X server's fills, the way picked when none is asked for) shows
    the same pixels: the whole screen of each, border included, is the
    recorder's picture of the frame it shows, scaled and centred on black.
    The frame is one of some 300: in this run, from frame 230 to 480 a
    frame's new segments often cross the ones it erases, and a way that drew
    them out of order would still show that."""
    session.start_server()
    for way in PRESENT_WAYS:
        session.start_program(["--seed", PICTURE_SEED], env_changes={"LUMIVEX_PRESENT": way})
        session.wait_drawn()
        time.sleep(WAYS_SHOWN_AFTER)
        shot, frame, reference = stopped_frame(session, recorder, find_frame, (LEFT, TOP, SCALE))
        differing = differing_in(shot, (0, 0, SCREEN_W, SCREEN_H), (LEFT, TOP, SCALE), reference)
        check(differing == 0, f"{way}: {differing} pixels of the screen differ from frame {frame} on black")
        print(f"{way}: the whole screen is the recorder's frame {frame} on black")
        end_way(session, way)


def case_window_resize(session, recorder, _wm_close, find_frame):
    """In a --window window, each way, after the window is made smaller than
    twice the picture and then larger again: the window shows the picture at
    the largest whole factor that fits, centred, and black around it."""
    session.start_server()
    for way in PRESENT_WAYS:
        session.start_program(["--window", "--seed", PICTURE_SEED], env_changes={"LUMIVEX_PRESENT": way})
        window = session.window()
        for width, height in ((1100, 800), (1300, 990)):
            result = session.x("xdotool", "windowsize", "--sync", window, str(width), str(height))
            check(result.returncode == 0, "xdotool windowsize failed: " + result.stderr.decode(errors="replace"))
            geometry = session.x("xdotool", "getwindowgeometry", "--shell", window).stdout.decode()
            place = dict(line.split("=", 1) for line in geometry.split())
            x, y = int(place["X"]), int(place["Y"])
            check((int(place["WIDTH"]), int(place["HEIGHT"])) == (width, height), f"{way}: the window is {geometry}")
            factor = max(1, min(width // W, height // H))
            area = (x + (width - W * factor) // 2, y + (height - H * factor) // 2, factor)
            shot, frame, reference = stopped_frame(session, recorder, find_frame, area)
            differing = differing_in(shot, (x, y, x + width, y + height), area, reference)
            check(differing == 0, f"{way}, {width} x {height}: {differing} pixels of the window differ from "
                                  f"frame {frame} at factor {factor} on black")
            print(f"{way}, {width} x {height}: frame {frame} at factor {factor}, black around it")
        end_way(session, way)


def case_options(session, recorder, _wm_close, _find_frame):
    """The options that need no display, and the bad ones: one line on
    standard error and status 2, nothing on standard output."""
    def run(args, stdout=subprocess.PIPE, env=None):
        done = subprocess.run([session.lumivex, *args], stdout=stdout, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=30, env=env)
        return done.returncode, done.stdout, done.stderr

    def run_to_full(args):
        with open("/dev/full", "wb") as full:
            return run(args, stdout=full)[0]
    bad = (
        (["--seed"], "needs a value"),
        (["--seed", "65536"], "0 to 65535"),
        (["--seed", "x"], "'x'"),
        (["--frames", "1"], "unknown option"),
        (["-x"], "unknown option"),
        (["extra"], "unknown option"),
        (["--window-id"], "needs a value"),
        (["-window-id", "0"], "not '0'"),
        (["--window-id", "0x12g"], "not '0x12g'"),
        (["-delay", "10000001"], "from 0 to 10000000"),
        (["-delay", "fast"], "not 'fast'"),
        (["-display"], "needs a value"),
        (["-mono"], "not supported"),
    )
    check_options(run, "lumivex", recorder, ("--seed S", "--window", "--root", "--window-id ID", "--fps",
                                             "--delay USECS", "--display NAME", "one dash"), bad,
                  run_to_full=run_to_full)
    junk_window = dict(os.environ, XSCREENSAVER_WINDOW="0xjunk")
    check_refused(*run(["--root"], env=junk_window), "lumivex", "XSCREENSAVER_WINDOW is not a window id: '0xjunk'",
                  "--root with XSCREENSAVER_WINDOW=0xjunk")


def case_letter(session, recorder, _wm_close, _find_frame):
    check_ended_by_key(session, recorder, "a")


def case_cursor(session, recorder, _wm_close, _find_frame):
    check_ended_by_key(session, recorder, "Down")


def case_shift(session, recorder, _wm_close, _find_frame):
    before = session.wait_drawn()
    session.key("Shift_L")
    # For a second after the Shift press it must keep running, and go on
    # drawing (a loaded machine may take longer to show the next frame).
    alive_until = time.monotonic() + 1.0
    deadline = time.monotonic() + START_TIMEOUT
    changed = False
    while time.monotonic() < alive_until or not changed:
        check(time.monotonic() < deadline, "the animation stopped after a Shift press")
        check(session.program.poll() is None, "a Shift press alone ended it")
        changed = changed or session.screenshot().rgb != before.rgb
        time.sleep(0.05)
    check_ended_by_key(session, recorder, "x")


def case_close(session, recorder, wm_close, _find_frame, size=None):
    def close():
        result = session.x(wm_close, session.window())
        check(result.returncode == 0, "wm_close failed: " + result.stderr.decode(errors="replace"))
    check_ended_by(session, recorder, "closing the window", close, size)


def case_interrupt(session, _recorder, _wm_close, _find_frame):
    # Ctrl-C in the terminal: SIGINT's default action, not the farewell.
    session.wait_drawn()
    session.program.send_signal(signal.SIGINT)
    status, _ = session.wait_exit(KEY_EXIT_LIMIT)
    check(status == -signal.SIGINT, f"after SIGINT: status {status}")
    check(session.stdout() == b"", f"standard output after SIGINT: {session.stdout()!r}")


def case_no_display(session, recorder, _wm_close, _find_frame):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}

    def run(args):
        try:
            done = subprocess.run([session.lumivex, *args], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=KEY_EXIT_LIMIT)
        except subprocess.TimeoutExpired:
            raise Failure("without a display it did not end within a second")
        return done.returncode, done.stdout, done.stderr
    start = time.monotonic()
    check_no_display(run, recorder)
    print(f"without a display it ended in {time.monotonic() - start:.3f} s")


def window_size():
    """--window's size: 640 x 480 at the largest whole factor that fits the
    desktop's usable area, here (no window manager) the whole screen."""
    return (W * SCALE, H * SCALE)


def case_window(session, recorder, _wm_close, _find_frame):
    """--window: the window has its size, the picture fills it at its whole
    factor, and a key ends it with the farewell."""
    shot = session.wait_drawn(window_size())
    check(blocks_uniform(shot, LEFT, TOP, SCALE), "the picture in the window is not scaled by whole pixel blocks")
    check_ended_by_key(session, recorder, "a", window_size())


def case_window_close(session, recorder, wm_close, find_frame):
    case_close(session, recorder, wm_close, find_frame, window_size())


def case_display_option(session, recorder, _wm_close, _find_frame):
    """-window -display NAME, with no DISPLAY set: the window opens on the
    display named, and a key typed there ends it."""
    session.start_server()
    session.start_program(["-window", "-display", session.env["DISPLAY"]], env_changes={"DISPLAY": None})
    check_ended_by_key(session, recorder, "a", window_size())


# -delay's pace, and how far from it a frame count may stray: never ahead of
# it by more than the frame in flight; behind it by at most half, on a busy
# machine.
PACES = (("100000", 10.0), ("33333", 30.0))


def case_pace(session, recorder, _wm_close, find_frame):
    """-delay USECS paces the frames, and only the pace changes: the frame a
    screenshot shows after a few seconds, found among the recorder's frames
    and pixel for pixel the recorder's, is the one due at that pace (10 and
    30 frames a second, each told apart from the default 60)."""
    session.start_server()
    for delay, rate in PACES:
        started = time.monotonic()
        session.start_program(["-delay", delay, "--seed", PICTURE_SEED])
        session.wait_drawn()
        drawn = time.monotonic()
        time.sleep(2.5)
        shot, frame, reference = stopped_frame(session, recorder, find_frame, (LEFT, TOP, SCALE))
        differing = differing_from(shot, (LEFT, TOP, SCALE), reference)
        check(differing == 0, f"-delay {delay}: {differing} pixels differ from the recorder's frame {frame}")
        most = (session.stopped_at - started) * rate + 1
        least = (session.stopped_at - drawn) * rate * 0.5
        print(f"-delay {delay}: frame {frame} after {session.stopped_at - started:.2f} s "
              f"(at most {most:.0f}, at least {least:.0f})")
        check(frame <= most, f"-delay {delay}: frame {frame} is ahead of {rate:g} frames a second")
        check(frame >= least, f"-delay {delay}: frame {frame} is far behind {rate:g} frames a second")
        session.key("a")
        status, _ = session.wait_exit(KEY_EXIT_LIMIT)
        check(status == 0, f"-delay {delay}: exit status {status}")


def case_second_screen(session, recorder, _wm_close, _find_frame):
    """DISPLAY=:N.1 opens the window on the server's second screen, full
    screen there, and a key typed there ends it."""
    session.start_server(screens=[(SCREEN_W, SCREEN_H), (800, 600)])
    session.env["DISPLAY"] += ".1"
    session.start_program()
    set_screen(800, 600)
    session.wait_drawn()

    def on_screen(number):
        return session.x("xdotool", "search", "--screen", str(number), "--onlyvisible", "--name",
                         "^Lumivex$").stdout.split()
    check(on_screen(1) and not on_screen(0), f"windows on screen 0: {on_screen(0)}, on screen 1: {on_screen(1)}")
    check(session.x("xdotool", "mousemove", "--screen", "1", "400", "300").returncode == 0, "xdotool mousemove")
    check_ended_by_key(session, recorder, "a")


def case_display_gone(session, _recorder, _wm_close, _find_frame):
    """The X server killed while the program runs, at a different moment
    each time: it says so in one line and ends with status 3, never hangs."""
    taken = []
    for run in range(5):
        session.start_server()
        session.start_program()
        session.wait_drawn()
        time.sleep(0.1 * run)
        session.xvfb.kill()
        session.xvfb.wait(timeout=10)
        status, seconds = session.wait_exit(KEY_EXIT_LIMIT)
        check(status == DISPLAY_GONE_STATUS, f"run {run + 1}: status {status}, stderr {session.stderr()!r}")
        check(session.stderr() == "lumivex: the display went away\n", f"run {run + 1}: stderr {session.stderr()!r}")
        check(session.stdout() == b"", f"run {run + 1}: stdout {session.stdout()!r}")
        taken.append(seconds)
        session.close()
    print("the display gone ended it in " + ", ".join(f"{t:.3f}" for t in taken) + " s")


DISPLAY_GONE_STATUS = 3

# Each case, and the arguments of the program it starts in a server of its
# own before it runs (None: the case starts what it needs).
CASES = {
    "picture": (case_picture, ["--seed", PICTURE_SEED]),
    "same_frames": (case_same_frames, ["--seed", PICTURE_SEED]),
    "present_ways": (case_present_ways, None),
    "window_resize": (case_window_resize, None),
    "options": (case_options, None),
    "letter": (case_letter, []),
    "cursor": (case_cursor, []),
    "shift": (case_shift, []),
    "close": (case_close, []),
    "interrupt": (case_interrupt, []),
    "no_display": (case_no_display, None),
    "window": (case_window, ["--window"]),
    "window_close": (case_window_close, ["--window"]),
    "second_screen": (case_second_screen, None),
    "display_option": (case_display_option, None),
    "pace": (case_pace, None),
    "display_gone": (case_display_gone, None),
}


def run_script(cases, doc, prefix):
    """The command line of a test script: CASE[@WxH] and four programs."""
    name, _, size = sys.argv[1].partition("@") if len(sys.argv) == 6 else ("", "", "")
    if name not in cases:
        print(doc, file=sys.stderr)
        return 2
    if size:
        set_screen(*(int(n) for n in size.split("x")))
    lumivex, *tools = sys.argv[2:]
    case, program_args = cases[name]
    with tempfile.TemporaryDirectory(prefix=prefix) as tmp:
        session = Session(tmp, lumivex)

        def run():
            if program_args is not None:
                session.start_server()
                session.start_program(program_args)
            case(session, *tools)
        return run_case(name, session, run)


def main():
    return run_script(CASES, __doc__, "lumivex-e2e-")


if __name__ == "__main__":
    sys.exit(main())
