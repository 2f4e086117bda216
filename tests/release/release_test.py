#!/usr/bin/env python3
"""The downloads of a release, as their users meet them; one step per CTest
test.

build        runs scripts/release.sh once into BUILD and DIST, signed with a
             throw-away self-signed certificate: every download is there
             under its name, SHA256SUMS verifies them all (the signed ones
             as signed), each holds the licence, and the installer and the
             programs in the zip carry signatures that osslsigncode verifies
reproducible two releases of the commit checked out, from two clones: the
             second in a folder with a space, started from another folder,
             building outside the clone, with another umask, locale, time
             zone and (as root) user; the same SHA256SUMS, or diffoscope's
             report of what differs
rpm          the RPM packages lumivex and lumivex-record: their fields (URL,
             vendor, licence, not relocatable), the project's changelog,
             Suggests, requirements (no FFmpeg library among them), the
             Debian packages' files but Debian's own, and the hacks.conf.d
             entry; the scriptlets run update-xscreensaver-hacks only where
             there is one; rpmlint finds no error but the missing signature;
             rpm installs, verifies and erases them in a root of their own;
             the recorder says videos are not built in, and its --help and
             manual page name no video option
windows_zip  the portable Windows zip: its programs with their resources read
             back, the readme and licence with CR LF line ends
installer    the Windows installer under Wine, silently: the files (the
             uninstaller signed; it and setup DPI-aware, the maintainers
             their company), the uninstall entry, the screensaver
             setting, Lumivex.scr /s from the system folder showing the
             recorder's frames and ending on a key;
             then the uninstaller leaves nothing of Lumivex behind, removes
             nothing else and leaves the setting right: for a screensaver
             chosen before, none, one chosen after installing, and two
             installations
installer_running
             setup and the uninstaller, silently, with each Lumivex program
             running (and with nothing): an upgrade from an older version
             built here, a repair, an uninstall; each ends what runs, replaces
             every file or removes them all, and keeps the user's settings
             and chosen screensaver; with a program holding a file that does
             not end, they change nothing and end with status 2
web_zip      the web zip unpacked is the built page, and runs in Chromium
dos_zip      LUMIVEX.COM identical to the build's, 8.3 names, DOS line ends
source       the source archive builds as scripts/run.sh builds it, and cpack
             packages that build; then the README's install commands
             install what the two Debian packages hold, and cpack makes both
             in the folder they build

Usage: release_test.py STEP SOURCE_DIR BUILD DIST VERSION [STEP ARGUMENTS]
  installer: LUMIVEX_RECORD FIND_FRAME
  installer_running: WIN32_PROBE
  web_zip:   NODE WEB_TESTS_DIR LUMIVEX_RECORD FIND_FRAME CHROMIUM
"""
import gzip
import os
import re
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

from x_screen import Failure, check
import pe_resources
import resources_test
import win32_e2e


SKIPPED = 77


def run(*args, timeout=600, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=timeout, **kwargs)


def is_git_clone(source):
    """release.sh makes the source archive with git archive: it runs only in
    a clone (not, say, in the source archive unpacked)."""
    try:
        top = run("git", "-C", source, "rev-parse", "--show-toplevel", timeout=60).stdout.strip()
        head = run("git", "-C", source, "rev-parse", "-q", "--verify", "HEAD", timeout=60)
    except OSError:  # no git
        return False
    return top == os.path.realpath(source) and head.returncode == 0


class Skip(Exception):
    pass


def require_release(source, dist):
    """Skips a step when release_build was skipped for want of a clone."""
    if not os.path.exists(os.path.join(dist, "SHA256SUMS")) and not is_git_clone(source):
        raise Skip(f"{source} is no git clone, so scripts/release.sh made no downloads")


def downloads(version, arch):
    """The file names release.sh writes, by what they are."""
    return {
        "deb": f"lumivex_{version}_{arch}.deb",
        "record_deb": f"lumivex-record_{version}_{arch}.deb",
        "rpm": f"lumivex-{version}-1.x86_64.rpm",
        "record_rpm": f"lumivex-record-{version}-1.x86_64.rpm",
        "setup": f"lumivex-{version}-windows-x64-setup.exe",
        "windows": f"lumivex-{version}-windows-x64.zip",
        "web": f"lumivex-{version}-web.zip",
        "dos": f"lumivex-{version}-dos.zip",
        "source": f"lumivex-{version}.tar.gz",
    }


def deb_arch():
    return run("dpkg", "--print-architecture").stdout.strip()


def words(text):
    return " ".join(text.split())


def licence_faults(text, source):
    """What a download's licence text lacks: the MIT licence of LICENSE,
    whole, and the font's licence."""
    with open(os.path.join(source, "LICENSE")) as f:
        mit = f.read()
    with open(os.path.join(source, "platform", "vga", "FONT-LICENSE")) as f:
        font = f.read()
    found = []
    if words(mit) not in words(text):
        found.append("the MIT licence of LICENSE is not in it whole")
    if words(font) not in words(text):
        found.append("the font's licence is not in it")
    return found


def debian_copyright_faults(text, source):
    """The same for a DEP-5 copyright file, whose licence texts are folded
    (each line indented, blank lines written as '.')."""
    unfolded = "\n".join("" if line.strip() == "." else line for line in text.splitlines())
    with open(os.path.join(source, "LICENSE")) as f:
        mit = f.read().split("\n\n", 2)[2]  # after the title and the copyright line
    found = []
    if words(mit) not in words(unfolded):
        found.append("the MIT licence's text is not in it")
    if not re.search(r"^License: (Expat|MIT)$", text, re.M):
        found.append("no License: field naming the MIT (Expat) licence")
    if "Copyright (c) 2026 The Lumivex maintainers" not in text and "2026 The Lumivex maintainers" not in text:
        found.append("no copyright line for the Lumivex maintainers")
    return found


def check_crlf(data, what):
    check(data.count(b"\n") > 0 and data.count(b"\r\n") == data.count(b"\n") and b"\r\r" not in data,
          f"{what} does not have CR LF line ends throughout")


def unpack(zip_path, into):
    with zipfile.ZipFile(zip_path) as z:
        bad = z.testzip()
        check(bad is None, f"{zip_path}: {bad} is damaged")
        z.extractall(into)
        return sorted(z.namelist())


def read(path):
    with open(path, "rb") as f:
        return f.read()


def rpm_file(rpm, wanted):
    """The contents of one file of an RPM package, read from the cpio (newc)
    archive rpm2cpio makes of its payload."""
    archive = subprocess.run(["rpm2cpio", rpm], capture_output=True, timeout=120, check=True).stdout
    pos = 0
    while archive[pos:pos + 6] == b"070701":
        fields = [int(archive[pos + 6 + 8 * i:pos + 14 + 8 * i], 16) for i in range(13)]
        size, name_size = fields[6], fields[11]
        name_at = pos + 110
        name = archive[name_at:name_at + name_size - 1].decode()
        data_at = (name_at + name_size + 3) & ~3
        if name.lstrip(".") == wanted:
            return archive[data_at:data_at + size]
        if name == "TRAILER!!!":
            break
        pos = (data_at + size + 3) & ~3
    raise Failure(f"{rpm} holds no {wanted}")


# ---- build ---------------------------------------------------------------------

def signing_dir(build):
    """Where release_build keeps the throw-away certificate it signs with."""
    return os.path.join(os.path.dirname(build), "signing")


SIGNING_PASSWORD = "throw-away"


def make_certificate(folder):
    """A self-signed code-signing certificate and its key, as cert.pem and,
    with the key, cert.pfx (password SIGNING_PASSWORD)."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    key, cert, pfx = (os.path.join(folder, n) for n in ("key.pem", "cert.pem", "cert.pfx"))
    made = run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "30",
               "-subj", "/CN=Lumivex test signing/O=The Lumivex maintainers", "-addext", "extendedKeyUsage=codeSigning")
    check(made.returncode == 0, "openssl req: " + made.stderr)
    packed = run("openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pfx, "-passout", "env:PFX_PASS",
                 env=dict(os.environ, PFX_PASS=SIGNING_PASSWORD))
    check(packed.returncode == 0, "openssl pkcs12: " + packed.stderr)
    return pfx


def installer_resource_faults(path):
    """What setup or the uninstaller lacks of its resources: the maintainers
    as the company, a manifest declaring DPI awareness."""
    pe = pe_resources.PE(path)
    found = []
    company = pe.version_strings().get("CompanyName")
    if company != resources_test.COMPANY:
        found.append(f"{os.path.basename(path)}: CompanyName {company!r}")
    manifest = b"".join(pe.of_type(pe_resources.RT_MANIFEST).values()).decode("utf-8", "replace")
    if not re.search(r"<dpiAware[^>]*>\s*true", manifest):
        found.append(f"{os.path.basename(path)}: its manifest declares no DPI awareness")
    return found


def signature_faults(path, build):
    """What osslsigncode finds wrong with path's signature, checked against
    release_build's certificate: [] when it verifies."""
    result = run("osslsigncode", "verify", "-CAfile", os.path.join(signing_dir(build), "cert.pem"), "-in", path)
    if result.returncode == 0 and "Signature verification: ok" in result.stdout:
        return []
    said = (result.stdout + result.stderr).strip().splitlines()
    return [f"{os.path.basename(path)}: its signature does not verify ({said[-1] if said else 'no output'})"]


def unsigned(path, tmp):
    """The bytes of the signed program path without its signature."""
    out = os.path.join(tmp, os.path.basename(path) + ".unsigned")
    result = run("osslsigncode", "remove-signature", "-in", path, "-out", out)
    check(result.returncode == 0, f"osslsigncode remove-signature {path}: {result.stdout}{result.stderr}")
    return read(out)


def step_build(source, build, dist, version):
    if not is_git_clone(source):
        raise Skip(f"{source} is no git clone: scripts/release.sh needs one for the source archive")
    os.makedirs(os.path.dirname(build), exist_ok=True)
    shutil.rmtree(build, ignore_errors=True)
    shutil.rmtree(dist, ignore_errors=True)
    pfx = make_certificate(signing_dir(build))
    start = time.monotonic()
    # The password comes from the environment, as a maintainer may give it.
    result = run(os.path.join(source, "scripts", "release.sh"), "--no-deps", "--build-dir", build, "--dist", dist,
                 "--sign", pfx, timeout=1200, env=dict(os.environ, LUMIVEX_SIGN_PASSWORD=SIGNING_PASSWORD))
    print(result.stdout + result.stderr, end="")
    check(result.returncode == 0, "scripts/release.sh failed")
    print(f"scripts/release.sh took {time.monotonic() - start:.1f} s")

    names = downloads(version, deb_arch())
    present = sorted(os.listdir(dist))
    check(present == sorted(list(names.values()) + ["SHA256SUMS"]), f"dist/ holds {present}")

    # SHA256SUMS verifies, and names every download once.
    verify = run("sha256sum", "--strict", "-c", "SHA256SUMS", cwd=dist)
    check(verify.returncode == 0, "sha256sum -c SHA256SUMS: " + verify.stdout + verify.stderr)
    summed = sorted(line.split(None, 1)[1].lstrip("*") for line in read(os.path.join(dist, "SHA256SUMS"))
                    .decode().splitlines())
    check(summed == sorted(names.values()), f"SHA256SUMS names {summed}")

    # The licence in every download (the installer's is checked where it installs it).
    faults = {}
    with tempfile.TemporaryDirectory() as tmp:
        deb_tree = os.path.join(tmp, "deb")
        check(run("dpkg-deb", "-x", os.path.join(dist, names["deb"]), deb_tree).returncode == 0, "dpkg-deb -x")
        copyright_path = "usr/share/doc/lumivex/copyright"
        faults["deb"] = debian_copyright_faults(read(os.path.join(deb_tree, copyright_path)).decode(), source)
        faults["rpm"] = debian_copyright_faults(
            rpm_file(os.path.join(dist, names["rpm"]), "/" + copyright_path).decode(), source)
        record_copyright = "usr/share/doc/lumivex-record/copyright"
        record_tree = os.path.join(tmp, "record-deb")
        check(run("dpkg-deb", "-x", os.path.join(dist, names["record_deb"]), record_tree).returncode == 0,
              "dpkg-deb -x")
        faults["record_deb"] = debian_copyright_faults(read(os.path.join(record_tree, record_copyright)).decode(),
                                                       source)
        faults["record_rpm"] = debian_copyright_faults(
            rpm_file(os.path.join(dist, names["record_rpm"]), "/" + record_copyright).decode(), source)
        for kind, licence in (("windows", f"lumivex-{version}-windows-x64/LICENSE.txt"),
                              ("web", f"lumivex-{version}-web/LICENSE.txt"), ("dos", "LICENSE.TXT")):
            tree = os.path.join(tmp, kind)
            unpack(os.path.join(dist, names[kind]), tree)
            faults[kind] = licence_faults(read(os.path.join(tree, licence)).decode(), source)
        with tarfile.open(os.path.join(dist, names["source"])) as tar:
            member = tar.extractfile(f"lumivex-{version}/LICENSE")
            check(member is not None, "the source archive has no LICENSE")
            faults["source"] = [] if member.read() == read(os.path.join(source, "LICENSE")) else [
                "its LICENSE is not the tree's"]
        # Signed: the installer, and the programs in the zip (the uninstaller
        # is checked where the installer puts it).
        faults["setup"] = signature_faults(os.path.join(dist, names["setup"]), build)
        for program in ("lumivex.exe", "Lumivex.scr"):
            faults["windows"] += signature_faults(
                os.path.join(tmp, "windows", f"lumivex-{version}-windows-x64", program), build)
    found = [f"{names[kind]}: {fault}" for kind, list_ in faults.items() for fault in list_]
    check(not found, "; ".join(found))
    print(f"{len(names)} downloads and SHA256SUMS, which verifies; the licence in each; the installer, "
          "lumivex.exe and Lumivex.scr signed")


# ---- rpm -----------------------------------------------------------------------

def rpm_query(rpm, fmt):
    result = run("rpm", "-qp", "--qf", fmt, rpm)
    check(result.returncode == 0, "rpm -qp: " + result.stderr)
    return result.stdout


def deb_files(deb):
    """The files and links of a Debian package, without its folders."""
    found = set()
    for line in run("dpkg-deb", "-c", deb).stdout.splitlines():
        fields = line.split()
        if not fields[0].startswith("d"):
            found.add(fields[5].lstrip("."))
    return found


# What only the Debian packages hold (Debian's changelog, README.Debian), and
# what only the RPM package lumivex holds.
DEBIAN_ONLY = re.compile(r"^/usr/share/doc/[^/]+/(changelog\.gz|README\.Debian)$")
RPM_ONLY = {"/usr/share/xscreensaver/hacks.conf.d/lumivex.conf"}
VIDEO_OPTIONS = ("--video", "--scale", "--crf")


def changelog_entries(source):
    """The project's changelog as (version, (weekday, month, day, year), its
    text's words) per entry, newest first."""
    text = read(os.path.join(source, "packaging", "changelog")).decode()
    entries = []
    for version, body, weekday, day, month, year in re.findall(
            r"^\S+ \(([^)]+)\)[^\n]*\n(.*?)^ -- .+?  (\w{3}), +(\d+) (\w{3}) (\d{4}) ", text, re.M | re.S):
        items = [re.sub(r"^\* ", "", line.strip()) for line in body.splitlines() if line.strip()]
        entries.append((version, (weekday, month, str(int(day)), year), words(" ".join(items))))
    return entries


def check_rpm_changelog(rpm, source):
    """rpm --changelog holds the project's changelog, entry for entry."""
    text = run("rpm", "-qp", "--changelog", rpm).stdout
    check("CPack" not in text, f"the changelog is CPack's placeholder: {text!r}")
    got = []
    for entry in re.split(r"\n(?=\* )", text.strip()):
        head, *lines = entry.splitlines()
        found = re.match(r"^\* (\w{3}) (\w{3}) (\d+) (\d{4}) .+ - (\S+)-1$", head)
        check(found, f"rpm --changelog: an entry starts {head!r}")
        *date, version = found.groups()
        got.append((version, tuple(date),
                    words(" ".join(re.sub(r"^- ", "", line.strip()) for line in lines if line.strip()))))
    expected = changelog_entries(source)
    check(expected and got == expected, f"rpm --changelog: {got}, expected from packaging/changelog: {expected}")


def check_scriptlets(rpm):
    """After installing and removing it runs update-xscreensaver-hacks where
    there is one, once, and does nothing, successfully, where there is none."""
    for tag in ("POSTIN", "POSTUN"):
        script = rpm_query(rpm, f"%{{{tag}}}")
        check(script.strip() and script.strip() != "(none)", f"{rpm} has no {tag} scriptlet")
        with tempfile.TemporaryDirectory() as tmp:
            fake = os.path.join(tmp, "bin", "update-xscreensaver-hacks")
            os.mkdir(os.path.dirname(fake))
            calls = os.path.join(tmp, "calls")
            with open(fake, "w") as f:
                f.write(f"#!/bin/sh\necho \"$@\" >> '{calls}'\n")
            os.chmod(fake, 0o755)
            for path, wanted in ((os.path.dirname(fake) + ":/usr/bin:/bin", ["\n"]), ("/usr/bin:/bin", [])):
                if os.path.exists(calls):
                    os.unlink(calls)
                result = run("sh", "-ec", script, env={"PATH": path})
                made = open(calls).readlines() if os.path.exists(calls) else []
                check(result.returncode == 0 and made == wanted,
                      f"the {tag} scriptlet with PATH={path}: status {result.returncode}, "
                      f"update-xscreensaver-hacks run {len(made)} times")


def check_rpmlint(rpms):
    """rpmlint: no errors but the missing signature."""
    result = run("rpmlint", *rpms)
    print(result.stdout, end="")
    errors = [line for line in result.stdout.splitlines()
              if re.match(r"^\S+: E: ", line) and not re.match(r"^\S+: E: no-signature\b", line)]
    check("rpmlint:" in result.stdout or "packages" in result.stdout, "rpmlint did not run: " + result.stderr)
    check(not errors, "rpmlint reports errors:\n" + "\n".join(errors))


def step_rpm(source, _build, dist, version):
    names = downloads(version, deb_arch())
    packages = (("lumivex", names["rpm"], names["deb"]), ("lumivex-record", names["record_rpm"], names["record_deb"]))
    deb_homepage = run("dpkg-deb", "-f", os.path.join(dist, names["deb"]), "Homepage").stdout.strip()
    entries = {}
    for name, rpm_name, deb_name in packages:
        rpm = os.path.join(dist, rpm_name)
        info = run("rpm", "-qip", rpm)
        check(info.returncode == 0, "rpm -qip: " + info.stderr)
        print(info.stdout, end="")
        fields = dict(re.findall(r"^(\w[\w ]*?)\s*: (.*)$", info.stdout, re.M))
        wanted = {"Name": name, "Version": version, "Release": "1", "Architecture": "x86_64", "License": "MIT",
                  "URL": deb_homepage, "Vendor": "The Lumivex maintainers"}
        for key, value in wanted.items():
            check(fields.get(key, "").strip() == value,
                  f"{rpm_name}: rpm -qip: {key} is {fields.get(key)!r}, expected {value!r}")
        check(fields.get("Summary") and len(info.stdout.split("Description :", 1)[1].split()) > 30,
              f"{rpm_name}: no summary or no long description")
        prefixes = rpm_query(rpm, "[%{PREFIXES}\n]").split()
        check(not prefixes, f"{rpm_name} is relocatable: prefixes {prefixes}")
        check_rpm_changelog(rpm, source)

        # The Debian package's files but Debian's own, and the RPM's own.
        rpm_entries = {}
        for line in rpm_query(rpm, "[%{FILEMODES:perms} %{FILENAMES} %{FILELINKTOS}\n]").splitlines():
            mode, path, *target = line.split(" ")
            rpm_entries[path] = (mode[0], " ".join(target))
        rpm_files = {p for p, (kind, _) in rpm_entries.items() if kind != "d"}
        deb = deb_files(os.path.join(dist, deb_name))
        expected = {p for p in deb if not DEBIAN_ONLY.match(p)} | (RPM_ONLY if name == "lumivex" else set())
        check(any(DEBIAN_ONLY.match(p) for p in deb), f"{deb_name} has no Debian changelog")
        check(rpm_files == expected, f"only in {rpm_name}: {sorted(rpm_files - expected)}; "
              f"only in {deb_name}: {sorted(expected - rpm_files)}")
        # Folders every system has are not the package's.
        owned = sorted(p for p, (kind, _) in rpm_entries.items() if kind == "d")
        for common in ("/usr", "/usr/bin", "/usr/share", "/usr/share/man", "/usr/share/man/man1", "/usr/share/doc",
                       "/usr/share/icons/hicolor", "/usr/lib/.build-id"):
            check(common not in owned, f"{rpm_name} owns {common}")
        check(not any(p.startswith("/usr/lib/.build-id") for p in rpm_entries), f"{rpm_name} holds .build-id links")
        licences = run("rpm", "-qLp", rpm).stdout.split()
        check(licences == [f"/usr/share/doc/{name}/copyright"], f"{rpm_name}: its licence files are {licences}")

        requires = rpm_query(rpm, "[%{REQUIRENAME}\n]").split()
        # Other systems ship other FFmpeg versions: the recorder is built
        # without --video, so that it installs there.
        ffmpeg = [r for r in requires if re.match(r"lib(av[a-z]*|swscale)\.so", r)]
        check(not ffmpeg, f"{rpm_name} requires FFmpeg's libraries {ffmpeg}")
        needs = {"lumivex": ("libSDL2-2.0.so.0()(64bit)", "libX11.so.6()(64bit)"),
                 "lumivex-record": ("libpng16.so.16()(64bit)", "libgif.so.7()(64bit)")}[name]
        for library in needs:
            check(library in requires, f"{rpm_name} does not require {library}: {requires}")
        entries[name] = rpm_entries
        print(f"{rpm_name}: {len(rpm_files)} files, {deb_name}'s but Debian's own; requires {len(requires)}")

    lumivex_rpm = os.path.join(dist, names["rpm"])
    for path in ("/usr/bin/lumivex", "/usr/bin/lumivex-xscreensaver-add", "/usr/libexec/xscreensaver/lumivex"):
        check(entries["lumivex"].get(path, ("",))[0] == "-", f"{path} is not a file of lumivex")
    check(entries["lumivex-record"].get("/usr/bin/lumivex-record", ("",))[0] == "-",
          "/usr/bin/lumivex-record is not a file of lumivex-record")
    suggests = set(rpm_query(lumivex_rpm, "[%{SUGGESTNAME}\n]").split())
    check(suggests == {"xscreensaver", "lumivex-record"}, f"lumivex suggests {suggests}")
    entry = rpm_file(lumivex_rpm, "/usr/share/xscreensaver/hacks.conf.d/lumivex.conf").decode()
    check(re.fullmatch(r"\t*lumivex --root\s*\\n\\\n", entry), f"its hacks.conf.d entry is {entry!r}")
    check_scriptlets(lumivex_rpm)
    # The same desktop program as the Debian package's (rpmbuild strips it
    # once more, of its .comment section): the same GNU build ID.
    with tempfile.TemporaryDirectory() as tree:
        check(run("dpkg-deb", "-x", os.path.join(dist, names["deb"]), tree).returncode == 0, "dpkg-deb -x")
        with open(os.path.join(tree, "from-rpm"), "wb") as f:
            f.write(rpm_file(lumivex_rpm, "/usr/bin/lumivex"))
        ids = [re.findall(r"Build ID: (\w+)", run("readelf", "-n", path).stdout)
               for path in (os.path.join(tree, "from-rpm"), os.path.join(tree, "usr/bin/lumivex"))]
        check(ids[0] and ids[0] == ids[1], f"the RPM's /usr/bin/lumivex is not the Debian package's: build IDs {ids}")
    check_rpmlint([lumivex_rpm, os.path.join(dist, names["record_rpm"])])

    # Installed with rpm into a root of its own (without the system's
    # libraries, hence --nodeps, nor a shell for the scriptlets, checked
    # above), verified, and erased again.
    rpms = [os.path.join(dist, names[k]) for k in ("rpm", "record_rpm")]
    with tempfile.TemporaryDirectory(prefix="lumivex-rpm-") as root:
        rpm_root = ["rpm", "--root", root, "--dbpath", "/var/lib/rpm"]
        for step in (["--initdb"], ["-i", "--nodeps", "--noscripts", *rpms],
                     ["-V", "--nodeps", "lumivex", "lumivex-record"]):
            result = run(*rpm_root, *step)
            check(result.returncode == 0, f"rpm {' '.join(step)}: {result.stdout}{result.stderr}")
        for path in set().union(*entries.values()):
            check(os.path.lexists(root + path), f"rpm -i did not install {path}")
        # The hack, a program of its own, is the Debian package's.
        hack = os.path.join(root, "usr/libexec/xscreensaver/lumivex")
        check(os.path.isfile(hack) and not os.path.islink(hack), "the installed hack is not a program of its own")
        with tempfile.TemporaryDirectory() as tree:
            check(run("dpkg-deb", "-x", os.path.join(dist, names["deb"]), tree).returncode == 0, "dpkg-deb -x")
            ids = [re.findall(r"Build ID: (\w+)", run("readelf", "-n", path).stdout)
                   for path in (hack, os.path.join(tree, "usr/libexec/xscreensaver/lumivex"))]
        check(ids[0] and ids[0] == ids[1], f"the RPM's hack is not the Debian package's: build IDs {ids}")
        # Its recorder, run on this system's libraries, refuses --video in one
        # line and writes nothing; its --help and manual page name no video
        # option.
        recorder = os.path.join(root, "usr/bin/lumivex-record")
        work = os.path.join(root, "work")
        os.mkdir(work)
        result = run(recorder, "--seed", "1", "--frames", "2", "--video", "v.mkv", cwd=work, timeout=60)
        check(result.returncode == 2 and result.stderr.count("\n") == 1 and "videos are not built in" in result.stderr,
              f"lumivex-record --video: status {result.returncode}, {result.stderr!r}")
        check(not os.listdir(work), f"lumivex-record --video wrote {os.listdir(work)}")
        help_text = run(recorder, "--help", timeout=60).stdout
        with gzip.open(os.path.join(root, "usr/share/man/man1/lumivex-record.1.gz"), "rt") as f:
            page = f.read()
        for option in VIDEO_OPTIONS:
            check(option not in help_text, f"the RPM's lumivex-record --help lists {option}")
            check(option.replace("-", "\\-") not in page, f"the RPM's lumivex-record manual page names {option}")
        page_path = os.path.join(work, "lumivex-record.1")
        with open(page_path, "w") as f:
            f.write(page)
        man_test = os.path.join(source, "tests", "package", "man_pages_test.py")
        for step in (["options", page_path, recorder],
                     ["built", os.path.join(source, "packaging", "man", "lumivex-record.1.in"), page_path, version,
                      recorder]):
            result = run(sys.executable, man_test, *step)
            check(result.returncode == 0, "the RPM's manual page against its recorder: " + result.stdout + result.stderr)
        shutil.rmtree(work)
        result = run(*rpm_root, "-e", "lumivex", "lumivex-record")
        check(result.returncode == 0, f"rpm -e: {result.stdout}{result.stderr}")
        left = sorted(p for p in set().union(*entries.values()) if os.path.lexists(root + p))
        check(not left, f"rpm -e left {left}")
    print("both install, verify and erase; the recorder names no video option and refuses --video")


# ---- the Windows zip ----------------------------------------------------------

def step_windows_zip(_source, build, dist, version):
    names = downloads(version, deb_arch())
    top = f"lumivex-{version}-windows-x64"
    with tempfile.TemporaryDirectory() as tmp:
        listed = unpack(os.path.join(dist, names["windows"]), tmp)
        files = sorted(n for n in listed if not n.endswith("/"))
        wanted = sorted(f"{top}/{f}" for f in ("LICENSE.txt", "Lumivex.scr", "README.txt", "lumivex.exe"))
        check(files == wanted, f"the zip holds {files}")
        folder = os.path.join(tmp, top)
        for text in ("README.txt", "LICENSE.txt"):
            check_crlf(read(os.path.join(folder, text)), text)
        readme = read(os.path.join(folder, "README.txt")).decode()
        check(f"Version {version}." in readme and "Install" in readme and "LICENSE.txt" in readme,
              "README.txt does not give the version, how to install and where the licence is")
        found = []
        for file, description, string1 in resources_test.PROGRAMS:
            found += [f"{file}: {fault}" for fault in resources_test.faults(
                os.path.join(folder, file), version, os.path.join(build, "tools", "icon"), description, string1)]
            check(unsigned(os.path.join(folder, file), tmp) == read(os.path.join(build, "win32", file)),
                  f"{file} is not the build's, signed")
        check(not found, "; ".join(found))
    print("Lumivex.scr and lumivex.exe with their icon, version and name; README.txt and LICENSE.txt in CR LF")


# ---- the Windows installer under Wine -----------------------------------------

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumivex"
DESKTOP_KEY = r"Control Panel\Desktop"
# Wine's own records (its menu entries for shortcuts, device timestamps) are
# not Windows' and not the installer's.
WINE_OWN = ("Software\\Wine\\",)
# What Wine itself runs beside the programs, as win32_e2e.program_name names them.
WINE_PROGRAMS = {"wineserver", "wineserver64", "services.exe", "winedevice.exe", "plugplay.exe", "explorer.exe", "svchost.exe",
                 "rpcss.exe", "conhost.exe", "wine64-preloader", "wine-preloader", "winemenubuilder.exe", "tabtip.exe"}
# Where installers write; the rest (hardware, Wine's session) comes and goes.
INSTALLERS_KEYS = ("HKLM\\Software", "HKCU\\")


def read_registry(path):
    """A file reg export wrote as {key: {value name: data as written}}."""
    keys, current = {}, None
    with open(path, encoding="utf-16", errors="replace") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("["):
                name = line[1:line.rindex("]")]
                for long, short in (("HKEY_LOCAL_MACHINE", "HKLM"), ("HKEY_CURRENT_USER", "HKCU")):
                    if name.split("\\", 1)[0] == long:
                        name = short + name[len(long):]
                current = keys.setdefault(name, {})
            elif current is not None and line.startswith(("\"", "@")) and "=" in line:
                if line.startswith("@"):
                    name, data = "@", line[2:]
                else:
                    match = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)$', line)
                    if not match:
                        continue
                    name, data = unescape(match.group(1)), match.group(2)
                current[name] = data
    return keys


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


def string_value(data):
    check(data.startswith('"') and data.endswith('"'), f"not a string value: {data}")
    return unescape(data[1:-1])


class WineMachine:
    """A Wine prefix of the test's own, with an X server, as a Windows
    machine: its files read from the prefix, its registry as reg exports it."""

    def __init__(self, tmp, recorder, find_frame):
        self.prefix = os.path.join(tmp, "wine")
        self.system = os.path.join(self.prefix, "drive_c", "windows", "system32")
        self.session = win32_e2e.Session(tmp, self.prefix, self.system)
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        # Wine's menu entries for the Start-menu shortcut go to this HOME, and
        # no message bus is launched for it (it would outlive the test).
        self.session.env.update(HOME=home, DBUS_SESSION_BUS_ADDRESS="disabled:")
        self.recorder, self.find_frame = recorder, find_frame

    def wine(self, *args, timeout=120, wait_all=False):
        # Output to a file: the Wine services a program may start keep
        # what they inherit open, and a pipe would never end.
        with open(os.path.join(self.session.tmp, "wine.out"), "wb") as out:
            result = subprocess.run(["wine", *args], env=self.session.env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, timeout=timeout)
        if wait_all:
            self.wait_programs(timeout)
        return result

    def output(self):
        """What the last program run by wine printed."""
        with open(os.path.join(self.session.tmp, "wine.out"), "rb") as f:
            return f.read().decode(errors="replace").strip()

    def wait_programs(self, timeout):
        """Waits until every program started in this prefix has ended (the
        uninstaller runs from a copy of itself), Wine's own aside."""
        deadline = time.monotonic() + timeout
        while True:
            running = [name for name in self.programs() if name not in WINE_PROGRAMS]
            if not running:
                return
            check(time.monotonic() < deadline, f"still running after {timeout} s: {running}")
            time.sleep(0.05)

    def programs(self):
        """The programs the processes of this prefix run, in lower case."""
        found = []
        for pid in os.listdir("/proc"):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if f"WINEPREFIX={self.prefix}".encode() not in f.read().split(b"\0"):
                        continue
            except (OSError, ValueError):
                continue
            name = win32_e2e.program_name(pid)
            if name:
                found.append(name)
        return found

    def make(self):
        result = subprocess.run(["wineboot", "-i"], env=self.session.env, capture_output=True, timeout=180)
        check(result.returncode == 0, "wineboot -i: " + result.stderr.decode(errors="replace"))
        subprocess.run(["wineserver", "-w"], env=self.session.env, capture_output=True, timeout=120)
        # One Wine server for every program that follows, kept until close:
        # each would otherwise start Wine's services afresh (about 2 s).
        result = subprocess.run(["wineserver", "-p"], env=self.session.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        check(result.returncode == 0, "wineserver -p failed")

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.session.env, capture_output=True, timeout=30)
        self.session.close()

    def registry(self, hives=("HKLM\\Software", "HKCU")):
        """The keys under hives, as reg exports them: of the machine's, only
        Software, where installers write (the rest, hardware and Wine's
        session, comes and goes). An export that fails is tried
        again, twice at most, what it printed shown."""
        merged = {}
        for hive in hives:
            path = os.path.join(self.session.tmp, "export.reg")
            for _ in range(3):
                result = self.wine("reg", "export", hive, "Z:" + path.replace("/", "\\"), "/y")
                if result.returncode == 0:
                    break
                print(f"reg export {hive} failed (status {result.returncode}): {self.output()}", file=sys.stderr)
                time.sleep(1)
            check(result.returncode == 0, f"reg export {hive} failed three times")
            merged.update(read_registry(path))
        return merged

    def files(self):
        """Every path under drive_c but the users' temporary folders."""
        drive = os.path.join(self.prefix, "drive_c")
        found = set()
        for folder, dirs, names in os.walk(drive):
            relative = os.path.relpath(folder, drive)
            if re.match(r"users/[^/]+/(Temp|AppData/Local/Temp)(/|$)", relative):
                continue
            found.update(os.path.normpath(os.path.join(relative, n)) for n in dirs + names)
        return found

    def set_screensaver(self, path):
        if path is None:
            self.wine("reg", "delete", f"HKCU\\{DESKTOP_KEY}", "/v", "SCRNSAVE.EXE", "/f")
        else:
            result = self.wine("reg", "add", f"HKCU\\{DESKTOP_KEY}", "/v", "SCRNSAVE.EXE", "/d", path, "/f")
            check(result.returncode == 0, "reg add failed")
        check(self.screensaver() == path, f"the screensaver setting is {self.screensaver()!r}, not {path!r}")

    def screensaver(self):
        data = self.registry(("HKCU",)).get(f"HKCU\\{DESKTOP_KEY}", {}).get("SCRNSAVE.EXE")
        return None if data is None else string_value(data)


def mentions_lumivex(registry):
    """The keys and values that name Lumivex, Wine's own records aside."""
    found = []
    for key, values in registry.items():
        if any(key.partition("\\")[2].startswith(w) for w in WINE_OWN):
            continue
        if "lumivex" in key.lower():
            found.append(key)
        found += [f"{key}: {name}={data}" for name, data in values.items()
                  if "lumivex" in name.lower() or "lumivex" in data.lower()]
    return found


def check_installed(machine, setup_dir, version):
    drive = os.path.join(machine.prefix, "drive_c")
    program_dir = os.path.join(drive, "Program Files", "Lumivex")
    for path, same_as in ((os.path.join(machine.system, "Lumivex.scr"), "Lumivex.scr"),
                          (os.path.join(program_dir, "lumivex.exe"), "lumivex.exe"),
                          (os.path.join(program_dir, "README.txt"), "README.txt"),
                          (os.path.join(program_dir, "LICENSE.txt"), "LICENSE.txt"),
                          (os.path.join(program_dir, "Uninstall.exe"), None),
                          (os.path.join(drive, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                                        "Lumivex.lnk"), None)):
        check(os.path.isfile(path), f"{os.path.relpath(path, drive)} was not installed")
        if same_as:
            check(read(path) == read(os.path.join(setup_dir, same_as)),
                  f"{os.path.relpath(path, drive)} is not the zip's {same_as}")
    check(not os.path.exists(os.path.join(drive, "windows", "syswow64", "Lumivex.scr")),
          "Lumivex.scr went into the 32-bit system folder")
    link = read(os.path.join(drive, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "Lumivex.lnk"))
    check("Lumivex\\lumivex.exe".encode("utf-16-le") in link or b"Lumivex\\lumivex.exe" in link,
          "the Start-menu entry does not lead to lumivex.exe")

    registry = machine.registry()
    check(f"HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumivex" not in registry,
          "the uninstall entry is in the 32-bit view")
    entry = registry.get(f"HKLM\\{UNINSTALL_KEY}")
    check(entry is not None, "no uninstall entry (64-bit view)")
    install_dir = "C:\\Program Files\\Lumivex"
    strings = {"DisplayName": "Lumivex", "DisplayVersion": version, "Publisher": "The Lumivex maintainers",
               "DisplayIcon": f"{install_dir}\\lumivex.exe", "UninstallString": f'"{install_dir}\\Uninstall.exe"'}
    for name, value in strings.items():
        check(name in entry and string_value(entry[name]) == value,
              f"uninstall entry {name} is {entry.get(name)}, expected {value!r}")
    size = entry.get("EstimatedSize", "")
    check(size.startswith("dword:"), f"EstimatedSize is {size!r}")
    on_disk = sum(os.path.getsize(os.path.join(setup_dir, f)) for f in os.listdir(setup_dir))
    check(abs(int(size[6:], 16) - on_disk / 1024) < 64, f"EstimatedSize {int(size[6:], 16)} KB for {on_disk} bytes")
    return registry


def step_installer(_source, build, dist, version, recorder, find_frame):
    names = downloads(version, deb_arch())
    setup = os.path.join(dist, names["setup"])
    with tempfile.TemporaryDirectory(prefix="lumivex-installer-") as tmp:
        setup_dir = os.path.join(tmp, "zip")
        unpack(os.path.join(dist, names["windows"]), setup_dir)
        setup_dir = os.path.join(setup_dir, f"lumivex-{version}-windows-x64")
        machine = WineMachine(tmp, recorder, find_frame)
        try:
            machine.session.start_server()
            machine.make()
            before_files = machine.files()
            other, mine = "C:\\windows\\system32\\other.scr", "C:\\windows\\system32\\mine.scr"
            user_file = os.path.join(machine.prefix, "drive_c", "Program Files", "Lumivex", "notes.txt")
            # The setting before installing, how many times it is installed,
            # the setting the user makes afterwards, whether the user leaves a
            # file of their own in its folder; the setting expected at the end.
            cases = (
                (other, 1, None, False, other),
                (None, 1, None, False, None),
                (other, 1, mine, True, mine),
                (other, 2, None, False, other),
            )
            for number, (before, installs, chosen_after, keep_file, expected) in enumerate(cases):
                what = (f"the setting {before!r} before, installed {installs}x, {chosen_after!r} chosen after"
                        + (", a file of the user's in its folder" if keep_file else ""))
                machine.set_screensaver(before)
                before_registry = machine.registry()
                for _ in range(installs):
                    result = machine.wine(setup, "/S")
                    check(result.returncode == 0, f"{what}: setup /S exited with {result.returncode}")
                check_installed(machine, setup_dir, version)
                check(machine.screensaver() == "C:\\windows\\system32\\Lumivex.scr",
                      f"{what}: after installing, the screensaver setting is {machine.screensaver()!r}")
                if number == 0:
                    # The uninstaller setup wrote is signed as the release is.
                    uninstaller = os.path.join(machine.prefix, "drive_c", "Program Files", "Lumivex", "Uninstall.exe")
                    found = signature_faults(uninstaller, build) + installer_resource_faults(uninstaller) + \
                        installer_resource_faults(setup)
                    check(not found, "; ".join(found))
                    # The screensaver Windows now starts, from the system folder.
                    win32_e2e.case_scr_picture(machine.session, recorder, find_frame)
                if chosen_after is not None:
                    machine.set_screensaver(chosen_after)
                if keep_file:
                    with open(user_file, "w") as f:
                        f.write("mine\n")
                result = machine.wine("C:\\Program Files\\Lumivex\\Uninstall.exe", "/S", wait_all=True)
                check(result.returncode == 0, f"{what}: Uninstall.exe /S exited with {result.returncode}")
                check(machine.screensaver() == expected,
                      f"{what}: after uninstalling, the screensaver setting is {machine.screensaver()!r}, "
                      f"expected {expected!r}")
                left = sorted(machine.files() - before_files)
                if keep_file:
                    check(os.path.isfile(user_file), f"{what}: the uninstaller removed the user's file")
                    os.unlink(user_file)
                    os.rmdir(os.path.dirname(user_file))
                    left = [p for p in left if not p.startswith("Program Files/Lumivex")]
                check(not left, f"{what}: the uninstaller left {left}")
                after_registry = machine.registry()
                named = [m for m in mentions_lumivex(after_registry)
                         if not m.startswith(f"HKCU\\{DESKTOP_KEY}: SCRNSAVE.EXE=")]
                check(not named, f"{what}: the registry still names Lumivex: {named}")
                gone = sorted(k for k in set(before_registry) - set(after_registry) if k.startswith(INSTALLERS_KEYS))
                check(not gone, f"{what}: the uninstaller removed keys it did not make: {gone}")
                print(f"{what}: {machine.screensaver()!r} at the end, nothing of Lumivex left")
        finally:
            machine.close()


# ---- the installer and the uninstaller beside running programs --------------

OLD_VERSION = "0.9"
SETTINGS_KEY = "HKCU\\Software\\Lumivex"
USER_SETTINGS = {"Delay": "dword:0000c350", "ShowFrameRate": "dword:00000001"}  # 50000 us, shown
INSTALL_DIR = "C:\\Program Files\\Lumivex"
# The folder as a short name, for _?=, which takes no quotes: the
# uninstaller then runs in place and its status is its own.
INSTALL_DIR_SHORT = "C:\\PROGRA~1\\Lumivex"
STATUS_RUNNING = 2
# What setup and the uninstaller wait for programs they asked to end, at most.
CLOSE_WAIT = 10.0


def older_installer(source, build, tmp):
    """Setup of an older Lumivex: the Windows programs built from this source
    as version OLD_VERSION, packed as release.sh packs them."""
    cross = os.path.join(tmp, "old-build")
    configured = run("cmake", "-S", os.path.join(source, "platform", "win32", "cross"), "-B", cross,
                     f"-DCMAKE_TOOLCHAIN_FILE={os.path.join(source, 'cmake', 'mingw-w64.cmake')}",
                     f"-DLUMIVEX_VERSION={OLD_VERSION}", "-DLUMIVEX_TESTS=OFF",
                     f"-DLUMIVEX_ICON={os.path.join(build, 'tools', 'icon', 'lumivex.ico')}")
    check(configured.returncode == 0, "configuring the older build: " + configured.stdout + configured.stderr)
    built = run("cmake", "--build", cross, "-j", "4")
    check(built.returncode == 0, "the older build: " + built.stdout[-2000:] + built.stderr[-2000:])
    stage = os.path.join(tmp, "old-stage")
    os.makedirs(stage)
    for program in ("lumivex.exe", "Lumivex.scr"):
        shutil.copy(os.path.join(cross, program), stage)
    for text in ("README.txt", "LICENSE.txt"):
        with open(os.path.join(stage, text), "w") as f:
            f.write(f"Lumivex {OLD_VERSION}\r\n")
    setup = os.path.join(tmp, f"lumivex-{OLD_VERSION}-windows-x64-setup.exe")
    made = run("makensis", "-V2", f"-DVERSION={OLD_VERSION}", f"-DVERSION4={OLD_VERSION}.0.0", f"-DSTAGE={stage}",
               f"-DICON={os.path.join(build, 'tools', 'icon', 'lumivex.ico')}", "-DSIZE_KB=500", f"-DOUTFILE={setup}",
               os.path.join(source, "packaging", "windows", "lumivex.nsi"))
    check(made.returncode == 0, "makensis of the older setup: " + made.stdout + made.stderr)
    return setup, stage


def installed_files(machine):
    """{path under drive_c: bytes} of the files Lumivex installs, as found."""
    drive = os.path.join(machine.prefix, "drive_c")
    found = {}
    for relative in ("windows/system32/Lumivex.scr", "Program Files/Lumivex/lumivex.exe",
                     "Program Files/Lumivex/README.txt", "Program Files/Lumivex/LICENSE.txt",
                     "Program Files/Lumivex/Uninstall.exe"):
        path = os.path.join(drive, relative)
        if os.path.exists(path):
            found[relative] = read(path)
    return found


def start_running(machine, what, probe):
    """Starts what a case has running, and waits until it shows: (the
    process, the helpers it needs, to be ended after it)."""
    session = machine.session
    kind, args = what[0], list(what[1:])
    if kind == "preview":
        # Inside another program's window, as in the Screen Saver settings.
        owner = session.start(probe, "preview", "120000", stdout=subprocess.PIPE)
        handle = win32_e2e.read_line(owner, "the probe's window").split()[1]
        process = session.start("Lumivex.scr", "/p", handle)
        check(win32_e2e.read_line(owner, "the preview's child window").startswith("child "), "no preview")
        return process, [owner]
    if kind == "hold":
        process = session.start(probe, "hold", args[0], "120000", stdout=subprocess.PIPE)
        check(win32_e2e.read_line(process, "the file held") == "held", f"{args[0]} could not be held")
        return process, []
    program = os.path.join(machine.system if kind == "Lumivex.scr" else os.path.join(
        machine.prefix, "drive_c", "Program Files", "Lumivex"), kind)
    process = session.start(program, *args)
    title = "Lumivex Screensaver Settings" if args == ["/c"] else "Lumivex"
    session.find_window(process, title)
    return process, []


def pending_renames(machine):
    """The files Windows is to move or remove at its next restart, as
    (from, to) with to "" for a removal (PendingFileRenameOperations)."""
    result = machine.wine("reg", "query", "HKLM\\System\\CurrentControlSet\\Control\\Session Manager", "/v",
                          "PendingFileRenameOperations")
    if result.returncode != 0:
        return []
    line = [l for l in machine.output().splitlines() if "PendingFileRenameOperations" in l]
    items = line[0].split("REG_MULTI_SZ", 1)[1].strip().split("\\0") if line else []
    names = [item.lstrip("!").removeprefix("\\??\\") for item in items]
    return list(zip(names[0::2], names[1::2]))


def click(machine, probe, title, button):
    """Presses button in the window titled title, once it is shown; the
    titles of that program's windows as it was pressed."""
    status, out, _ = machine.session.run(probe, "click", title, button, timeout=40)
    said = out.decode(errors="replace")
    check(status == 0, f"no {button!r} in {title!r}: {said.strip()}")
    return re.findall(r"^title: \[(.*)\]\r?$", said, re.M)


def page_texts(machine, probe, title):
    status, out, _ = machine.session.run(probe, "texts", title, timeout=40)
    check(status == 0, f"no window {title!r}")
    return out.decode(errors="replace").replace("\\n", "\n")


def run_pages(machine, probe, program, title, before, choice, after, expect):
    """Runs program (setup or the uninstaller) as a user does: through the
    pages before the one that names what runs (pressing before), which must
    name expect; then choice on it, after on the page that starts the work,
    and on through the pages to the end. The titles seen, each page's."""
    process = machine.session.start(program)
    titles = []
    for button in before:
        titles += click(machine, probe, title, button)
    texts = page_texts(machine, probe, title)
    check("Lumivex is running" in texts and expect in texts, f"the page does not name {expect!r}: {texts}")
    titles += click(machine, probe, title, choice)
    titles += click(machine, probe, title, after)
    if choice.startswith("&Leave"):
        titles += click(machine, probe, title, "OK")  # the message: what is left for the restart
    titles += click(machine, probe, f"{title}: Completed", "&Next >")
    if choice.startswith("&Leave"):
        titles += click(machine, probe, title, "I want to manually reboot later")
    titles += click(machine, probe, title, "&Finish")
    status, _ = win32_e2e.wait_end(process, 30, "Finish")
    check(status == 0, f"{program} ended with status {status}")
    machine.wait_programs(120)
    return titles


def check_titles(titles):
    stray = [t for t in titles if t != t.strip() or "  " in t]
    check(titles and not stray, f"titles with a stray space: {stray}")


def step_installer_running(source, build, dist, version, probe):
    """Setup and the uninstaller, silently, while Lumivex programs run: they
    end them and do all their work, or, when something holds the files and
    does not end, change nothing and end with a status that says so."""
    names = downloads(version, deb_arch())
    setup = os.path.join(dist, names["setup"])
    with tempfile.TemporaryDirectory(prefix="lumivex-running-") as tmp:
        old_setup, old_stage = older_installer(source, build, tmp)
        setup_dir = os.path.join(tmp, "zip")
        unpack(os.path.join(dist, names["windows"]), setup_dir)
        setup_dir = os.path.join(setup_dir, f"lumivex-{version}-windows-x64")
        machine = WineMachine(tmp, None, None)
        other = "C:\\windows\\system32\\other.scr"
        try:
            machine.session.start_server()
            machine.make()
            before_files = machine.files()
            # What runs (None: nothing), what is done: "upgrade" (setup over
            # the older version), "repair" (setup over the same version, two
            # files spoilt) or "uninstall".
            cases = (
                (None, "upgrade"),
                (("Lumivex.scr", "/s"), "upgrade"),
                (("preview",), "upgrade"),
                (("lumivex.exe", "--window"), "upgrade"),
                (("Lumivex.scr", "/c"), "upgrade"),
                (None, "repair"),
                (("Lumivex.scr", "/s"), "repair"),
                (None, "uninstall"),
                (("Lumivex.scr", "/s"), "uninstall"),
                (("preview",), "uninstall"),
                (("lumivex.exe", "--window"), "uninstall"),
            )
            for what, action in cases:
                label = f"{action} with {' '.join(what) if what else 'nothing'} running"
                first = old_setup if action == "upgrade" else setup
                result = machine.wine(first, "/S")
                check(result.returncode == 0, f"{label}: the first setup /S exited with {result.returncode}")
                # The user's own settings and choice, made after installing.
                for name, data in USER_SETTINGS.items():
                    machine.wine("reg", "add", SETTINGS_KEY, "/v", name, "/t", "REG_DWORD", "/d",
                                 str(int(data[6:], 16)), "/f")
                machine.set_screensaver(other)
                if action == "repair":
                    drive = os.path.join(machine.prefix, "drive_c", "Program Files", "Lumivex")
                    with open(os.path.join(drive, "lumivex.exe"), "r+b") as f:
                        f.truncate(1000)
                    os.unlink(os.path.join(drive, "README.txt"))
                running, helpers = start_running(machine, what, probe) if what else (None, [])
                started = time.monotonic()
                result = machine.wine(f"{INSTALL_DIR}\\Uninstall.exe" if action == "uninstall" else setup, "/S")
                taken = time.monotonic() - started
                check(result.returncode == 0, f"{label}: exited with {result.returncode} after {taken:.1f} s")
                if action != "uninstall":
                    check_installed(machine, setup_dir, version)
                if running is not None:
                    status, _ = win32_e2e.wait_end(running, 5, f"{label}: the run")
                    check(status == 0, f"{label}: what ran ended with status {status}")
                for helper in helpers:
                    helper.kill()
                    helper.wait(timeout=10)
                if action == "uninstall":
                    machine.wait_programs(120)
                registry = machine.registry()
                if action == "uninstall":
                    left = sorted(machine.files() - before_files)
                    check(not left, f"{label}: the uninstaller left {left}")
                    check(f"HKLM\\{UNINSTALL_KEY}" not in registry, f"{label}: the uninstall entry is still there")
                else:
                    settings = registry.get(SETTINGS_KEY, {})
                    check(all(settings.get(n) == d for n, d in USER_SETTINGS.items()),
                          f"{label}: the user's settings are now {settings}")
                    check(machine.screensaver() == other,
                          f"{label}: the screensaver chosen became {machine.screensaver()!r}")
                    result = machine.wine(f"{INSTALL_DIR}\\Uninstall.exe", "/S", wait_all=True)
                    check(result.returncode == 0 and not sorted(machine.files() - before_files),
                          f"{label}: the uninstaller after it left {sorted(machine.files() - before_files)}")
                print(f"{label}: done in {taken:.1f} s, {'nothing left' if action == 'uninstall' else 'every file new'}"
                      + (", what ran ended" if what else "") + ("" if action == "uninstall" else
                                                                 ", the settings and the screensaver chosen kept"))

            # A program that holds a file and does not end: nothing changes,
            # and the status says why.
            result = machine.wine(old_setup, "/S")
            check(result.returncode == 0, f"the older setup /S exited with {result.returncode}")
            for action in ("upgrade", "uninstall"):
                label = f"{action} with a program holding Lumivex.scr"
                holder, _ = start_running(machine, ("hold", "C:\\windows\\system32\\Lumivex.scr"), probe)
                files, registry = installed_files(machine), machine.registry()
                started = time.monotonic()
                if action == "upgrade":
                    result = machine.wine(setup, "/S")
                else:
                    result = machine.wine(f"{INSTALL_DIR}\\Uninstall.exe", "/S", f"_?={INSTALL_DIR_SHORT}")
                taken = time.monotonic() - started
                check(result.returncode == STATUS_RUNNING,
                      f"{label}: exited with {result.returncode} after {taken:.1f} s")
                check(CLOSE_WAIT - 1 <= taken <= CLOSE_WAIT + 20, f"{label}: it waited {taken:.1f} s")
                check(installed_files(machine) == files, f"{label}: the files changed")
                check(machine.registry() == registry, f"{label}: the registry changed")
                check(holder.poll() is None, f"{label}: the holder ended")
                holder.kill()
                holder.wait(timeout=10)
                print(f"{label}: status {STATUS_RUNNING} after {taken:.1f} s, nothing changed")
            machine.wine(f"{INSTALL_DIR}\\Uninstall.exe", "/S", wait_all=True)

            # Interactively: the page names what runs; "Close them" ends it,
            # "Leave them" has the held file replaced or removed at the next
            # restart, which Wine's restart (wineboot -r) then does.
            scr = os.path.join(machine.system, "Lumivex.scr")
            setup_title, uninstall_title = f"Lumivex {version} Setup", f"Lumivex {version} Uninstall"
            setup_pages = ["&Next >", "I &Agree", "&Next >"]
            check(machine.wine(old_setup, "/S").returncode == 0, "the older setup /S failed")
            running, _ = start_running(machine, ("Lumivex.scr", "/s"), probe)
            titles = run_pages(machine, probe, setup, setup_title, setup_pages, "&Close them", "&Install",
                               "the Lumivex screensaver (Lumivex.scr)")
            check(win32_e2e.wait_end(running, 5, "Close them")[0] == 0, "the screensaver did not end")
            check_installed(machine, setup_dir, version)
            check_titles(titles)
            print("setup, the screensaver running: named, closed, every file new; titles " + ", ".join(sorted(set(
                titles))))

            for program, title, pages, last, what in (
                    (setup, setup_title, setup_pages, "&Install", "replaced"),
                    (os.path.join(machine.prefix, "drive_c", "Program Files", "Lumivex", "Uninstall.exe"),
                     uninstall_title, ["&Next >"], "&Uninstall", "removed")):
                first = old_setup if what == "replaced" else setup
                check(machine.wine(first, "/S").returncode == 0, f"{first} /S failed")
                holder, _ = start_running(machine, ("hold", "C:\\windows\\system32\\Lumivex.scr"), probe)
                titles = run_pages(machine, probe, program, title, pages, "&Leave them, finish at restart", last,
                                   "a program that holds C:\\windows\\system32\\Lumivex.scr")
                check_titles(titles)
                pending = pending_renames(machine)
                target = "C:\\windows\\system32\\Lumivex.scr"
                wanted = (target + ".lumivex-new", target) if what == "replaced" else (target, "")
                check(wanted in pending, f"{what} at restart: pending {pending}")
                registry = machine.registry()
                if what == "replaced":
                    check(read(scr) != read(os.path.join(setup_dir, "Lumivex.scr")), "Lumivex.scr was replaced at once")
                    check(string_value(registry[f"HKLM\\{UNINSTALL_KEY}"]["DisplayVersion"]) == version,
                          "the uninstall entry is not the new version's")
                else:
                    check(f"HKLM\\{UNINSTALL_KEY}" not in registry, "the uninstall entry stayed")
                holder.kill()
                holder.wait(timeout=10)
                check(machine.wine("wineboot", "-r", wait_all=True).returncode == 0, "wineboot -r failed")
                if what == "replaced":
                    check_installed(machine, setup_dir, version)
                    check(not os.path.exists(scr + ".lumivex-new"), "Lumivex.scr.lumivex-new is left")
                    machine.wine(f"{INSTALL_DIR}\\Uninstall.exe", "/S", wait_all=True)
                left = sorted(machine.files() - before_files)
                check(not left, f"after the restart: left {left}")
                print(f"{os.path.basename(program)}, Lumivex.scr held: named, {what} at the restart, as Wine's "
                      "restart showed")
        finally:
            machine.close()


# ---- the web zip and the DOS zip ----------------------------------------------

def step_web_zip(_source, build, dist, version, node, web_tests, recorder, find_frame, chromium):
    names = downloads(version, deb_arch())
    top = f"lumivex-{version}-web"
    built = os.path.join(build, "web")
    with tempfile.TemporaryDirectory() as tmp:
        listed = unpack(os.path.join(dist, names["web"]), tmp)
        files = sorted(n for n in listed if not n.endswith("/"))
        # Every file of the built site, in its folders.
        page = tuple(os.path.relpath(os.path.join(d, f), built) for d, _, fs in os.walk(built) for f in fs)
        check("lumivex.wasm" in page and "sw.js" in page, f"the built site holds {sorted(page)}")
        check(files == sorted(f"{top}/{f}" for f in page + ("LICENSE.txt", "README.txt")), f"the zip holds {files}")
        site = os.path.join(tmp, top)
        for file in page:
            check(read(os.path.join(site, file)) == read(os.path.join(build, "web", file)), f"{file} is not the build's")
        readme = read(os.path.join(site, "README.txt")).decode()
        check("application/wasm" in readme and f"Version {version}." in readme,
              "README.txt does not say the .wasm's MIME type or the version")
        # The page test's first case, on the unpacked site.
        result = run(node, "--test", "--test-reporter=tap", "--test-name-pattern=runs the animation as the recorder",
                     "chromium.test.mjs", cwd=web_tests, timeout=300,
                     env=dict(os.environ, LUMIVEX_WEB_DIR=site, LUMIVEX_RECORD=recorder, LUMIVEX_FIND_FRAME=find_frame,
                              LUMIVEX_BROWSER=chromium))
        print(result.stdout[-3000:] + result.stderr[-3000:], end="")
        check(result.returncode == 0 and re.search(r"^# pass [1-9]", result.stdout, re.M),
              "the unpacked page did not pass in Chromium")
    print("the unpacked site is the built page and runs in Chromium")


def step_dos_zip(_source, build, dist, version):
    names = downloads(version, deb_arch())
    with tempfile.TemporaryDirectory() as tmp:
        listed = unpack(os.path.join(dist, names["dos"]), tmp)
        check(listed == ["LICENSE.TXT", "LUMIVEX.COM", "LUMIVEX.TXT"], f"the zip holds {listed}")
        for name in listed:
            check(re.fullmatch(r"[A-Z0-9_]{1,8}\.[A-Z0-9]{1,3}", name), f"{name} is no 8.3 name")
        check(read(os.path.join(tmp, "LUMIVEX.COM")) == read(os.path.join(build, "dos", "LUMIVEX.COM")),
              "LUMIVEX.COM is not the build's")
        for text in ("LUMIVEX.TXT", "LICENSE.TXT"):
            data = read(os.path.join(tmp, text))
            check_crlf(data, text)
            check(all(b < 0x80 for b in data), f"{text} is not plain ASCII")
        manual = read(os.path.join(tmp, "LUMIVEX.TXT")).decode()
        check(f"Version {version}." in manual and "LUMIVEX" in manual and "VGA" in manual,
              "LUMIVEX.TXT does not say the version, how to run it and what it needs")
    print("LUMIVEX.COM is the build's; LUMIVEX.TXT and LICENSE.TXT in CR LF, 8.3 names")


# ---- the source archive --------------------------------------------------------

def step_source(_source, build, dist, version):
    names = downloads(version, deb_arch())
    with tempfile.TemporaryDirectory(prefix="lumivex-source-") as tmp:
        with tarfile.open(os.path.join(dist, names["source"])) as tar:
            members = tar.getnames()
            check(all(m == f"lumivex-{version}" or m.startswith(f"lumivex-{version}/") for m in members),
                  "the archive does not hold one folder lumivex-VERSION")
            tar.extractall(tmp)
        tree = os.path.join(tmp, f"lumivex-{version}")
        # scripts/run.sh's build of the desktop program, without installing
        # anything or starting it.
        run_sh = read(os.path.join(tree, "scripts", "run.sh")).decode()
        configure = re.search(r"^cmake -S \. -B build (.*?) >/dev/null$", run_sh, re.M)
        check(configure, "scripts/run.sh has no cmake configure line")
        steps = [["cmake", "-S", ".", "-B", "build", *configure.group(1).split()],
                 ["cmake", "--build", "build", "-j", "6", "--target", "lumivex"],
                 # cpack in that folder packages what it builds (no recorder)
                 ["cpack", "-G", "DEB", "-B", "build/packages", "--config", "build/CPackConfig.cmake"]]
        # Then the README's commands that install (under a prefix of the
        # test's own, without sudo), and cpack in the folder they build.
        readme = read(os.path.join(tree, "README.md")).decode()
        blocks = [b for b in re.findall(r"^```sh\n(.*?)^```", readme, re.M | re.S) if "cmake --install" in b]
        check(blocks, "the README has no commands that install with cmake --install")
        folder = None
        for line in blocks[0].splitlines():
            words_ = shlex.split(line, comments=True)
            if words_[:1] == ["sudo"]:
                words_ = words_[1:]
            if words_[:1] != ["cmake"]:
                continue
            if "-B" in words_:
                folder = words_[words_.index("-B") + 1]
            if "--prefix" in words_:
                words_[words_.index("--prefix") + 1] = os.path.join(tmp, "prefix")
            steps.append(words_)
        check(folder and any("--install" in step for step in steps),
              f"the README's install commands configure no folder or install nothing: {blocks[0]}")
        for step in steps:
            result = run(*step, cwd=tree, timeout=900)
            check(result.returncode == 0, f"{' '.join(step)} failed:\n{result.stdout[-2000:]}{result.stderr[-2000:]}")
        small = os.path.join(tree, "build", "packages", names["deb"])
        check(os.path.exists(small), "cpack in scripts/run.sh's build/ made no " + names["deb"])
        small_files = run("dpkg-deb", "-c", small).stdout
        for path in ("./usr/bin/lumivex", "./usr/libexec/xscreensaver/lumivex\n",
                     "./usr/share/man/man6/lumivex.6.gz", "./usr/share/doc/lumivex/copyright"):
            check(path in small_files, f"the package of scripts/run.sh's build/ lacks {path}")
        result = run("cpack", "-G", "DEB", cwd=os.path.join(tree, folder), timeout=600)
        check(result.returncode == 0, f"cpack -G DEB in {folder}: " + result.stdout[-2000:] + result.stderr[-2000:])
        for kind in ("deb", "record_deb"):
            check(os.path.exists(os.path.join(tree, folder, names[kind])), "cpack made no " + names[kind])
        # It installed what the release's Debian package holds.
        installed = set()
        for folder, _, files in os.walk(os.path.join(tmp, "prefix")):
            installed.update("/usr/" + os.path.relpath(os.path.join(folder, f), os.path.join(tmp, "prefix"))
                             for f in files)
        packaged = deb_files(os.path.join(dist, names["deb"])) | deb_files(os.path.join(dist, names["record_deb"]))
        check(installed == packaged, f"installed, not packaged: {sorted(installed - packaged)}; "
              f"packaged, not installed: {sorted(packaged - installed)}")
        with gzip.open(os.path.join(tmp, "prefix", "share", "doc", "lumivex", "changelog.gz"), "rt") as f:
            check(f.readline().startswith(f"lumivex ({version})"), "the installed changelog is not of this version")
    print(f"the source builds as scripts/run.sh builds it; the README's commands install {len(installed)} files "
          "and make the Debian package")


# ---- reproducible --------------------------------------------------------------

NOBODY = 65534


def clone_head(source, into):
    """A clone of the commit checked out in source, its objects shared."""
    head = run("git", "-C", source, "rev-parse", "HEAD", timeout=60).stdout.strip()
    for step in (["git", "clone", "-q", "--shared", "--no-checkout", source, into],
                 ["git", "-C", into, "checkout", "-q", "--detach", head]):
        result = run(*step, timeout=300)
        check(result.returncode == 0, f"{' '.join(step)}: {result.stderr}")
    return head


def release_in(clone, cwd, args, env, umask, user=None):
    """scripts/release.sh of the clone, started in cwd; its SHA256SUMS."""
    def start():
        os.umask(umask)
        if user is not None:
            os.setgroups([])
            os.setgid(user)
            os.setuid(user)
    result = subprocess.run([os.path.join(clone, "scripts", "release.sh"), "--no-deps", *args], cwd=cwd, env=env,
                            preexec_fn=start, capture_output=True, text=True, timeout=1200)
    print(result.stdout[-1500:] + result.stderr[-1500:], end="")
    check(result.returncode == 0, f"scripts/release.sh in {clone} failed")


def diffoscope_report(first, second):
    result = run("diffoscope", "--text", "-", "--max-report-size", "200000", first, second, timeout=600)
    return result.stdout[-20000:] or result.stderr[-2000:]


def step_reproducible(source, build, _dist, _version):
    if not is_git_clone(source):
        raise Skip(f"{source} is no git clone: scripts/release.sh needs one for the source archive")
    top = os.path.join(os.path.dirname(build), "reproducible")
    shutil.rmtree(top, ignore_errors=True)
    os.makedirs(top)
    try:
        # First: in the clone's root, its default folders, the usual settings.
        first = os.path.join(top, "one", "lumivex")
        head = clone_head(source, first)
        env = {"PATH": os.environ["PATH"], "HOME": os.environ.get("HOME", "/root"), "LC_ALL": "C.UTF-8",
               "TZ": "UTC"}
        release_in(first, first, [], env, 0o022)
        first_sums = os.path.join(first, "dist", "SHA256SUMS")
        # Second: a clone in a folder with a space, started from another
        # folder, building outside the clone; another umask, locale and time
        # zone, and as root another user.
        place = os.path.join(top, "two with space")
        second = os.path.join(place, "lumivex")
        os.makedirs(place)
        clone_head(source, second)
        user = None
        home = os.path.join(place, "home")
        os.mkdir(home)
        if os.geteuid() == 0:
            user = NOBODY
            for folder, dirs, files in os.walk(place):
                for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                    os.lchown(name, NOBODY, NOBODY)
            os.chmod(top, 0o755)
        env = {"PATH": os.environ["PATH"], "HOME": home, "LANG": "fr_FR.UTF-8", "TZ": "Pacific/Kiritimati"}
        out = os.path.join(place, "build out")
        release_in(second, top, ["--build-dir", os.path.join(out, "build"), "--dist", os.path.join(out, "dist")],
                   env, 0o077, user)
        second_sums = os.path.join(out, "dist", "SHA256SUMS")
        varied = ("the clone's folder (one with a space), the folder release.sh starts in, the build folder, "
                  "umask, locale, time zone" + (", user (nobody)" if user is not None else
                                                "; not the user (that needs root)"))
        sums = [dict(reversed(line.split(None, 1)) for line in read(path).decode().splitlines())
                for path in (first_sums, second_sums)]
        differ = sorted(name for name in sums[0] if sums[0][name] != sums[1].get(name))
        if differ or sums[0].keys() != sums[1].keys():
            for name in differ:
                print(f"---- diffoscope {name}")
                print(diffoscope_report(os.path.join(first, "dist", name), os.path.join(out, "dist", name)))
            raise Failure(f"two releases of {head[:12]} differ in {differ or 'their files'}; varied: {varied}")
        print(f"two releases of {head[:12]}, varying {varied}: the same SHA256SUMS, {len(sums[0])} files")
    finally:
        shutil.rmtree(top, ignore_errors=True)


STEPS = {"build": step_build, "reproducible": step_reproducible, "rpm": step_rpm, "windows_zip": step_windows_zip,
         "installer": step_installer, "installer_running": step_installer_running,
         "web_zip": step_web_zip, "dos_zip": step_dos_zip, "source": step_source}
EXTRA = {"installer": 2, "installer_running": 1, "web_zip": 5}


def main():
    if len(sys.argv) < 6 or sys.argv[1] not in STEPS or len(sys.argv) != 6 + EXTRA.get(sys.argv[1], 0):
        print(__doc__, file=sys.stderr)
        return 2
    step = sys.argv[1]
    try:
        if step not in ("build", "reproducible"):
            require_release(sys.argv[2], sys.argv[4])
        STEPS[step](*sys.argv[2:])
    except Skip as reason:
        print(f"SKIP release_{step}: {reason}")
        return SKIPPED
    except (Failure, subprocess.TimeoutExpired, OSError, zipfile.BadZipFile, tarfile.TarError) as failure:
        print(f"FAIL release_{step}: {failure}", file=sys.stderr)
        return 1
    print(f"ok release_{step}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
