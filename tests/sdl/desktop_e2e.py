#!/usr/bin/env python3
"""End-to-end tests of the desktop program, run as a user would run it.

Each case starts its own X server (Xvfb, display number chosen by the server
itself), runs the built lumivex in it, types on it through XTEST (xdotool)
and looks at it through screenshots (ImageMagick's import). Every wait polls
and is bounded; a case fails with a message rather than hang.

Usage: desktop_e2e.py CASE LUMIVEX LUMIVEX_RECORD WM_CLOSE FIND_FRAME
CASE: picture, same_frames, letter, cursor, shift, close, interrupt,
no_display or options,
optionally followed by @WIDTHxHEIGHT, the screen size (1400x1000 unless told). The recorder runs
the same animation headless: its output and its start-up screen are what the
desktop program must show and print.
"""
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

W, H = 640, 480


def set_screen(width, height):
    """The X server's screen size, and where the picture must land on it:
    scaled by the largest whole factor that fits, centred."""
    global SCREEN_W, SCREEN_H, SCALE, LEFT, TOP
    SCREEN_W, SCREEN_H = width, height
    SCALE = min(SCREEN_W // W, SCREEN_H // H)
    LEFT, TOP = (SCREEN_W - W * SCALE) // 2, (SCREEN_H - H * SCALE) // 2


# By default a size that leaves black bars on all four sides: the picture is
# scaled by 2 to 1280 x 960.
set_screen(1400, 1000)

# Text cells (row, first column, last column), 8 x 16 pixels each, from 1.
TITLE_CELLS = (12, 35, 45)
BYLINE_CELLS = (14, 30, 49)

FAREWELL = "Thank you for using Lumivex.  I hope you enjoyed this program!"
NO_DISPLAY_MESSAGE = "Sorry, this program requres a VGA graphics card.\n"

START_TIMEOUT = 30.0  # the sanitizer build starts slowly

# Lines soon cross the title and erase parts of it, how soon depending on the
# seed; in the run seeded 16219 the title stays whole for several seconds.
PICTURE_SEED = "16219"
KEY_EXIT_LIMIT = 1.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def cell_rect(cells):
    row, first, last = cells
    return ((first - 1) * 8, (row - 1) * 16, last * 8 - 1, row * 16 - 1)


def in_rect(x, y, rect):
    return rect[0] <= x <= rect[2] and rect[1] <= y <= rect[3]


# ---- images -------------------------------------------------------------

def parse_ppm(data):
    """(width, height, rgb bytes) of a binary PPM."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    check(fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height * 3]


class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return (self.rgb[i] << 16) | (self.rgb[i + 1] << 8) | self.rgb[i + 2]

    def row(self, y, x0, x1):
        return self.rgb[(y * self.width + x0) * 3:(y * self.width + x1) * 3]


def png_to_image(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True,
                          timeout=30).stdout
    return Image(*parse_ppm(data))


def logical_picture(shot):
    """The 640 x 480 picture, one colour per scaled block."""
    return [[shot.pixel(LEFT + x * SCALE, TOP + y * SCALE) for x in range(W)] for y in range(H)]


def blocks_uniform(shot):
    """True when every block of SCALE x SCALE screen pixels has one colour."""
    for y in range(H):
        top = TOP + y * SCALE
        first = shot.row(top, LEFT, LEFT + W * SCALE)
        expected = b"".join(first[x * SCALE * 3:x * SCALE * 3 + 3] * SCALE for x in range(W))
        if first != expected:
            return False
        for k in range(1, SCALE):
            if shot.row(top + k, LEFT, LEFT + W * SCALE) != first:
                return False
    return True


def letterbox_black(shot):
    black_row = bytes(SCREEN_W * 3)
    for y in list(range(TOP)) + list(range(TOP + H * SCALE, SCREEN_H)):
        if shot.row(y, 0, SCREEN_W) != black_row:
            return False
    for y in range(TOP, TOP + H * SCALE):
        if shot.row(y, 0, LEFT) != bytes(LEFT * 3):
            return False
        right = SCREEN_W - LEFT - W * SCALE
        if shot.row(y, SCREEN_W - right, SCREEN_W) != bytes(right * 3):
            return False
    return True


TEXT_RECTS = [cell_rect(TITLE_CELLS), cell_rect(BYLINE_CELLS)]


def near_text(x, y):
    """True when the pixel or one of its mirror images lies in the text."""
    for mx, my in ((x, y), (W - 1 - x, y), (x, H - 1 - y), (W - 1 - x, H - 1 - y)):
        for rect in TEXT_RECTS:
            if in_rect(mx, my, rect):
                return True
    return False


def away_from_text():
    """Per pixel: True when neither it nor a mirror image is text."""
    return [[not near_text(x, y) for x in range(W)] for y in range(H)]


def trail_colours(picture, away):
    """Distinct non-black colours away from the text, and how many pixels."""
    colours, lit = set(), 0
    for y in range(H):
        for x in range(W):
            if away[y][x] and picture[y][x] != 0:
                colours.add(picture[y][x])
                lit += 1
    return colours, lit


def mirror_faults(picture, away):
    faults = 0
    for y in range(H):
        for x in range(W):
            if away[y][x]:
                here = picture[y][x]
                if here != picture[y][W - 1 - x] or here != picture[H - 1 - y][x]:
                    faults += 1
    return faults


def title_agreement(picture, reference):
    """How well the title's cells show the reference's glyphs: the share of
    glyph pixels in one colour (the title's, whatever the palette made it)
    and the share of the other pixels that are black, the smaller of the
    two. Lines drawn across the title lower it a little; a picture one pixel
    off lowers it a lot."""
    x0, y0, x1, y1 = cell_rect(TITLE_CELLS)
    cells = [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)]
    glyph = [(x, y) for x, y in cells if reference.pixel(x, y) != 0]
    blank = [(x, y) for x, y in cells if reference.pixel(x, y) == 0]
    counts = {}
    for x, y in glyph:
        counts[picture[y][x]] = counts.get(picture[y][x], 0) + 1
    colour = max(counts, key=counts.get)
    if colour == 0:
        return 0.0
    glyph_share = counts[colour] / len(glyph)
    blank_share = sum(1 for x, y in blank if picture[y][x] == 0) / len(blank)
    return min(glyph_share, blank_share)


# ---- the X server and the program ------------------------------------------

class Session:
    def __init__(self, tmp, lumivex):
        self.tmp = tmp
        self.lumivex = lumivex
        self.xvfb = None
        self.program = None
        self.env = None

    def start_server(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
            check(ready, "Xvfb did not report its display")
            chunk = os.read(read_fd, 64)
            check(chunk, "Xvfb ended before reporting its display")
            number += chunk
        os.close(read_fd)
        self.env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def start_program(self, args=()):
        env = dict(self.env)
        # X11, D-Bus and the GL driver that SDL loads keep allocations to the
        # end of the process, some in libraries already unloaded, so that
        # LeakSanitizer cannot be pointed at them one by one. Our code
        # allocates nothing; leak checking stays on for the run without a
        # display, which loads none of them.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        self.stdout_path = os.path.join(self.tmp, "stdout")
        self.stderr_path = os.path.join(self.tmp, "stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.program = subprocess.Popen([self.lumivex, *args], env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)

    def x(self, *args, timeout=10):
        return subprocess.run(list(args), env=self.env, capture_output=True, timeout=timeout)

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
        result = self.x("import", "-window", "root", "-depth", "8", "ppm:-", timeout=30)
        check(result.returncode == 0, "import failed: " + result.stderr.decode(errors="replace"))
        shot = Image(*parse_ppm(result.stdout))
        check((shot.width, shot.height) == (SCREEN_W, SCREEN_H), "the screenshot has the wrong size")
        return shot

    def wait_drawn(self):
        """A screenshot once the title is on the screen; checks the window
        covers the whole screen."""
        window = self.window()
        geometry = self.x("xdotool", "getwindowgeometry", window).stdout.decode()
        check(f"{SCREEN_W}x{SCREEN_H}" in geometry, "the window does not cover the screen: " + geometry)
        x0, y0, x1, y1 = cell_rect(TITLE_CELLS)
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            shot = self.screenshot()
            if any(shot.pixel(LEFT + x * SCALE, TOP + y * SCALE) != 0
                   for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)):
                return shot
            time.sleep(0.02)
        raise Failure("the title never appeared")

    def key(self, name):
        result = self.x("xdotool", "key", name)
        check(result.returncode == 0, "xdotool failed: " + result.stderr.decode(errors="replace"))

    def wait_exit(self, limit):
        """Waits up to limit seconds; returns (status, seconds taken)."""
        start = time.monotonic()
        try:
            status = self.program.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            raise Failure(f"lumivex did not end within {limit} s")
        return status, time.monotonic() - start

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def close(self):
        for process in (self.program, self.xvfb):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait(timeout=10)


def expected_farewell(recorder):
    """What the program prints after a keystroke, from the headless run of
    the same animation; checked for its layout as well."""
    out = subprocess.run([recorder, "--seed", "1", "--frames", "0"], capture_output=True, timeout=30).stdout
    lines = out.decode().split("\n")
    check(len(lines) == 6 and lines[5] == "", "the recorder's farewell has not five lines")
    check(lines[0] == FAREWELL and lines[1] == "", "the farewell line and the empty line")
    check(lines[2][:1] not in ("", " ") and all(line.startswith(" " * 8) and line[8] != " " for line in lines[3:5]),
          "the credit lines' margins")
    return out


def check_ended_by_key(session, recorder, key):
    session.wait_drawn()
    session.key(key)
    status, taken = session.wait_exit(KEY_EXIT_LIMIT)
    check(status == 0, f"exit status {status} after {key}: {session.stderr()}")
    check(session.stdout() == expected_farewell(recorder), f"standard output after {key}: {session.stdout()!r}")
    print(f"{key} ended it in {taken:.3f} s")


# ---- the cases ---------------------------------------------------------------

def case_picture(session, recorder, _wm_close, _find_frame):
    reference_path = os.path.join(session.tmp, "start.png")
    subprocess.run([recorder, "--seed", "1", "--frames", "0", "--png", reference_path], check=True,
                   capture_output=True, timeout=30)
    reference = png_to_image(reference_path)
    away = away_from_text()

    first = session.wait_drawn()
    best_title = title_agreement(logical_picture(first), reference)

    deadline = time.monotonic() + START_TIMEOUT
    shots_taken = 0
    while True:
        check(time.monotonic() < deadline, "no trail in several colours appeared")
        shot = session.screenshot()
        picture = logical_picture(shot)
        shots_taken += 1
        if shots_taken <= 5:
            best_title = max(best_title, title_agreement(picture, reference))
        colours, lit = trail_colours(picture, away)
        if len(colours) >= 4 and lit >= 2000:
            break
        time.sleep(0.05)

    print(f"title agreement {best_title:.3f}; trail: {len(colours)} colours, {lit} pixels")
    check(best_title >= 0.8, f"the title is not at row 12, column 35 (agreement {best_title:.3f})")
    check(letterbox_black(shot), "the border around the picture is not black")
    check(blocks_uniform(shot), "the picture is not scaled by whole pixel blocks")
    faults = mirror_faults(picture, away)
    check(faults == 0, f"{faults} pixels away from the text are not mirror-symmetric")
    check(picture != logical_picture(first), "the picture did not change")

    session.key("a")
    status, _ = session.wait_exit(KEY_EXIT_LIMIT)
    check(status == 0, f"exit status {status}")


def case_same_frames(session, recorder, _wm_close, find_frame):
    """With --seed the screen shows, frame for frame, what the recorder
    replays for that seed: a screenshot of the stopped program, the scaling
    undone, is exactly the recorder's picture of the frame it shows."""
    session.wait_drawn()
    for attempt in range(5):
        time.sleep(0.5)
        session.program.send_signal(signal.SIGSTOP)  # the screen holds still
        shot = session.screenshot()
        session.program.send_signal(signal.SIGCONT)
        check(blocks_uniform(shot), "the picture is not scaled by whole pixel blocks")
        ppm = os.path.join(session.tmp, "shot.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6 640 480 255\n")
            for y in range(H):
                row = shot.row(TOP + y * SCALE, LEFT, LEFT + W * SCALE)
                f.write(b"".join(row[x * SCALE * 3:x * SCALE * 3 + 3] for x in range(W)))
        found = subprocess.run([find_frame, PICTURE_SEED, "100000", ppm], capture_output=True, timeout=60)
        if found.returncode == 0:
            break
        print(f"attempt {attempt + 1}: the screenshot matched no frame (caught mid-present?)")
    check(found.returncode == 0, "no frame of the recorder's run shows what the screen shows")
    frame = int(found.stdout)
    check(frame > 0, "the screenshot shows the start-up screen only")
    png = os.path.join(session.tmp, "frame.png")
    subprocess.run([recorder, "--seed", PICTURE_SEED, "--frames", str(frame), "--png", png], check=True,
                   capture_output=True, timeout=30)
    reference = png_to_image(png)
    picture = logical_picture(shot)
    differing = sum(1 for y in range(H) for x in range(W) if picture[y][x] != reference.pixel(x, y))
    check(differing == 0, f"{differing} pixels differ from the recorder's frame {frame}")
    print(f"the screen showed frame {frame}, pixel for pixel the recorder's")
    session.key("a")
    status, _ = session.wait_exit(KEY_EXIT_LIMIT)
    check(status == 0, f"exit status {status}")


def case_options(session, _recorder, _wm_close, _find_frame):
    """The options that need no display, and the bad ones: one line on
    standard error and status 2, nothing on standard output."""
    def run(*args, stdout=subprocess.PIPE):
        return subprocess.run([session.lumivex, *args], stdout=stdout, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=30)
    usage = run("--help")
    check(usage.returncode == 0 and b"--seed S" in usage.stdout and b"--window" in usage.stdout,
          f"--help: {usage.returncode} {usage.stdout!r}")
    version = run("--version")
    check(version.returncode == 0 and version.stdout.startswith(b"lumivex "), f"--version: {version.stdout!r}")
    for args in (["--seed"], ["--seed", "65536"], ["--seed", "x"], ["--frames", "1"], ["-x"], ["extra"]):
        bad = run(*args)
        err = bad.stderr.decode(errors="replace")
        check(bad.returncode == 2 and bad.stdout == b"" and err.count("\n") == 1 and err.startswith("lumivex: "),
              f"{args}: status {bad.returncode}, stdout {bad.stdout!r}, stderr {err!r}")
    with open("/dev/full", "wb") as full:
        check(run("--help", stdout=full).returncode == 2, "--help to a full disk does not fail")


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


def case_close(session, recorder, wm_close, _find_frame):
    session.wait_drawn()
    window = session.window()
    result = session.x(wm_close, window)
    check(result.returncode == 0, "wm_close failed: " + result.stderr.decode(errors="replace"))
    status, taken = session.wait_exit(KEY_EXIT_LIMIT)
    check(status == 0, f"exit status {status} after closing the window: {session.stderr()}")
    check(session.stdout() == expected_farewell(recorder), f"standard output: {session.stdout()!r}")
    print(f"closing the window ended it in {taken:.3f} s")


def case_interrupt(session, _recorder, _wm_close, _find_frame):
    # Ctrl-C in the terminal: SIGINT's default action, not the farewell.
    session.wait_drawn()
    session.program.send_signal(signal.SIGINT)
    status, _ = session.wait_exit(KEY_EXIT_LIMIT)
    check(status == -signal.SIGINT, f"after SIGINT: status {status}")
    check(session.stdout() == b"", f"standard output after SIGINT: {session.stdout()!r}")


def case_no_display(session, recorder, _wm_close, _find_frame):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    start = time.monotonic()
    try:
        result = subprocess.run([session.lumivex], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=KEY_EXIT_LIMIT)
    except subprocess.TimeoutExpired:
        raise Failure("without a display it did not end within a second")
    taken = time.monotonic() - start
    expected = subprocess.run([recorder, "--no-display"], capture_output=True, timeout=30).stdout
    check(expected == NO_DISPLAY_MESSAGE.encode(), f"the recorder's message: {expected!r}")
    check(result.returncode == 1, f"exit status {result.returncode}")
    check(result.stdout == expected, f"standard output: {result.stdout!r}")
    check(result.stderr == b"", f"standard error: {result.stderr!r}")
    print(f"without a display it ended in {taken:.3f} s")


CASES = {
    "picture": case_picture,
    "same_frames": case_same_frames,
    "options": case_options,
    "letter": case_letter,
    "cursor": case_cursor,
    "shift": case_shift,
    "close": case_close,
    "interrupt": case_interrupt,
    "no_display": case_no_display,
}


def main():
    name, _, size = sys.argv[1].partition("@") if len(sys.argv) == 6 else ("", "", "")
    if name not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    if size:
        set_screen(*(int(n) for n in size.split("x")))
    lumivex, recorder, wm_close, find_frame = sys.argv[2:]
    with tempfile.TemporaryDirectory(prefix="lumivex-e2e-") as tmp:
        session = Session(tmp, lumivex)
        try:
            if name not in ("no_display", "options"):
                session.start_server()
                session.start_program(["--seed", PICTURE_SEED] if name in ("picture", "same_frames") else [])
            CASES[name](session, recorder, wm_close, find_frame)
        except (Failure, subprocess.TimeoutExpired) as failure:
            print(f"FAIL {name}: {failure}", file=sys.stderr)
            return 1
        finally:
            session.close()
    print(f"ok {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
