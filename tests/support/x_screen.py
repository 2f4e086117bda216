"""What the end-to-end tests that look at an X screen share: an X server of
the test's own (Xvfb), screenshots and pictures as binary PPM, and failures
that carry a message."""
import os
import select
import subprocess
import sys
import time


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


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
        """0xRRGGBB."""
        i = (y * self.width + x) * 3
        return (self.rgb[i] << 16) | (self.rgb[i + 1] << 8) | self.rgb[i + 2]

    def row(self, y, x0, x1):
        return self.rgb[(y * self.width + x0) * 3:(y * self.width + x1) * 3]

    def region(self, left, top, width, height):
        """The rgb bytes of a rectangle, row after row."""
        return b"".join(self.row(y, left, left + width) for y in range(top, top + height))

    def crop(self, left, top, width, height):
        return Image(width, height, self.region(left, top, width, height))

    def ppm(self):
        return b"P6 %d %d 255\n" % (self.width, self.height) + self.rgb


def png_to_image(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True,
                          timeout=30).stdout
    return Image(*parse_ppm(data))


def start_xvfb(*screens):
    """Starts Xvfb with a 24-bit screen of each (width, height) given, on a
    display number it chooses itself; (the process, the DISPLAY value, which
    names screen 0). The server does not reset when its last client leaves:
    the tests' own short-lived clients (xdotool, import) must not make it
    refuse the program's connection while it resets."""
    screen_args = []
    for i, (width, height) in enumerate(screens):
        screen_args += ["-screen", str(i), f"{width}x{height}x24"]
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), *screen_args, "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    deadline = time.monotonic() + 20
    try:
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
            check(ready, "Xvfb did not report its display")
            chunk = os.read(read_fd, 64)
            check(chunk, "Xvfb ended before reporting its display")
            number += chunk
    except Failure:
        xvfb.kill()
        xvfb.wait(timeout=10)
        raise
    finally:
        os.close(read_fd)
    return xvfb, ":" + number.decode().strip()


class XServer:
    """An X server of the test's own with one 24-bit screen of each (width,
    height) given, the environment that names it for its clients (no Wayland,
    SDL choosing its own driver), and what the tests do through it."""

    def __init__(self, *screens):
        self.process, display = start_xvfb(*screens)
        self.screens = screens
        self.env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        self.env["DISPLAY"] = display

    def x(self, *args, timeout=10):
        """Runs an X client on the server."""
        return subprocess.run(list(args), env=self.env, capture_output=True, timeout=timeout)

    def screenshot(self):
        """The root window of the screen DISPLAY names, checked for its size."""
        result = self.x("import", "-window", "root", "-depth", "8", "ppm:-", timeout=30)
        check(result.returncode == 0, "import failed: " + result.stderr.decode(errors="replace"))
        shot = Image(*parse_ppm(result.stdout))
        screen = int(self.env["DISPLAY"].rpartition(".")[2]) if "." in self.env["DISPLAY"] else 0
        check((shot.width, shot.height) == self.screens[screen], "the screenshot has the wrong size")
        return shot

    def key(self, name):
        """Types a key through XTEST."""
        result = self.x("xdotool", "key", name)
        check(result.returncode == 0, "xdotool failed: " + result.stderr.decode(errors="replace"))

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)


def run_case(name, session, case):
    """Runs case(), then session.close() whatever happened; 0 when it
    passed, 1 with the failure on standard error."""
    try:
        case()
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"FAIL {name}: {failure}", file=sys.stderr)
        return 1
    finally:
        session.close()
    print(f"ok {name}")
    return 0
