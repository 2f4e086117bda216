#!/usr/bin/env bash
# Installs what building and testing Lumivex needs, from Debian's archive,
# skipping what is already there, and says what it installs. Uses sudo when
# not run as root.
# Usage: scripts/install-deps.sh [--run-only | --release]
#   (none)      everything: the build, every test, the benchmarks
#   --run-only  the desktop program alone (scripts/run.sh)
#   --release   what making a release's downloads needs (scripts/release.sh)
set -euo pipefail

# The desktop program.
run=(build-essential cmake pkg-config libsdl2-dev libx11-dev libx11-xcb-dev)
# Every download: the recorder (with --video) and the icons, LUMIVEX.COM,
# the web page, the Windows programs and installer (its pictures by
# ImageMagick, signed by osslsigncode with --sign), the packages, the zips.
release=("${run[@]}"
  libpng-dev libgif-dev libavformat-dev libavcodec-dev libswscale-dev
  binutils clang lld binaryen g++-mingw-w64-x86-64
  dpkg-dev rpm nsis imagemagick osslsigncode zip
)
# The tests and the benchmarks, the release's checks among them.
tests=(
  libgtest-dev libgmock-dev libbenchmark-dev ffmpeg
  dosbox xvfb xauth xdotool x11-utils imagemagick libxext-dev libxdamage-dev
  chromium firefox-esr python3
  dbus-x11 xscreensaver xscreensaver-data xscreensaver-data-extra lintian rpmlint diffoscope-minimal
  desktop-file-utils man-db strace
  wine wine64 unzip openssl
)

case "${1:-}" in
  --run-only) packages=("${run[@]}"); purpose="the desktop program" ;;
  --release) packages=("${release[@]}"); purpose="making the downloads" ;;
  "")
    packages=("${release[@]}" "${tests[@]}"); purpose="the build and the tests"
    # Node.js may come from elsewhere with npm inside it; Debian's npm would clash.
    command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
    ;;
  *) echo "usage: scripts/install-deps.sh [--run-only | --release]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -eq 0 ]]; then
  echo "install-deps.sh: nothing to install for $purpose"
  exit 0
fi

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "install-deps.sh: installing, for $purpose: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
