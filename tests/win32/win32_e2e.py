#!/usr/bin/env python3
"""End-to-end tests of lumivex.exe and Lumivex.scr, run under Wine.

Each case that needs a screen starts its own X server (Xvfb, display number
chosen by the server itself), runs the program under Wine in it, types and
moves the mouse through XTEST (xdotool) and looks through screenshots
(ImageMagick's import). All cases share one Wine prefix, made by the case
make_prefix; each case ends the Wine server it started. Every wait polls and
is bounded; a case fails with a message rather than hang.

Usage: win32_e2e.py CASE PREFIX WIN32_DIR LUMIVEX_RECORD HOLD_FRAMES
WIN32_DIR holds lumivex.exe, Lumivex.scr, lumivex_hold.exe (lumivex.exe that
holds its picture after HOLD_FRAMES frames) and win32_probe.exe.
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_screen import Failure, Image, check, parse_ppm, png_to_image, run_case, start_xvfb  # noqa: E402

W, H = 640, 480
SCREEN_W, SCREEN_H = 1400, 1000  # the picture is scaled by 2, with black on all four sides
SCALE = 2
LEFT, TOP = (SCREEN_W - W * SCALE) // 2, (SCREEN_H - H * SCALE) // 2
SEED = 4660

NO_VGA_MESSAGE = b"Sorry, this program requres a VGA graphics card.\r\n"
SETTINGS_TITLE = "Lumivex Screensaver"

START_TIMEOUT = 30.0
EXIT_LIMIT = 1.0
# Text cells of the title and byline (row, first column, last column), 8 x 16 pixels each, from 1.
TEXT_CELLS = ((12, 35, 45), (14, 30, 49))


def crlf(data):
    return data.replace(b"\n", b"\r\n")


# ---- images -------------------------------------------------------------

def unscaled(shot, left, top, scale):
    """The 640 x 480 picture at (left, top) scaled by scale: one pixel of each block."""
    rows = []
    for y in range(H):
        row = shot.row(top + y * scale, left, left + W * scale)
        rows.append(b"".join(row[x * scale * 3:x * scale * 3 + 3] for x in range(W)))
    return b"".join(rows)


def blocks_uniform(shot, left, top, scale):
    """True when every scale x scale block of the picture has one colour."""
    for y in range(H):
        first = shot.row(top + y * scale, left, left + W * scale)
        expected = b"".join(first[x * scale * 3:x * scale * 3 + 3] * scale for x in range(W))
        if first != expected:
            return False
        if any(shot.row(top + y * scale + k, left, left + W * scale) != first for k in range(1, scale)):
            return False
    return True


def border_black(shot):
    """True when everything around the centred, scaled picture is black."""
    black = bytes(SCREEN_W * 3)
    for y in range(SCREEN_H):
        row = shot.row(y, 0, SCREEN_W)
        if TOP <= y < TOP + H * SCALE:
            right = LEFT + W * SCALE
            if row[:LEFT * 3] != black[:LEFT * 3] or row[right * 3:] != black[right * 3:]:
                return False
        elif row != black:
            return False
    return True


def near_text(x, y, width, height, cell_w, cell_h):
    """True when the pixel or one of its mirror images is in the text's cells
    (cells of cell_w x cell_h pixels in a picture of width x height)."""
    for mx, my in ((x, y), (width - 1 - x, y), (x, height - 1 - y), (width - 1 - x, height - 1 - y)):
        for row, first, last in TEXT_CELLS:
            if (first - 1) * cell_w <= mx < last * cell_w and (row - 1) * cell_h <= my < row * cell_h:
                return True
    return False


def mirror_faults(rgb, width, height, cell_w, cell_h):
    """Pixels away from the text that differ from their mirror images."""
    def at(x, y):
        i = (y * width + x) * 3
        return rgb[i:i + 3]
    faults = 0
    for y in range(height):
        for x in range(width):
            if near_text(x, y, width, height, cell_w, cell_h):
                continue
            if at(x, y) != at(width - 1 - x, y) or at(x, y) != at(x, height - 1 - y):
                faults += 1
    return faults


def colours(rgb):
    return {rgb[i:i + 3] for i in range(0, len(rgb), 3)}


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
        self.xvfb, self.env["DISPLAY"] = start_xvfb(width, height)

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
        row, first, last = TEXT_CELLS[0]
        while time.monotonic() < deadline:
            shot = self.screenshot()
            title = shot.region(LEFT + (first - 1) * 8 * SCALE, TOP + (row - 1) * 16 * SCALE,
                                (last - first + 1) * 8 * SCALE, 16 * SCALE)
            if any(title):
                return window, shot
            time.sleep(0.05)
        raise Failure("the title never appeared")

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


def farewell(recorder):
    """What the program prints after a keystroke, from the headless run of the
    same animation, with the line ends of a Windows text stream."""
    out = subprocess.run([recorder, "--seed", "1", "--frames", "0"], capture_output=True, timeout=30).stdout
    check(out.startswith(b"Thank you for using Lumivex.") and out.count(b"\n") == 5, f"the recorder's farewell: {out!r}")
    return crlf(out)


# ---- the cases ---------------------------------------------------------------

def case_make_prefix(session, _recorder, _hold):
    shutil.rmtree(session.prefix, ignore_errors=True)
    os.makedirs(os.path.dirname(session.prefix), exist_ok=True)
    start = time.monotonic()
    result = subprocess.run(["wineboot", "-i"], env=session.env, capture_output=True, timeout=120)
    check(result.returncode == 0, "wineboot -i failed: " + result.stderr.decode(errors="replace"))
    subprocess.run(["wineserver", "-w"], env=session.env, capture_output=True, timeout=60)
    check(os.path.isdir(os.path.join(session.prefix, "drive_c")), "the prefix has no drive_c")
    print(f"Wine prefix made in {time.monotonic() - start:.1f} s")


def case_imports(session, _recorder, _hold):
    """Statically linked: the programs import only DLLs every Windows has."""
    allowed = {"GDI32.dll", "KERNEL32.dll", "msvcrt.dll", "USER32.dll"}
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


def check_held_picture(session, recorder, hold, args, place):
    """Runs lumivex_hold.exe with args and compares its picture, found by
    place(session, window), with the recorder's for the same frames."""
    reference_path = os.path.join(session.tmp, "reference.png")
    subprocess.run([recorder, "--seed", str(SEED), "--frames", str(hold), "--png", reference_path], check=True,
                   capture_output=True, timeout=60)
    reference = png_to_image(reference_path)
    check((reference.width, reference.height) == (W, H), "the recorder's picture is not 640 x 480")
    process = session.start("lumivex_hold.exe", "--seed", str(SEED), *args)
    window = session.find_window(process, "Lumivex")
    left, top = place(session, window)
    deadline = time.monotonic() + START_TIMEOUT + hold / 60
    while True:
        shot = session.screenshot()
        picture = unscaled(shot, left, top, SCALE)
        if picture == reference.rgb:
            break
        differ = sum(1 for i in range(0, len(picture), 3) if picture[i:i + 3] != reference.rgb[i:i + 3])
        check(time.monotonic() < deadline, f"the picture never became the recorder's: {differ} pixels differ")
        time.sleep(0.1)
    check(blocks_uniform(shot, left, top, SCALE), "the picture is not scaled by whole pixel blocks")
    print(f"the screen after {hold} frames of seed {SEED} is the recorder's, pixel for pixel")
    return process, shot


def case_exe_picture(session, recorder, hold):
    def place(s, window):
        check(s.geometry(window) == (0, 0, SCREEN_W, SCREEN_H), f"not full screen: {s.geometry(window)}")
        return LEFT, TOP
    process, shot = check_held_picture(session, recorder, hold, (), place)
    check(border_black(shot), "the border around the picture is not black")
    since = time.monotonic()
    session.xdotool("key", "a")
    status, _ = wait_end(process, EXIT_LIMIT, "a key", since)
    check(status == 0, f"exit status {status}")
    check(read(process.out_path) == farewell(recorder), f"standard output: {read(process.out_path)!r}")


def case_exe_window(session, recorder, hold):
    # Without a window manager, the X window is the client area: 640 x 480
    # at the largest whole factor whose window fits.
    def place(s, window):
        x, y, width, height = s.geometry(window)
        check((width, height) == (W * SCALE, H * SCALE), f"the window's client area is {width} x {height}")
        return x, y
    process, _ = check_held_picture(session, recorder, hold, ("--window",), place)
    since = time.monotonic()
    session.xdotool("key", "Escape")
    status, _ = wait_end(process, EXIT_LIMIT, "Esc", since)
    check(status == 0 and read(process.out_path) == farewell(recorder), f"status {status}")


def check_ended_by_key(session, recorder, process, key):
    since = time.monotonic()
    session.xdotool("key", key)
    status, taken = wait_end(process, EXIT_LIMIT, key, since)
    check(status == 0, f"exit status {status} after {key}")
    check(read(process.out_path) == farewell(recorder), f"standard output after {key}: {read(process.out_path)!r}")
    print(f"{key} ended it in {taken:.3f} s")


def case_exe_letter(session, recorder, _hold):
    process = session.start("lumivex.exe")
    session.wait_drawn(process)
    check_ended_by_key(session, recorder, process, "a")


def case_exe_cursor(session, recorder, _hold):
    process = session.start("lumivex.exe")
    session.wait_drawn(process)
    check_ended_by_key(session, recorder, process, "Down")


def case_exe_shift(session, recorder, _hold):
    process = session.start("lumivex.exe")
    _, before = session.wait_drawn(process)
    session.xdotool("key", "Shift_L")
    still_running(process, 1.0, "a Shift press alone")
    check(session.screenshot().rgb != before.rgb, "the animation stopped after a Shift press")
    check_ended_by_key(session, recorder, process, "x")


def case_exe_close(session, recorder, _hold):
    process = session.start("lumivex.exe")
    session.wait_drawn(process)
    status, _, _ = session.run("win32_probe.exe", "close", "Lumivex")
    check(status == 0, "the probe found no window to close")
    status, taken = wait_end(process, EXIT_LIMIT, "WM_CLOSE")
    check(status == 0, f"exit status {status} after closing the window")
    check(read(process.out_path) == farewell(recorder), f"standard output: {read(process.out_path)!r}")
    print(f"closing the window ended it in {taken:.3f} s")


def case_exe_no_display(session, recorder, _hold):
    expected = subprocess.run([recorder, "--no-display"], capture_output=True, timeout=30).stdout
    check(crlf(expected) == NO_VGA_MESSAGE, f"the recorder's message: {expected!r}")
    status, out, err = session.run("lumivex.exe")
    check(status == 1, f"exit status {status}")
    check(out == NO_VGA_MESSAGE, f"standard output: {out!r}")
    check(err == b"", f"standard error: {err!r}")


def case_exe_options(session, _recorder, _hold):
    for args, want_status, want_out in (
            (["--version"], 0, b"lumivex 1.0\r\n"),
            (["--help"], 0, b"usage: lumivex "),
            (["--window", "--bogus"], 2, b""),
            (["--seed"], 2, b""),
            (["--seed", "65536"], 2, b""),
            (["--seed", "-1"], 2, b""),
    ):
        status, out, err = session.run("lumivex.exe", *args)
        what = " ".join(args)
        check(status == want_status, f"{what}: exit status {status}")
        check(out.startswith(want_out) and (want_out or out == b""), f"{what}: standard output {out!r}")
        if want_status == 0:
            check(err == b"" and out.endswith(b"\r\n") and b"\n" not in out.replace(b"\r\n", b""),
                  f"{what}: {out!r} {err!r}")
        else:
            check(err.startswith(b"lumivex: ") and err.endswith(b"\r\n") and err.count(b"\n") == 1,
                  f"{what}: standard error {err!r}")
    status, out, _ = session.run("lumivex.exe", "--help")
    check(b"--window" in out and b"--seed S" in out, f"the usage: {out!r}")


def start_screensaver(session, *args):
    process = session.start("Lumivex.scr", *args)
    window, shot = session.wait_drawn(process)
    return process, window, shot


def check_screensaver_ends(process, what, since):
    status, taken = wait_end(process, EXIT_LIMIT, what, since)
    check(status == 0, f"exit status {status} after {what}")
    check(read(process.out_path) == b"", f"it printed {read(process.out_path)!r}")
    print(f"{what} ended it in {taken:.3f} s")


def case_scr_picture(session, _recorder, _hold):
    process, _, _ = start_screensaver(session, "/s")
    deadline = time.monotonic() + START_TIMEOUT
    while True:
        shot = session.screenshot()
        picture = unscaled(shot, LEFT, TOP, SCALE)
        if len(colours(picture)) >= 5:
            break
        check(time.monotonic() < deadline, "no trail in several colours appeared")
        time.sleep(0.1)
    check(border_black(shot), "the border around the picture is not black")
    check(blocks_uniform(shot, LEFT, TOP, SCALE), "the picture is not scaled by whole pixel blocks")
    faults = mirror_faults(picture, W, H, 8, 16)
    check(faults == 0, f"{faults} pixels away from the text are not mirror-symmetric")
    since = time.monotonic()
    session.xdotool("key", "space")
    check_screensaver_ends(process, "a key", since)


def case_scr_key(session, _recorder, _hold):
    process, _, _ = start_screensaver(session, "-S")
    since = time.monotonic()
    session.xdotool("key", "Shift_L")  # any key, a modifier too
    check_screensaver_ends(process, "Shift", since)


def case_scr_click(session, _recorder, _hold):
    process, _, _ = start_screensaver(session, "/S")
    since = time.monotonic()
    session.xdotool("click", "1")
    check_screensaver_ends(process, "a click", since)


def case_scr_move(session, _recorder, _hold):
    session.xdotool("mousemove", "700", "500")
    process, _, _ = start_screensaver(session, "/s")
    # The mouse is first seen once it moves: one pixel, then back, is not enough.
    for x in ("701", "700", "702"):
        session.xdotool("mousemove", x, "500")
        still_running(process, 0.4, f"a one-pixel movement (to {x}, 500)")
    since = time.monotonic()
    session.xdotool("mousemove", "720", "500")
    check_screensaver_ends(process, "a movement of 20 pixels", since)


def case_scr_preview(session, _recorder, _hold):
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
    seen = b""
    while time.monotonic() < deadline:
        seen = session.screenshot().region(x, y, 320, 240)
        if bytes((255, 0, 255)) not in colours(seen) and len(colours(seen)) > 1:
            break
        time.sleep(0.1)
    if bytes((255, 0, 255)) in colours(seen):
        print("the preview's drawing is not shown by this Wine (the probe's background shows); "
              "its pixels are not checked")
    else:
        faults = mirror_faults(seen, 320, 240, 4, 8)
        print(f"the preview shows {len(colours(seen))} colours; {faults} pixels not mirror-symmetric")
        check(faults == 0, "the preview's picture is not mirror-symmetric")
    check(read_line(probe, "the probe destroying its window") == "destroyed", "the probe did not destroy its window")
    check_screensaver_ends(saver, "the preview's window went", time.monotonic())
    check(wait_end(probe, 5, "its window went")[0] == 0, "the probe failed")


def case_scr_preview_pixels(session, recorder, hold):
    """The scaled-down picture, on a 320 x 240 screen: Lumivex_hold.scr /p
    with the desktop as the window to draw into (its child is a top-level
    window, which Wine shows), held after HOLD_FRAMES frames. Each shown
    pixel must be the rounded average of the 2 x 2 screen pixels it covers,
    in the recorder's picture of the same frame; the run was seeded by the
    clock at its start, so each second it may have read is tried."""
    status, desktop, _ = session.run("win32_probe.exe", "desktop")
    check(status == 0, "the probe cannot name the desktop window")
    first_second = int(time.time())
    process = session.start("Lumivex_hold.scr", "/p", desktop.decode().strip())
    window = session.find_window(process, "Lumivex")
    last_second = int(time.time())
    check(session.geometry(window) == (0, 0, 320, 240), f"the preview is {session.geometry(window)}")
    references = {}
    for second in range(first_second, last_second + 1):
        path = os.path.join(session.tmp, f"{second}.png")
        subprocess.run([recorder, "--seed", str(second & 0xFFFF), "--frames", str(hold), "--png", path], check=True,
                       capture_output=True, timeout=60)
        references[second & 0xFFFF] = averaged(png_to_image(path))
    deadline = time.monotonic() + START_TIMEOUT + hold / 60
    while True:
        shot = session.screenshot().rgb
        seeds = [seed for seed, reference in references.items() if reference == shot]
        if seeds:
            break
        check(time.monotonic() < deadline, "the preview never showed the averaged picture of the frame held")
        time.sleep(0.1)
    print(f"the preview is the recorder's picture of seed {seeds[0]} after {hold} frames, each pixel the average "
          f"of 2 x 2: {len(colours(shot))} colours")
    check(len(colours(shot)) > 16, "no averaged colours: the picture was not scaled down by averaging")


def averaged(image):
    """The 640 x 480 image at 320 x 240, each pixel the rounded mean of 2 x 2."""
    out = bytearray(320 * 240 * 3)
    rgb, row = image.rgb, W * 3
    for y in range(240):
        for x in range(320):
            i = (2 * y * W + 2 * x) * 3
            for c in range(3):
                total = rgb[i + c] + rgb[i + 3 + c] + rgb[i + row + c] + rgb[i + row + 3 + c]
                out[(y * 320 + x) * 3 + c] = (total + 2) // 4
    return bytes(out)


def read_line(process, what):
    ready, _, _ = select.select([process.stdout], [], [], START_TIMEOUT)
    check(ready, f"no line about {what}")
    line = process.stdout.readline().decode().strip()
    check(line, f"the probe ended before {what}: status {process.poll()}")
    return line


def case_scr_settings(session, _recorder, _hold):
    for args in ([], ["/c"], ["-C:0"]):
        process = session.start("Lumivex.scr", *args)
        dialog = session.find_window(process, SETTINGS_TITLE)
        status, texts, _ = session.run("win32_probe.exe", "texts", SETTINGS_TITLE)
        check(status == 0, f"the probe: {texts!r}")
        check(b"Lumivex 1.0" in texts and b"no settings" in texts, f"the dialog says: {texts!r}")
        check(process.poll() is None, "the dialog went by itself")
        session.xdotool("windowfocus", "--sync", dialog)
        session.xdotool("key", "Return")
        status, _ = wait_end(process, 5, "Return in the dialog")
        check(status == 0, f"{args}: exit status {status}")
        print(f"{' '.join(args) or '(no argument)'}: the dialog closed with status 0")


def case_scr_bad_arguments(session, _recorder, _hold):
    for args in (["/x"], ["s"], ["/p"], ["/p", "window"], ["/s", "1", "2"], ["/c:"]):
        status, out, err = session.run("Lumivex.scr", *args)
        check(status == 2, f"{args}: exit status {status}")
        check(out == b"" and err.startswith(b"Lumivex.scr: ") and err.count(b"\n") == 1, f"{args}: {out!r} {err!r}")


CASES = {name[5:]: function for name, function in globals().items() if name.startswith("case_")}
# Cases that run without an X server.
HEADLESS = {"make_prefix", "imports", "exe_no_display", "exe_options", "scr_bad_arguments"}


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    name, prefix, win32_dir, recorder, hold = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix="lumivex-win32-") as tmp:
        session = Session(tmp, prefix, win32_dir)

        def case():
            if name == "scr_preview_pixels":
                session.start_server(320, 240)
            elif name not in HEADLESS:
                session.start_server()
            CASES[name](session, recorder, int(hold))
        return run_case(name, session, case)

if __name__ == "__main__":
    sys.exit(main())
