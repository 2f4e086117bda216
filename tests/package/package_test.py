#!/usr/bin/env python3
"""The Debian packages lumivex and lumivex-record, one step per CTest test.

control  checks the packages scripts/release.sh made (release_build): their
         names, their control fields, that their dependencies cover every
         library their programs load (as dpkg-shlibdeps should have found
         them), that lumivex needs no FFmpeg library, nor does anything
         apt installs with it, and suggests lumivex-record, and each one's
         changelog
lintian  lintian reports no errors and no warnings (other tags are printed)
install  installs both with apt-get, as CI does (root only)
files    dpkg -L lists every installed file, each in place: the hack (Xlib and
         XCB, no SDL), the settings file (read by the real xscreensaver-settings), the
         screensaver and desktop entries, the icons, the manual pages, the
         docs; the installed lumivex-xscreensaver-add names the hack by name
running  the installed hack and desktop program keep drawing while lumivex is
         installed again over them and then purged, and end on SIGTERM; the
         package is installed again after (root only)
remove   removes them again when they were not installed before (root only)

Steps that need root print a message and return 77 (skipped) otherwise.
Usage: package_test.py STEP SOURCE_DIR BUILD_DIR DIST_DIR VERSION
BUILD_DIR and DIST_DIR are release.sh's build folder and downloads.
"""
import gzip
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

from x_screen import Failure, XServer, check
import release_test  # whether release_build made the package

SKIPPED = 77
HACK_DIR = "/usr/libexec/xscreensaver"




def run(*args, timeout=600, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=timeout, **kwargs)


def require_root(step):
    if os.geteuid() != 0:
        print(f"SKIP {step}: installing the package needs root (CI runs as root on a throwaway machine)")
        sys.exit(SKIPPED)


PACKAGES = ("lumivex", "lumivex-record")
FFMPEG = re.compile(r"^lib(av[a-z]*|swscale|swresample|postproc)[0-9]")


def deb_path(package_dir, version, package="lumivex"):
    arch = run("dpkg", "--print-architecture").stdout.strip()
    return os.path.join(package_dir, f"{package}_{version}_{arch}.deb")


# ---- control -------------------------------------------------------------------

def needed_libraries(elf):
    """The sonames an ELF file loads."""
    dump = run("objdump", "-p", elf).stdout
    return re.findall(r"^\s*NEEDED\s+(\S+)", dump, re.M)


def owning_package(soname):
    """The installed package that ships the library."""
    found = run("dpkg", "-S", f"*/{soname}").stdout
    for line in found.splitlines():
        package, path = line.split(": ", 1)
        if re.search(r"/lib/[^ ]*" + re.escape(soname) + "$", path):
            return package.split(":")[0]
    raise Failure(f"no installed package ships {soname}")


def check_control(deb, package, version):
    """The package's fields, and a dependency for every library it loads;
    returns its fields."""
    check(os.path.exists(deb), f"{deb} is missing: release_build makes it")
    fields = {}
    for name in ("Package", "Version", "Architecture", "Maintainer", "Section", "Priority", "Depends",
                 "Description", "Installed-Size", "Homepage", "Suggests"):
        fields[name] = run("dpkg-deb", "-f", deb, name).stdout.rstrip("\n")
        check(fields[name] or name == "Suggests", f"{package}: control field {name} is empty")
    check(fields["Package"] == package and fields["Version"] == version, f"{package}: package name or version")
    summary, _, long_text = fields["Description"].partition("\n")
    check(summary and len(summary) < 80 and len(long_text.splitlines()) >= 3,
          f"{package}: the description needs a short summary line and a long description")

    # Every library the programs load must come with a dependency.
    depends = {re.split(r"[ (]", d.strip())[0] for d in fields["Depends"].split(",")}
    with tempfile.TemporaryDirectory() as tree:
        check(run("dpkg-deb", "-x", deb, tree).returncode == 0, "dpkg-deb -x failed")
        programs = [os.path.join(tree, folder, p) for folder in ("usr/bin", HACK_DIR.lstrip("/"))
                    if os.path.isdir(os.path.join(tree, folder)) for p in os.listdir(os.path.join(tree, folder))]
        with gzip.open(os.path.join(tree, f"usr/share/doc/{package}/changelog.gz"), "rt") as f:
            first = f.readline()
        check(first.startswith(f"lumivex ({version}) "), f"{package}: the changelog's newest entry: {first!r}")
        check(os.path.getsize(os.path.join(tree, f"usr/share/doc/{package}/copyright")) > 0,
              f"{package}: no copyright file")
        for program in programs:
            for soname in needed_libraries(program):
                owner = owning_package(soname)
                check(owner in depends, f"{os.path.basename(program)} loads {soname} from {owner}, "
                      f"which Depends ({fields['Depends']}) does not name")
    fields["depends"] = depends
    print(f"built {deb}")
    print(f"Depends: {fields['Depends']}")
    return fields


def step_control(_source, build_dir, dist_dir, version):
    main = check_control(deb_path(dist_dir, version), "lumivex", version)
    record = check_control(deb_path(dist_dir, version, "lumivex-record"), "lumivex-record", version)
    ffmpeg = sorted(d for d in main["depends"] if FFMPEG.match(d))
    check(not ffmpeg, f"lumivex depends on FFmpeg's libraries: {ffmpeg}")
    # Nor does anything it needs, all the way down, as apt installs it.
    closure = run("apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests", "--no-conflicts",
                  "--no-breaks", "--no-replaces", "--no-enhances", *sorted(main["depends"]))
    pulled = {line.strip("<>") for line in closure.stdout.splitlines() if not line.startswith(" ")}
    check(closure.returncode == 0 and len(pulled) > len(main["depends"]), "apt-cache depends: " + closure.stderr)
    ffmpeg = sorted(p for p in pulled if FFMPEG.match(p))
    check(not ffmpeg, f"installing lumivex pulls in FFmpeg's libraries {ffmpeg}")
    print(f"installing lumivex pulls in {len(pulled)} packages, none of FFmpeg's")
    suggests = {re.split(r"[ (]", d.strip())[0] for d in re.split(r"[,|]", main["Suggests"])}
    check({"lumivex-record", "xscreensaver", "mate-screensaver"} <= suggests, f"lumivex suggests {main['Suggests']}")
    # The recorder links FFmpeg's libraries where this build found them.
    with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
        with_video = re.search(r"^FFMPEG_FOUND:INTERNAL=1$", f.read(), re.M)
    ffmpeg = sorted(d for d in record["depends"] if FFMPEG.match(d))
    check(bool(ffmpeg) == bool(with_video), f"lumivex-record depends on FFmpeg's libraries {ffmpeg}; "
          f"the build {'has' if with_video else 'has not'} them")


# ---- lintian -----------------------------------------------------------------

def step_lintian(_source, _build_dir, dist_dir, version):
    debs = [deb_path(dist_dir, version, package) for package in PACKAGES]
    for deb in debs:
        check(os.path.exists(deb), f"{deb} is missing: release_build makes it")
    result = run("lintian", "--info", "--display-info", *debs)
    print(result.stdout, end="")
    tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
    faults = [line for line in tags if line.startswith(("E: ", "W: "))]
    check(result.returncode in (0, 1) and not re.search(r"^(internal error|error)", result.stderr, re.M),
          "lintian did not run: " + result.stderr)
    check(not faults, "lintian reports errors or warnings:\n" + "\n".join(faults))
    print(f"lintian: no errors or warnings, {len(tags)} other tags")


# ---- install and remove ------------------------------------------------------

def installed_version(package="lumivex"):
    result = run("dpkg-query", "-W", "-f=${Status} ${Version}", package)
    if result.returncode != 0 or not result.stdout.startswith("install ok installed "):
        return None
    return result.stdout.rsplit(" ", 1)[1]


# Another apt-get or dpkg (an upgrade, another build's tests) may hold the
# package database's lock for a while: apt-get waits for it.
APT_WAITS = ("-o", "DPkg::Lock::Timeout=300")


def state_file(package_dir):
    return os.path.join(package_dir, "installed-before")


def step_install(_source, package_dir, dist_dir, version):
    require_root("package_install")
    debs = [deb_path(dist_dir, version, package) for package in PACKAGES]
    for deb in debs:
        check(os.path.exists(deb), f"{deb} is missing: release_build makes it")
    with open(state_file(package_dir), "w") as f:
        f.write("".join(f"{package} {installed_version(package) or ''}\n" for package in PACKAGES))
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    result = run("apt-get", *APT_WAITS, "install", "-y", "--no-install-recommends", "--reinstall", *debs, env=env)
    print("\n".join(line for line in result.stdout.splitlines() if not line.startswith("(Reading database")))
    check(result.returncode == 0, "apt-get install failed:\n" + result.stderr)
    for package in PACKAGES:
        check(installed_version(package) == version,
              f"after apt-get install, {package} {installed_version(package)} is installed")


def step_remove(_source, package_dir, _dist_dir, _version):
    require_root("package_remove")
    try:
        with open(state_file(package_dir)) as f:
            before = dict((line.split(" ", 1) + [""])[:2] for line in f.read().splitlines())
    except FileNotFoundError:
        print("package_install did not run: nothing to remove")
        return
    os.unlink(state_file(package_dir))
    ours = [package for package in PACKAGES if not before.get(package, "").strip()]
    for package in PACKAGES:
        if package not in ours:
            print(f"{package} {before[package]} was installed before the tests: it stays")
    if not ours:
        return
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    result = run("apt-get", *APT_WAITS, "purge", "-y", *ours, env=env)
    check(result.returncode == 0, "apt-get purge failed:\n" + result.stderr)
    for package in ours:
        check(installed_version(package) is None, f"{package} is still installed")


# ---- files -------------------------------------------------------------------

def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    with open(path) as f:
        lines = f.read().splitlines()
    check(lines[0] == "[Desktop Entry]", f"{path}: no [Desktop Entry] group")
    return dict(line.split("=", 1) for line in lines[1:] if "=" in line and not line.startswith("#"))


def check_settings_file(path):
    root = ET.parse(path).getroot()
    check(root.tag == "screensaver" and root.get("name") == "lumivex" and root.get("_label"),
          f"{path}: not a screensaver named lumivex with a label")
    check([c.get("arg") for c in root.iter("command")] == ["--root"], f"{path}: the command is not --root")
    fps = [b for b in root.iter("boolean") if b.get("id") == "showfps"]
    check(len(fps) == 1 and fps[0].get("arg-set") == "--fps" and fps[0].get("_label") == "Show frame rate",
          f"{path}: no showfps boolean setting --fps")
    description = root.find("_description")
    check(description is not None and len(description.text.split()) > 10, f"{path}: no description")


def check_settings_dialog_reads(path):
    """xscreensaver-settings, for a user whose chosen hack is Lumivex, reads
    Lumivex's settings file (it says so with --debug). As root it shows the
    dialog but starts no preview."""
    dialog, server = None, None
    with tempfile.TemporaryDirectory() as home:
        try:
            server = XServer((1400, 1000))
            display = server.env["DISPLAY"]
            with open(os.path.join(home, ".xscreensaver"), "w") as f:
                f.write("mode: one\nselected: 0\nprograms: lumivex --root \\n\\\n\n")
            log = os.path.join(home, "log")
            with open(log, "w") as out:
                env = {"PATH": os.environ["PATH"], "HOME": home, "DISPLAY": display}
                dialog = subprocess.Popen(["xscreensaver-settings", "--debug"], env=env, stdin=subprocess.DEVNULL,
                                          stdout=out, stderr=subprocess.STDOUT)
            wanted = f"reading {path}"
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                with open(log) as f:
                    text = f.read()
                if wanted in text:
                    return
                check(dialog.poll() is None, "xscreensaver-settings ended: " + text[-1000:])
                time.sleep(0.1)
            raise Failure(f"xscreensaver-settings never read {path}:\n{text[-1500:]}")
        finally:
            if dialog is not None and dialog.poll() is None:
                dialog.kill()
                dialog.wait(timeout=10)
            if server is not None:
                server.close()


def step_files(_source, package_dir, _dist_dir, version):
    require_root("package_files")
    for package in PACKAGES:
        check(installed_version(package) == version, f"{package} is not installed: package_install installs it")
    listed = set(run("dpkg", "-L", "lumivex").stdout.split())
    record_listed = set(run("dpkg", "-L", "lumivex-record").stdout.split())
    record_expected = ["/usr/bin/lumivex-record", "/usr/share/man/man1/lumivex-record.1.gz",
                       "/usr/share/doc/lumivex-record/copyright", "/usr/share/doc/lumivex-record/changelog.gz"]
    missing = [path for path in record_expected if path not in record_listed or not os.path.lexists(path)]
    check(not missing, "dpkg -L lumivex-record lacks, or the disk lacks: " + ", ".join(missing))
    check("/usr/bin/lumivex-record" not in listed, "lumivex holds the recorder")
    expected = [
        "/usr/bin/lumivex", "/usr/bin/lumivex-xscreensaver-add",
        f"{HACK_DIR}/lumivex",
        "/usr/share/xscreensaver/config/lumivex.xml",
        "/usr/share/applications/screensavers/lumivex.desktop",
        "/usr/share/applications/lumivex.desktop",
        "/usr/share/man/man6/lumivex.6.gz", "/usr/share/man/man1/lumivex-xscreensaver-add.1.gz",
        "/usr/share/doc/lumivex/copyright", "/usr/share/doc/lumivex/changelog.gz",
        "/usr/share/doc/lumivex/README.Debian",
    ]
    sizes = (32, 48, 64, 128, 256)
    expected += [f"/usr/share/icons/hicolor/{n}x{n}/apps/lumivex.png" for n in sizes]
    # The MS-DOS program and the web page, when the package's build made them.
    if os.path.exists(os.path.join(package_dir, "dos", "LUMIVEX.COM")):
        expected.append("/usr/share/lumivex/LUMIVEX.COM")
    if os.path.exists(os.path.join(package_dir, "web", "lumivex.wasm")):
        expected += [f"/usr/share/lumivex/web/{f}" for f in ("index.html", "lumivex.js", "lumivex.wasm")]
    missing = [path for path in expected if path not in listed or not os.path.lexists(path)]
    check(not missing, "dpkg -L lumivex lacks, or the disk lacks: " + ", ".join(missing))

    # The hack is a program of its own, which loads neither SDL nor what
    # SDL links, only Xlib and XCB.
    hack = f"{HACK_DIR}/lumivex"
    check(os.path.isfile(hack) and not os.path.islink(hack) and os.access(hack, os.X_OK),
          f"{hack} is not a program of its own")
    loaded = needed_libraries(hack)
    check("libX11.so.6" in loaded and not [n for n in loaded if "SDL" in n], f"{hack} loads {loaded}")
    check_settings_file("/usr/share/xscreensaver/config/lumivex.xml")
    # MATE's screensaver puts its hack folders after the user's PATH, where
    # `lumivex` is the desktop program: its entry names the hack's path.
    saver = desktop_entry("/usr/share/applications/screensavers/lumivex.desktop")
    check(saver.get("Exec") == f"{hack} --root" and saver.get("TryExec") == hack
          and "Screensaver" in saver.get("Categories", "").split(";"), f"the screensaver entry: {saver}")
    launcher = desktop_entry("/usr/share/applications/lumivex.desktop")
    check(launcher.get("Exec") == "lumivex" and launcher.get("Icon") == "lumivex", f"the launcher: {launcher}")
    # The launcher validates cleanly; the screensaver entry's category is one
    # only screensavers use, which desktop-file-validate hints about.
    for entry, clean in (("/usr/share/applications/lumivex.desktop", True),
                         ("/usr/share/applications/screensavers/lumivex.desktop", False)):
        validate = run("desktop-file-validate", entry)
        check(validate.returncode == 0 and (not clean or not validate.stdout.strip()),
              "desktop-file-validate: " + validate.stdout)
    for n in sizes:
        size = png_size(f"/usr/share/icons/hicolor/{n}x{n}/apps/lumivex.png")
        check(size == (n, n), f"the {n}x{n} icon is {size}")
    for page in ("lumivex", "lumivex-record", "lumivex-xscreensaver-add"):
        check(run("man", "-w", page).returncode == 0, f"man does not find {page}")

    # The installed command names the installed hack by name: XScreenSaver
    # finds it in its own hack folder.
    with tempfile.TemporaryDirectory() as home:
        result = run("/usr/bin/lumivex-xscreensaver-add", env={"HOME": home, "PATH": os.environ["PATH"]})
        check(result.returncode == 0 and result.stderr == "", "lumivex-xscreensaver-add: " + result.stderr)
        with open(os.path.join(home, ".xscreensaver")) as f:
            text = f.read()
        check(re.search(r"^\t+lumivex --root\s+\\n$", text, re.M), "the entry is not 'lumivex --root'")

    check_settings_dialog_reads("/usr/share/xscreensaver/config/lumivex.xml")
    print(f"{len(expected) + len(record_expected)} files in place; the settings dialog reads lumivex.xml")


# ---- running -------------------------------------------------------------------

def still_drawing(process, server, what):
    """Fails unless process runs and the screen of server shows a picture
    that changes within a few seconds."""
    check(process.poll() is None, f"{what} ended ({process.returncode})")
    first = server.screenshot()
    deadline = time.monotonic() + 5
    while True:
        time.sleep(0.2)
        shot = server.screenshot()
        if any(shot.rgb) and shot.rgb != first.rgb:
            return shot
        check(time.monotonic() < deadline, f"{what} no longer draws")


def step_running(_source, package_dir, dist_dir, version):
    """What a user's session sees while the package changes under it: the
    programs it started run from files that dpkg replaces, then removes."""
    require_root("package_running")
    check(installed_version("lumivex") == version, "lumivex is not installed: package_install installs it")
    deb = deb_path(dist_dir, version)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    servers = [XServer((800, 600)), XServer((800, 600))]
    programs = []
    try:
        programs.append(subprocess.Popen([f"{HACK_DIR}/lumivex", "--root"], env=servers[0].env,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        programs.append(subprocess.Popen(["/usr/bin/lumivex", "--window"], env=servers[1].env,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        names = ("the installed hack", "lumivex --window")
        for process, server, name in zip(programs, servers, names):
            still_drawing(process, server, name)
        result = run("apt-get", *APT_WAITS, "install", "-y", "--no-install-recommends", "--reinstall", deb, env=env)
        check(result.returncode == 0, "apt-get install --reinstall failed:\n" + result.stderr)
        for process, server, name in zip(programs, servers, names):
            still_drawing(process, server, name + " after the package was installed again")
        result = run("apt-get", *APT_WAITS, "purge", "-y", "lumivex", env=env)
        check(result.returncode == 0, "apt-get purge failed:\n" + result.stderr)
        check(not os.path.lexists(f"{HACK_DIR}/lumivex"), "the hack is still there after the purge")
        for process, server, name in zip(programs, servers, names):
            still_drawing(process, server, name + " after the package was purged")
        for process, name in zip(programs, names):
            process.terminate()
            out, err = process.communicate(timeout=10)
            check(process.returncode == -15, f"{name} ended with {process.returncode} on SIGTERM")
            check(not err.strip(), f"{name} said: {err.decode(errors='replace')}")
    finally:
        for process in programs:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)
        for server in servers:
            server.close()
        if installed_version("lumivex") != version:
            result = run("apt-get", *APT_WAITS, "install", "-y", "--no-install-recommends", deb, env=env)
            check(result.returncode == 0, "apt-get install failed:\n" + result.stderr)
    print("both kept drawing through the package's reinstall and purge; installed again")


STEPS = {"control": step_control, "lintian": step_lintian, "install": step_install, "files": step_files,
         "running": step_running, "remove": step_remove}


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in STEPS:
        print(__doc__, file=sys.stderr)
        return 2
    step, source, build_dir, dist_dir, version = sys.argv[1:]
    try:
        release_test.require_release(source, dist_dir)
        STEPS[step](source, build_dir, dist_dir, version)
    except release_test.Skip as reason:
        print(f"SKIP package_{step}: {reason}")
        return SKIPPED
    except (Failure, subprocess.TimeoutExpired, OSError, ET.ParseError) as failure:
        print(f"FAIL package_{step}: {failure}", file=sys.stderr)
        return 1
    print(f"ok package_{step}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
