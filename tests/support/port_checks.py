"""What every port's end-to-end test checks of how its program starts and
ends, written once: its options (--help lists them, --version names the
version, each bad argument is one line on standard error and status 2,
nothing on standard output), no display (the missing-VGA message on
standard output, status 1), and its ending (a key ends it at once with
status 0 and the recorder's farewell). A port's test hands in how it runs
its program: run(args) runs it to its end and returns (status, stdout,
stderr) as bytes. Windows programs write CR LF (crlf=True)."""
import subprocess
import time

from screen_checks import farewell
from x_screen import check


def lines(data, crlf):
    """Text as the program writes it: with CR LF line ends on Windows."""
    return data.replace(b"\n", b"\r\n") if crlf else data


def version(recorder):
    """The project's version, as the recorder names it."""
    out = subprocess.run([recorder, "--version"], capture_output=True, timeout=30).stdout.decode()
    check(out.startswith("lumivex-record ") and out.count("\n") == 1, f"the recorder's --version: {out!r}")
    return out.split()[1]


def check_refused(status, out, err, name, reason, what, crlf=False):
    """A run refused before it began: status 2, nothing on standard output,
    one line on standard error, `name: ...`, that holds reason."""
    text = err.decode(errors="replace")
    end = "\r\n" if crlf else "\n"
    check(status == 2 and out == b"" and text.startswith(f"{name}: ") and text.endswith(end)
          and text.count("\n") == 1 and reason in text, f"{what}: status {status}, stdout {out!r}, stderr {text!r}")


def check_options(run, name, recorder, listed, bad, crlf=False, run_to_full=None):
    """--help lists each option of `listed` (as the usage spells it, "--seed
    S"), --version is the name and the project's version, each (args, reason)
    of `bad` is refused with the reason; with run_to_full(args), which runs
    the program with standard output on a full disk and returns its status,
    --help there fails with status 2."""
    status, out, err = run(["--help"])
    check(status == 0 and err == b"" and out.startswith(f"usage: {name} ".encode()),
          f"--help: status {status}, stdout {out[:80]!r}, stderr {err!r}")
    check(out.endswith(b"\n") and out == lines(out.replace(b"\r\n", b"\n"), crlf),
          f"--help's line ends are not {'CR LF' if crlf else 'LF'}: {out[-80:]!r}")
    for option in listed:
        check(option.encode() in out, f"the usage does not list {option}: {out!r}")
    status, out, err = run(["--version"])
    expected = lines(f"{name} {version(recorder)}\n".encode(), crlf)
    check((status, out, err) == (0, expected, b""), f"--version: status {status}, stdout {out!r}, stderr {err!r}")
    for args, reason in bad:
        check_refused(*run(args), name, reason, " ".join(args), crlf)
    if run_to_full is not None:
        status = run_to_full(["--help"])
        check(status == 2, f"--help to a full disk: status {status}, not 2")
    print(f"--help lists {len(listed)} options, --version, {len(bad)} bad arguments refused")


def check_no_display(run, recorder, crlf=False):
    """Without a display: the recorder's missing-VGA message, status 1,
    nothing on standard error."""
    expected = subprocess.run([recorder, "--no-display"], capture_output=True, timeout=30).stdout
    check(expected == b"Sorry, this program requres a VGA graphics card.\n", f"the recorder's message: {expected!r}")
    status, out, err = run([])
    check(status == 1, f"without a display: exit status {status}")
    check(out == lines(expected, crlf), f"without a display: standard output {out!r}")
    check(err == b"", f"without a display: standard error {err!r}")


def check_farewell(status, out, recorder, what, crlf=False):
    """A run that ended as a key ends it: status 0 and the recorder's
    farewell, nothing else, on standard output."""
    check(status == 0, f"exit status {status} after {what}")
    check(out == lines(farewell(recorder), crlf), f"standard output after {what}: {out!r}")


def check_ended_by(act, wait, output, recorder, what, limit, crlf=False):
    """act() (a key typed, the window closed) ends the run within limit
    seconds, with the farewell: wait(limit) returns the program's status
    (failing when it has not ended by then), output() what it printed."""
    start = time.monotonic()
    act()
    status = wait(limit)
    taken = time.monotonic() - start
    check_farewell(status, output(), recorder, what, crlf)
    print(f"{what} ended it in {taken:.3f} s")
