#!/usr/bin/env python3
"""End-to-end tests of lumivex.exe and Lumivex.scr, run under Wine.

Each case that needs a screen starts its own X server (Xvfb, display number
chosen by the server itself), runs the program under Wine in it, types and
moves the mouse through XTEST (xdotool) and looks through screenshots
(ImageMagick's import). All cases share one Wine prefix, made by the case
make_prefix; each case ends the Wine server it started. Every wait polls and
is bounded; a case fails with a message rather than hang.

The cases that compare pictures stop the program (SIGSTOP to the process
that runs it) while they take a screenshot, ask find_frame which frame of
the seeded run it shows, and compare it with the recorder's picture of that
frame. lumivex.exe is seeded with --seed; the screensaver seeds itself from
the clock, so each second that it may have read is tried.

Usage: win32_e2e.py CASE PREFIX WIN32_DIR LUMIVEX_RECORD FIND_FRAME
WIN32_DIR holds lumivex.exe, Lumivex.scr and win32_probe.exe.
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from screen_checks import (H, TITLE_CELLS, W, black_around, blocks_uniform, colours, mirror_faults, recorded, shown_frame,
                           unscaled)
from port_checks import check_ended_by, check_no_display, check_options
from x_screen import Failure, Image, check, parse_ppm, run_case, start_xvfb

SCREEN_W, SCREEN_H = 1400, 1000  # the picture is scaled by 2, with black on all four sides
SCALE = 2
LEFT, TOP = (SCREEN_W - W * SCALE) // 2, (SCREEN_H - H * SCALE) // 2
SEED = 4660

ERROR_TITLE = "Lumivex Screensaver"  # the screensaver's message box
DIALOG_TITLE = "Lumivex Screensaver Settings"
# Where the screensaver's settings dialog saves the user's settings.
SETTINGS_KEY = r"HKCU\Software\Lumivex"

START_TIMEOUT = 30.0
EXIT_LIMIT = 1.0


# ---- Wine, the X server and the programs ------------------------------------

class Session:
    def __init__(self, tmp, prefix, win32_dir):
        self.tmp, self.prefix, self.win32_dir = tmp, prefix, win32_dir
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("WINE") and k != "DISPLAY"}
        self.env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        self.xvfb = None
        self.programs = []
        self.outputs = 0

    def start_server(self, width=SCREEN_W, height=SCREEN_H):
        self.size = (width, height)
        self.xvfb, self.env["DISPLAY"] = start_xvfb((width, height))

    def start(self, program, *args, stdout=None):
        """Starts a program of WIN32_DIR under Wine; its output goes to files."""
        self.outputs += 1
        out_path = os.path.join(self.tmp, f"stdout{self.outputs}")
        err_path = os.path.join(self.tmp, f"stderr{self.outputs}")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            process = subprocess.Popen(["wine", os.path.join(self.win32_dir, program), *args], env=self.env,
                                       stdin=subprocess.DEVNULL, stdout=stdout or out, stderr=err)
        process.out_path, process.err_path = out_path, err_path
        self.programs.append(process)
        return process

    def run(self, program, *args, timeout=20):
        """Runs a program to its end: (status, stdout, stderr)."""
        process = self.start(program, *args)
        try:
            status = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{program} {' '.join(args)} did not end within {timeout} s")
        return status, read(process.out_path), read(process.err_path)

    def x(self, *args, timeout=10):
        return subprocess.run(list(args), env=self.env, capture_output=True, timeout=timeout)

    def find_window(self, process, name):
        """The id of the mapped X window titled name, once there is one."""
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            check(process.poll() is None,
                  f"the program ended early with status {process.returncode}: {read(process.err_path)!r}")
            found = self.x("xdotool", "search", "--onlyvisible", "--name", f"^{name}$").stdout.split()
            if found:
                return found[0].decode()
            time.sleep(0.05)
        raise Failure(f"no window titled {name} appeared")

    def geometry(self, window):
        """(x, y, width, height) of an X window."""
        values = {}
        for line in self.x("xdotool", "getwindowgeometry", "--shell", window).stdout.decode().split():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def screenshot(self):
        result = self.x("import", "-window", "root", "-depth", "8", "ppm:-", timeout=30)
        check(result.returncode == 0, "import failed: " + result.stderr.decode(errors="replace"))
        shot = Image(*parse_ppm(result.stdout))
        check((shot.width, shot.height) == self.size, "the screenshot has the wrong size")
        return shot

    def wait_drawn(self, process, name="Lumivex"):
        """The window, once the title shows in it (the screen at the whole factor)."""
        window = self.find_window(process, name)
        check(self.geometry(window) == (0, 0, SCREEN_W, SCREEN_H),
              f"the window does not cover the screen: {self.geometry(window)}")
        deadline = time.monotonic() + START_TIMEOUT
        row, first, last = TITLE_CELLS
        while time.monotonic() < deadline:
            shot = self.screenshot()
            title = shot.region(LEFT + (first - 1) * 8 * SCALE, TOP + (row - 1) * 16 * SCALE,
                                (last - first + 1) * 8 * SCALE, 16 * SCALE)
            if any(title):
                return window, shot
            time.sleep(0.05)
        raise Failure("the title never appeared")

    def stopped_screenshot(self, process):
        """A screenshot taken while the program holds still: the Linux
        process that runs it is stopped (SIGSTOP) and continued after."""
        pid = windows_process(process)
        os.kill(pid, signal.SIGSTOP)
        self.stopped_at = time.monotonic()
        try:
            return self.screenshot()
        finally:
            os.kill(pid, signal.SIGCONT)

    def xdotool(self, *args):
        result = self.x("xdotool", *args)
        check(result.returncode == 0, f"xdotool {' '.join(args)} failed: " + result.stderr.decode(errors="replace"))

    def close(self):
        # The Wine server this case started, and with it every program it runs.
        if self.programs:
            subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=30)
        for process in self.programs + [self.xvfb]:
            if process is not None and process.poll() is None:
                process.kill()
                process.wait(timeout=10)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def descendants(pid):
    """The PIDs of the processes below pid."""
    children = {}
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                children.setdefault(int(f.read().rsplit(")", 1)[1].split()[1]), []).append(int(entry))
        except (OSError, ValueError, IndexError):
            continue
    found, todo = [], [pid]
    while todo:
        below = children.get(todo.pop(), [])
        found += below
        todo += below
    return found


def program_name(pid):
    """The file name of what process pid runs, as its command line names
    it (a Windows path under Wine), in lower case; "" when it is gone."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            command = f.read().split(b"\0")[0].decode(errors="replace")
    except OSError:
        return ""
    return command.replace("\\", "/").rsplit("/", 1)[-1].lower()


def windows_process(process):
    """The PID of the Linux process that runs the Windows program started as
    process (wine ... PROGRAM): wine becomes it, keeping its PID, or starts it
    below itself; its command line names the program."""
    program = os.path.basename(process.args[1]).lower()
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        check(process.poll() is None, f"{program} ended (status {process.returncode})")
        for pid in [process.pid, *descendants(process.pid)]:
            if program_name(pid) == program:
                return pid
        time.sleep(0.05)
    raise Failure(f"no process runs {program}")


def wait_end(process, limit, what, since=None):
    """Waits until limit seconds after since (default: now) for the program
    to end; (status, seconds from since)."""
    start = time.monotonic() if since is None else since
    try:
        status = process.wait(timeout=max(0.0, start + limit - time.monotonic()))
    except subprocess.TimeoutExpired:
        raise Failure(f"it did not end within {limit} s after {what}")
    return status, time.monotonic() - start


def still_running(process, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        check(process.poll() is None, f"{what} ended it (status {process.returncode})")
        time.sleep(0.05)


# ---- the cases ---------------------------------------------------------------

def case_make_prefix(session, _recorder, _find_frame):
    shutil.rmtree(session.prefix, ignore_errors=True)
    os.makedirs(os.path.dirname(session.prefix), exist_ok=True)
    start = time.monotonic()
    result = subprocess.run(["wineboot", "-i"], env=session.env, capture_output=True, timeout=120)
    check(result.returncode == 0, "wineboot -i failed: " + result.stderr.decode(errors="replace"))
    subprocess.run(["wineserver", "-w"], env=session.env, capture_output=True, timeout=60)
    check(os.path.isdir(os.path.join(session.prefix, "drive_c")), "the prefix has no drive_c")
    print(f"Wine prefix made in {time.monotonic() - start:.1f} s")


def case_imports(session, _recorder, _find_frame):
    """Statically linked: the programs import only DLLs every Windows has."""
    allowed = {"ADVAPI32.dll", "COMCTL32.dll", "GDI32.dll", "KERNEL32.dll", "msvcrt.dll", "USER32.dll"}
    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    check(objdump is not None, "x86_64-w64-mingw32-objdump was not found")
    for program in ("lumivex.exe", "Lumivex.scr"):
        dump = subprocess.run([objdump, "-p", os.path.join(session.win32_dir, program)], capture_output=True,
                              check=True, timeout=30).stdout.decode()
        check("PE32+" in dump or "pei-x86-64" in dump, f"{program} is not a 64-bit Windows program")
        imports = {line.split(":", 1)[1].strip() for line in dump.splitlines() if "DLL Name:" in line}
        check(imports and imports <= allowed, f"{program} imports {sorted(imports)}")
        subsystem = [line.split()[1] for line in dump.splitlines() if line.startswith("Subsystem")]
        check(subsystem == ["00000002"], f"{program} is not of the GUI subsystem: {subsystem}")
        print(f"{program}: {', '.join(sorted(imports))}")


def wait_trail(session, process, left, top):
    """Waits until the picture at (left, top), scale SCALE, shows the trail
    in several colours."""
    deadline = time.monotonic() + START_TIMEOUT
    while True:
        check(process.poll() is None, f"the program ended early with status {process.returncode}")
        if len(colours(unscaled(session.screenshot(), left, top, SCALE))) >= 5:
            return
        check(time.monotonic() < deadline, "no trail in several colours appeared")
        time.sleep(0.1)


def stopped_frame(session, process, find_frame, seeds, started, picture_of):
    """The (seed, frame, screenshot) of what the stopped program shows,
    picture_of(shot) being what find_frame compares. It has run no more
    frames than 60 a second since started (monotonic)."""
    seed, frame, shot = shown_frame(lambda: session.stopped_screenshot(process), picture_of, find_frame, seeds,
                                    lambda: int((time.monotonic() - started + 1) * 90), session.tmp)
    check(frame > 0, "the screenshot shows the start-up screen only")
    return seed, frame, shot


def check_exact_picture(session, recorder, find_frame, process, seeds, started, left, top):
    """The picture at (left, top), its scaling undone, is pixel for pixel the
    recorder's picture of the frame it shows. (the screenshot, the frame)."""
    seed, frame, shot = stopped_frame(session, process, find_frame, seeds, started,
                                      lambda shot: unscaled(shot, left, top, SCALE))
    picture = unscaled(shot, left, top, SCALE).rgb
    reference = recorded(recorder, session.tmp, seed, frame)
    differ = sum(1 for i in range(0, len(picture), 3) if picture[i:i + 3] != reference.rgb[i:i + 3])
    check(differ == 0, f"{differ} pixels differ from the recorder's frame {frame} of seed {seed}")
    check(blocks_uniform(shot, left, top, SCALE), "the picture is not scaled by whole pixel blocks")
    print(f"the screen showed frame {frame} of seed {seed}, pixel for pixel the recorder's")
    return shot, frame


def check_seeded_picture(session, recorder, find_frame, args, place):
    """Runs lumivex.exe --seed SEED with args and compares its picture,
    found by place(session, window), with the recorder's."""
    started = time.monotonic()
    process = session.start("lumivex.exe", "--seed", str(SEED), *args)
    window = session.find_window(process, "Lumivex")
    left, top = place(session, window)
    wait_trail(session, process, left, top)
    shot, _ = check_exact_picture(session, recorder, find_frame, process, [SEED], started, left, top)
    return process, shot


def case_exe_picture(session, recorder, find_frame):
    def place(s, window):
        check(s.geometry(window) == (0, 0, SCREEN_W, SCREEN_H), f"not full screen: {s.geometry(window)}")
        return LEFT, TOP
    process, shot = check_seeded_picture(session, recorder, find_frame, (), place)
    check(black_around(shot, LEFT, TOP, W * SCALE, H * SCALE), "the border around the picture is not black")
    check_ended_by_key(session, recorder, process, "a")


def case_exe_window(session, recorder, find_frame):
    # Without a window manager, the X window is the client area: 640 x 480
    # at the largest whole factor whose window fits.
    def place(s, window):
        x, y, width, height = s.geometry(window)
        check((width, height) == (W * SCALE, H * SCALE), f"the window's client area is {width} x {height}")
        return x, y
    process, _ = check_seeded_picture(session, recorder, find_frame, ("--window",), place)
    check_ended_by_key(session, recorder, process, "Escape")


def case_exe_uncovered(session, recorder, find_frame):
    """--window covered by another window for a second, then uncovered and
    invalidated (WM_PAINT, as without composition): pixel for pixel the
    recorder's frame again. At 2 frames a second, so that what the next
    frames draw is a small part of the window."""
    started = time.monotonic()
    process = session.start("lumivex.exe", "--seed", str(SEED), "--window", "--delay", "500000")
    window = session.find_window(process, "Lumivex")
    x, y, _, _ = session.geometry(window)
    wait_trail(session, process, x, y)
    status, out, _ = session.run("win32_probe.exe", "cover", "Lumivex", "1000")
    check(status == 0 and out.strip() == b"uncovered", f"the probe: status {status}, {out!r}")
    time.sleep(0.1)
    check_exact_picture(session, recorder, find_frame, process, [SEED], started, x, y)
    check_ended_by_key(session, recorder, process, "a")


def check_pace(session, recorder, find_frame, program, args, rate):
    """program with args, full screen, shows the recorder's frames at rate
    frames a second: once the trail shows, two screenshots 2.5 s apart show
    frames as far apart as that pace puts them, never more (but for the
    frame in flight), nor less than half as far (a busy machine).
    lumivex.exe runs with --seed SEED; the screensaver seeds itself from the
    clock. The process."""
    started, first_second = time.monotonic(), int(time.time())
    exe = program == "lumivex.exe"
    process = session.start(program, *(["--seed", str(SEED)] if exe else []), *args)
    session.wait_drawn(process)
    wait_trail(session, process, LEFT, TOP)
    seeds = [SEED] if exe else clock_seeds(first_second, int(time.time()))
    _, first = check_exact_picture(session, recorder, find_frame, process, seeds, started, LEFT, TOP)
    first_at = session.stopped_at
    time.sleep(2.5)
    _, last = check_exact_picture(session, recorder, find_frame, process, seeds, started, LEFT, TOP)
    taken = session.stopped_at - first_at
    what = " ".join([program, *args])
    print(f"{what}: frames {first} to {last} in {taken:.2f} s ({(last - first) / taken:.1f} a second)")
    check(taken * rate * 0.5 <= last - first <= taken * rate + 1, f"{what}: not {rate:g} frames a second")
    return process


def case_exe_pace(session, recorder, find_frame):
    """--delay paces the frames, which stay the recorder's: 10 and 30 a
    second, each told apart from the default 60."""
    for delay, rate in (("100000", 10.0), ("33333", 30.0)):
        process = check_pace(session, recorder, find_frame, "lumivex.exe", ["--delay", delay], rate)
        check_ended_by_key(session, recorder, process, "a")


def fps_shown(shot, scale, left=LEFT, top=TOP):
    """Whether the frame rate's text is over the picture at (left, top), a
    cell in from its top left corner: a row of white glyphs on black, at the
    picture's scale."""
    width, height = 9 * 8 * scale, 16 * scale  # "FPS: 60.0"
    box = shot.region(left + 8 * scale, top + 8 * scale, width, height)
    pixels = [box[i:i + 3] for i in range(0, len(box), 3)]
    return set(pixels) == {bytes(3), bytes((255, 255, 255))} and \
        pixels.count(bytes((255, 255, 255))) >= 60 * scale * scale


def check_fps(session, program, args, shown):
    """Whether program with args shows the frame rate over its picture (for
    a second or two where it should not). The process."""
    process = session.start(program, *args)
    session.wait_drawn(process)
    deadline = time.monotonic() + (START_TIMEOUT if shown else 2.0)
    while not fps_shown(session.screenshot(), SCALE) and time.monotonic() < deadline:
        time.sleep(0.1)
    check(fps_shown(session.screenshot(), SCALE) == shown, f"{program} {args}: the frame rate shown: {not shown}")
    print(f"{program} {' '.join(args)}: the frame rate {'is' if shown else 'is not'} shown")
    return process


def case_exe_fps(session, recorder, _find_frame):
    """--fps shows the frame rate over the picture; without it, none."""
    for args, shown in ((["--fps"], True), (["--fps", "-no-fps"], False)):
        check_ended_by_key(session, recorder, check_fps(session, "lumivex.exe", ["--seed", str(SEED), *args], shown),
                           "a")


def check_ended_by_key(session, recorder, process, key):
    check_ended_by(lambda: session.xdotool("key", key), lambda limit: wait_end(process, limit, key)[0],
                   lambda: read(process.out_path), recorder, key, EXIT_LIMIT, crlf=True)


def case_exe_letter(session, recorder, _find_frame):
    process = session.start("lumivex.exe")
    session.wait_drawn(process)
    check_ended_by_key(session, recorder, process, "a")


def case_exe_cursor(session, recorder, _find_frame):
    process = session.start("lumivex.exe")
    session.wait_drawn(process)
    check_ended_by_key(session, recorder, process, "Down")


def case_exe_shift(session, recorder, _find_frame):
    process = session.start("lumivex.exe")
    _, before = session.wait_drawn(process)
    session.xdotool("key", "Shift_L")
    still_running(process, 1.0, "a Shift press alone")
    check(session.screenshot().rgb != before.rgb, "the animation stopped after a Shift press")
    check_ended_by_key(session, recorder, process, "x")


def case_exe_close(session, recorder, _find_frame):
    process = session.start("lumivex.exe")
    session.wait_drawn(process)
    def close():
        status, _, _ = session.run("win32_probe.exe", "close", "Lumivex")
        check(status == 0, "the probe found no window to close")
    check_ended_by(close, lambda limit: wait_end(process, limit, "WM_CLOSE")[0], lambda: read(process.out_path),
                   recorder, "closing the window", EXIT_LIMIT, crlf=True)


def case_exe_no_display(session, recorder, _find_frame):
    check_no_display(lambda args: session.run("lumivex.exe", *args), recorder, crlf=True)


def case_exe_options(session, recorder, _find_frame):
    bad = ((["--window", "--bogus"], "unknown option '--bogus'"), (["--seed"], "needs a value"),
           (["--seed", "65536"], "0 to 65535"), (["--seed", "-1"], "not '-1'"),
           (["-window", "-bogus"], "unknown option '-bogus'"), (["--delay", "10000001"], "from 0 to 10000000"),
           (["-delay", "fast"], "not 'fast'"),
           (["--root"], "unknown option '--root'"))  # no screen saver hack on Windows: that is Lumivex.scr
    check_options(lambda args: session.run("lumivex.exe", *args), "lumivex", recorder,
                  ("--window", "--seed S", "--delay USECS", "--fps"), bad, crlf=True)


def start_screensaver(session, *args):
    process = session.start("Lumivex.scr", *args)
    window, shot = session.wait_drawn(process)
    return process, window, shot


def check_screensaver_ends(process, what, since):
    status, taken = wait_end(process, EXIT_LIMIT, what, since)
    check(status == 0, f"exit status {status} after {what}")
    check(read(process.out_path) == b"", f"it printed {read(process.out_path)!r}")
    print(f"{what} ended it in {taken:.3f} s")


def clock_seeds(first_second, last_second):
    """The seeds of the runs that a program reading the clock between the
    two seconds may have started."""
    return sorted({second & 0xFFFF for second in range(first_second, last_second + 1)})


def case_scr_picture(session, recorder, find_frame):
    """/s: over the screen, the picture scaled by whole pixel blocks on
    black, pixel for pixel the recorder's picture of the frame it shows for
    the seed the clock gave it."""
    started, first_second = time.monotonic(), int(time.time())
    process, _, _ = start_screensaver(session, "/s")
    wait_trail(session, process, LEFT, TOP)  # the run is seeded before its first frame
    seeds = clock_seeds(first_second, int(time.time()))
    shot, _ = check_exact_picture(session, recorder, find_frame, process, seeds, started, LEFT, TOP)
    check(black_around(shot, LEFT, TOP, W * SCALE, H * SCALE), "the border around the picture is not black")
    since = time.monotonic()
    session.xdotool("key", "space")
    check_screensaver_ends(process, "a key", since)


def case_scr_key(session, _recorder, _find_frame):
    process, _, _ = start_screensaver(session, "-S")
    since = time.monotonic()
    session.xdotool("key", "Shift_L")  # any key, a modifier too
    check_screensaver_ends(process, "Shift", since)


def case_scr_click(session, _recorder, _find_frame):
    process, _, _ = start_screensaver(session, "/S")
    since = time.monotonic()
    session.xdotool("click", "1")
    check_screensaver_ends(process, "a click", since)


def case_scr_move(session, _recorder, _find_frame):
    session.xdotool("mousemove", "700", "500")
    process, _, _ = start_screensaver(session, "/s")
    # The mouse is first seen once it moves: one pixel, then back, is not enough.
    for x in ("701", "700", "702"):
        session.xdotool("mousemove", x, "500")
        still_running(process, 0.4, f"a one-pixel movement (to {x}, 500)")
    since = time.monotonic()
    session.xdotool("mousemove", "720", "500")
    check_screensaver_ends(process, "a movement of 20 pixels", since)


def case_scr_preview(session, _recorder, _find_frame):
    probe = session.start("win32_probe.exe", "preview", "2500", stdout=subprocess.PIPE)
    line = read_line(probe, "the probe's window")
    _, handle, x, y = line.split()
    x, y = int(x), int(y)
    saver = session.start("Lumivex.scr", "/p", handle)
    line = read_line(probe, "the preview's child window")
    check(line == "child 320x240", f"the probe saw: {line}")
    # Whether Wine shows the child's drawing: look at the probe's client
    # area for a while; magenta is the probe's own background.
    deadline = time.monotonic() + 1.5
    while True:
        seen = session.screenshot().crop(x, y, 320, 240)
        if (bytes((255, 0, 255)) not in colours(seen) and len(colours(seen)) > 1) or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    if bytes((255, 0, 255)) in colours(seen):
        print("the preview's drawing is not shown by this Wine (the probe's background shows); "
              "its pixels are not checked")
    else:
        faults = mirror_faults(seen)
        print(f"the preview shows {len(colours(seen))} colours; {faults} pixels not mirror-symmetric")
        check(faults == 0, "the preview's picture is not mirror-symmetric")
    check(read_line(probe, "the probe destroying its window") == "destroyed", "the probe did not destroy its window")
    check_screensaver_ends(saver, "the preview's window went", time.monotonic())
    check(wait_end(probe, 5, "its window went")[0] == 0, "the probe failed")


def case_scr_preview_pixels(session, recorder, find_frame):
    """The scaled-down picture, on a 320 x 240 screen: Lumivex.scr /p with
    the desktop as the window to draw into (its child is a top-level window,
    which Wine shows). Each shown pixel must be the average of the 2 x 2
    screen pixels it covers, rounded up (as vga::downscale rounds), in the
    recorder's picture of the frame it shows, for the seed the clock gave
    it."""
    status, desktop, _ = session.run("win32_probe.exe", "desktop")
    check(status == 0, "the probe cannot name the desktop window")
    started, first_second = time.monotonic(), int(time.time())
    process = session.start("Lumivex.scr", "/p", desktop.decode().strip())
    window = session.find_window(process, "Lumivex")
    check(session.geometry(window) == (0, 0, 320, 240), f"the preview is {session.geometry(window)}")
    deadline = time.monotonic() + START_TIMEOUT
    while len(colours(session.screenshot())) <= 16:  # the trail, averaged
        check(process.poll() is None, f"the preview ended early with status {process.returncode}")
        check(time.monotonic() < deadline, "the preview never showed averaged colours")
        time.sleep(0.1)
    seeds = clock_seeds(first_second, int(time.time()))
    seed, frame, shot = stopped_frame(session, process, find_frame, seeds, started, lambda shot: shot)
    expected = averaged(recorded(recorder, session.tmp, seed, frame))
    differ = sum(1 for i in range(0, len(expected), 3) if shot.rgb[i:i + 3] != expected[i:i + 3])
    check(differ == 0, f"{differ} pixels differ from the average of the recorder's frame {frame} of seed {seed}")
    print(f"the preview is the recorder's frame {frame} of seed {seed}, each pixel the average of 2 x 2: "
          f"{len(colours(shot))} colours")


def averaged(image):
    """The 640 x 480 image at 320 x 240, each pixel the mean of 2 x 2, rounded up."""
    out = bytearray(320 * 240 * 3)
    rgb, row = image.rgb, W * 3
    for y in range(240):
        for x in range(320):
            i = (2 * y * W + 2 * x) * 3
            for c in range(3):
                total = rgb[i + c] + rgb[i + 3 + c] + rgb[i + row + c] + rgb[i + row + 3 + c]
                out[(y * 320 + x) * 3 + c] = (total + 3) // 4
    return bytes(out)


def read_line(process, what):
    ready, _, _ = select.select([process.stdout], [], [], START_TIMEOUT)
    check(ready, f"no line about {what}")
    line = process.stdout.readline().decode().strip()
    check(line, f"the probe ended before {what}: status {process.poll()}")
    return line


def reg(session, *args):
    return subprocess.run(["wine", "reg", *args], env=session.env, capture_output=True, timeout=60)


def saved_settings(session):
    """The values under SETTINGS_KEY, {name: number}; {} without the key."""
    result = reg(session, "query", SETTINGS_KEY)
    values = {}
    for line in result.stdout.decode(errors="replace").splitlines() if result.returncode == 0 else ():
        fields = line.split()
        if len(fields) == 3 and fields[1] == "REG_DWORD":
            values[fields[0]] = int(fields[2], 16)
    return values


def save_settings(session, **values):
    for name, value in values.items():
        result = reg(session, "add", SETTINGS_KEY, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f")
        check(result.returncode == 0, f"wine reg add {name}: {result.stderr!r}")


def forget_settings(session):
    reg(session, "delete", SETTINGS_KEY, "/f")
    check(saved_settings(session) == {}, "the saved settings are still there")


def open_dialog(session, *args):
    """Lumivex.scr with args, once its settings dialog is up and has the
    keyboard: (the process, the dialog's X window, its controls' texts)."""
    process = session.start("Lumivex.scr", *args)
    dialog = session.find_window(process, DIALOG_TITLE)
    status, texts, _ = session.run("win32_probe.exe", "texts", DIALOG_TITLE)
    check(status == 0, f"the probe: {texts!r}")
    session.xdotool("windowfocus", "--sync", dialog)
    return process, dialog, texts.decode(errors="replace")


def close_dialog(session, process, key):
    session.xdotool("key", key)
    status, _ = wait_end(process, 5, f"{key} in the settings dialog")
    check(status == 0, f"exit status {status} after {key} in the settings dialog")


def case_scr_settings(session, _recorder, _find_frame):
    """/c, no argument and /c:HWND open the settings dialog, owned by the
    window given: the frame rate slider with the rate it gives, "Show frame
    rate", OK and Cancel. Cancel saves nothing."""
    forget_settings(session)
    probe = session.start("win32_probe.exe", "preview", "60000", stdout=subprocess.PIPE)
    owner = read_line(probe, "the probe's window").split()[1]
    for args, want_owner in (([], "0"), (["/c"], "0"), (["-C:0"], "0"), ([f"/c:{owner}"], owner),
                             (["/C", owner], owner)):
        process, _, texts = open_dialog(session, *args)
        for text in ("Frame rate", "Low", "High", "60.0 frames a second", "Show frame rate", "Lumivex 1.0", "OK",
                     "Cancel"):
            check(f": {text}" in texts.replace("&", ""), f"{args}: the dialog has no {text!r}: {texts!r}")
        status, shown_owner, _ = session.run("win32_probe.exe", "owner", DIALOG_TITLE)
        check(status == 0 and shown_owner.decode().strip() == want_owner,
              f"{args}: the dialog's owner is {shown_owner!r}, not {want_owner}")
        check(process.poll() is None, "the dialog went by itself")
        close_dialog(session, process, "Escape")
        check(saved_settings(session) == {}, f"{args}: Cancel saved {saved_settings(session)}")
        print(f"{' '.join(args) or '(no argument)'}: the settings dialog, owner {want_owner}; Cancel saved nothing")


def case_scr_settings_saved(session, _recorder, _find_frame):
    """The dialog shows what is saved, and OK saves what it shows: keys on
    the slider (Home is Low, 10 frames a second; Right a step toward High)
    and on "Show frame rate"; Cancel keeps what was saved; a saved delay
    beyond the slider's Low end stays until the slider is moved."""
    forget_settings(session)
    try:
        steps = (
            # (saved before, keys, closed by, the rate shown before, saved after)
            ({}, ["Home", "Tab", "space"], "Return", "60.0", {"Delay": 100000, "ShowFrameRate": 1}),
            (None, ["End", "Tab", "space"], "Escape", "10.0", {"Delay": 100000, "ShowFrameRate": 1}),
            (None, ["Right"], "Return", "10.0", {"Delay": 99000, "ShowFrameRate": 1}),
            ({"Delay": 5000000}, ["Tab", "space"], "Return", "0.2", {"Delay": 5000000, "ShowFrameRate": 0}),
            ({"Delay": 0}, [], "Return", "as fast as the display takes them", {"Delay": 0, "ShowFrameRate": 0}),
        )
        for before, keys, closing, rate, after in steps:
            if before:
                save_settings(session, **before)
            process, _, texts = open_dialog(session, "/c")
            check(rate in texts, f"the dialog does not show {rate!r}: {texts!r}")
            for key in keys:
                session.xdotool("key", key)
            close_dialog(session, process, closing)
            check(saved_settings(session) == after, f"{keys} and {closing}: saved {saved_settings(session)}, "
                  f"not {after}")
            print(f"showing {rate}, {' '.join(keys) or 'nothing'} then {closing}: saved {after}")
    finally:
        forget_settings(session)


def case_exe_saved_settings(session, recorder, find_frame):
    """lumivex.exe runs with the saved settings, and its own options win
    over them."""
    forget_settings(session)
    try:
        save_settings(session, Delay=100000, ShowFrameRate=0)
        for args, rate in (([], 10.0), (["--delay", "33333"], 30.0)):
            check_ended_by_key(session, recorder, check_pace(session, recorder, find_frame, "lumivex.exe", args,
                                                             rate), "a")
        save_settings(session, Delay=16666, ShowFrameRate=1)
        for args, shown in (([], True), (["-no-fps"], False)):
            check_ended_by_key(session, recorder,
                               check_fps(session, "lumivex.exe", ["--seed", str(SEED), *args], shown), "a")
    finally:
        forget_settings(session)


def case_scr_saved_settings(session, recorder, find_frame):
    """The screensaver runs with the saved settings: their pace, and the
    frame rate shown."""
    forget_settings(session)
    try:
        save_settings(session, Delay=100000, ShowFrameRate=0)
        process = check_pace(session, recorder, find_frame, "Lumivex.scr", ["/s"], 10.0)
        session.xdotool("key", "space")
        check_screensaver_ends(process, "a key", time.monotonic())
        save_settings(session, Delay=16666, ShowFrameRate=1)
        process = check_fps(session, "Lumivex.scr", ["/s"], True)
        session.xdotool("key", "space")
        check_screensaver_ends(process, "a key", time.monotonic())
    finally:
        forget_settings(session)


def case_scr_preview_saved_settings(session, _recorder, _find_frame):
    """The preview runs with the saved settings too: the frame rate over the
    shrunk picture, on a 320 x 240 screen with the desktop window as the
    window to draw into (as scr_preview_pixels)."""
    forget_settings(session)
    try:
        save_settings(session, ShowFrameRate=1)
        status, desktop, _ = session.run("win32_probe.exe", "desktop")
        check(status == 0, "the probe cannot name the desktop window")
        process = session.start("Lumivex.scr", "/p", desktop.decode().strip())
        session.find_window(process, "Lumivex")
        deadline = time.monotonic() + START_TIMEOUT
        while not fps_shown(session.screenshot(), 1, 0, 0):
            check(process.poll() is None, f"the preview ended early with status {process.returncode}")
            check(time.monotonic() < deadline, "the preview shows no frame rate")
            time.sleep(0.1)
        print("the preview shows the frame rate")
    finally:
        forget_settings(session)


def case_scr_bad_arguments(session, _recorder, _find_frame):
    for args, reason in (
            (["/x"], b"unknown arguments"), (["s"], b"unknown arguments"), (["/p"], b"unknown arguments"),
            (["/p", "window"], b"unknown arguments"), (["/s", "1", "2"], b"unknown arguments"),
            (["/c:"], b"unknown arguments"), (["--version", "/s"], b"unknown arguments"),
            # Handles that are no window: nothing to preview in.
            (["/p", "0"], b"0 is not a window"), (["/p", "4294967295"], b"4294967295 is not a window"),
            (["/p:123"], b"123 is not a window")):
        status, out, err = session.run("Lumivex.scr", *args)
        check(status == 2, f"{args}: exit status {status}")
        check(out == b"" and err.startswith(b"Lumivex.scr: ") and reason in err and err.count(b"\n") == 1,
              f"{args}: {out!r} {err!r}")
    status, out, err = session.run("Lumivex.scr", "--version")
    check((status, out, err) == (0, b"Lumivex.scr 1.0\r\n", b""), f"--version: {status} {out!r} {err!r}")


def case_scr_message_box(session, _recorder, _find_frame):
    """Started with no standard error and no console, as Explorer starts it,
    a bad argument is shown in a message box; closing it ends the program
    with status 2."""
    for args, reason in ((["/x"], b"unknown arguments"), (["/p", "0"], b"0 is not a window")):
        # Wine's start runs it through the shell, with no standard handles.
        process = subprocess.Popen(["wine", "start", "/wait", "/unix", os.path.join(session.win32_dir, "Lumivex.scr"),
                                    *args], env=session.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        session.programs.append(process)
        process.out_path = process.err_path = os.devnull
        dialog = session.find_window(process, ERROR_TITLE)
        status, texts, _ = session.run("win32_probe.exe", "texts", ERROR_TITLE)
        check(status == 0 and reason in texts, f"{args}: the message box says {texts!r}")
        session.xdotool("windowfocus", "--sync", dialog)
        session.xdotool("key", "Return")
        status, _ = wait_end(process, 5, "Return in the message box")
        check(status == 2, f"{args}: exit status {status}")
        print(f"{' '.join(args)}: a message box, then status 2")


CASES = {name[5:]: function for name, function in globals().items() if name.startswith("case_")}
# Cases that run without an X server.
HEADLESS = {"make_prefix", "imports", "exe_no_display", "exe_options", "scr_bad_arguments"}


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    name, prefix, win32_dir, recorder, find_frame = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix="lumivex-win32-") as tmp:
        session = Session(tmp, prefix, win32_dir)

        def case():
            if name in ("scr_preview_pixels", "scr_preview_saved_settings"):
                session.start_server(320, 240)
            elif name not in HEADLESS:
                session.start_server()
            CASES[name](session, recorder, find_frame)
        return run_case(name, session, case)

if __name__ == "__main__":
    sys.exit(main())
