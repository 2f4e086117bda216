#!/usr/bin/env python3
"""The Windows programs as Explorer and Windows' Screen Saver settings see
them, read back from the files: stripped, 64-bit, each with the icon made
from the animation (the same PNG images as the Linux icons), the version
information with the maintainers as the company, a manifest declaring
per-monitor DPI awareness and a dependency on Common Controls 6, and for
Lumivex.scr the name the settings list it by (string resource 1).

Usage: resources_test.py DIR VERSION ICON_DIR
DIR holds lumivex.exe and Lumivex.scr; ICON_DIR the build's SIZExSIZE/lumivex.png.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

import pe_resources

PROGRAMS = (  # file, FileDescription, string resource 1
    ("lumivex.exe", "Lumivex screen animation", None),
    ("Lumivex.scr", "Lumivex screensaver", "Lumivex"),
)
ICON_SIZES = (16, 24, 32, 48, 64, 256)
COPYRIGHT = "Copyright (c) 2026 The Lumivex maintainers"
COMPANY = "The Lumivex maintainers"
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"


def common_controls_6(manifest):
    """Whether the manifest's text depends on Common Controls 6, the
    assembly that gives controls the system's visual style."""
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError:
        return False
    for identity in root.iter(f"{ASM_V1}assemblyIdentity"):
        if identity.get("name") == "Microsoft.Windows.Common-Controls" and identity.get("version") == "6.0.0.0" \
                and identity.get("publicKeyToken") == "6595b64144ccf1df" and identity.get("type") == "win32":
            return True
    return False


def faults(path, version, icon_dir, description, name):
    pe = pe_resources.PE(path)
    found = []
    if pe.machine != 0x8664 or pe.magic != 0x20B:
        found.append(f"not a 64-bit program (machine {pe.machine:#x})")
    debug = [s[0] for s in pe.sections if s[0].startswith(".debug") or s[0].startswith("/")]
    if debug:
        found.append(f"not stripped: sections {', '.join(debug)}")

    groups = pe.icon_groups()
    if list(groups) != [1]:
        found.append(f"icon groups {list(groups)}, expected one, numbered 1")
    for width, height, bits, data in groups.get(1, []):
        with open(os.path.join(icon_dir, f"{width}x{height}", "lumivex.png"), "rb") as f:
            if data != f.read() or width != height or bits != 32:
                found.append(f"the {width}x{height} icon is not the build's {width}x{width} lumivex.png")
    sizes = sorted(w for w, _, _, _ in groups.get(1, []))
    if sizes != sorted(ICON_SIZES):
        found.append(f"icon sizes {sizes}, expected {list(ICON_SIZES)}")

    strings = pe.version_strings()
    wanted = {"FileVersion": version, "ProductVersion": version, "ProductName": "Lumivex",
              "FileDescription": description, "OriginalFilename": os.path.basename(path), "CompanyName": COMPANY}
    for key, value in wanted.items():
        if strings.get(key) != value:
            found.append(f"version information {key} is {strings.get(key)!r}, expected {value!r}")
    if not strings.get("LegalCopyright", "").startswith(COPYRIGHT):
        found.append(f"LegalCopyright is {strings.get('LegalCopyright')!r}")

    if pe.string(1) != name:
        found.append(f"string resource 1 is {pe.string(1)!r}, expected {name!r}")

    manifests = pe.of_type(pe_resources.RT_MANIFEST)
    manifest = manifests.get(1, b"").decode("utf-8", "replace")
    if ">true/pm<" not in manifest or "PerMonitorV2" not in manifest:
        found.append("no manifest (resource 1) declaring per-monitor DPI awareness")
    if not common_controls_6(manifests.get(1, b"")):
        found.append("the manifest does not depend on Common Controls 6 (no visual styles)")
    return found


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    directory, version, icon_dir = sys.argv[1:]
    failed = False
    for file, description, name in PROGRAMS:
        path = os.path.join(directory, file)
        try:
            found = faults(path, version, icon_dir, description, name)
        except (OSError, ValueError) as error:
            found = [str(error)]
        for fault in found:
            print(f"FAIL {file}: {fault}", file=sys.stderr)
        if not found:
            print(f"ok {file}: {os.path.getsize(path)} bytes, icon, version {version}, manifest"
                  + (f", named {name!r}" if name else ""))
        failed = failed or bool(found)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
