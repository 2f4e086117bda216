#!/usr/bin/env bash
# Installs what building and testing Lumivex needs, from Debian's archive,
# skipping what is already there. Uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libgif-dev libsdl2-dev
  libavformat-dev libavcodec-dev libswscale-dev ffmpeg
  binutils clang lld binaryen
  dosbox xvfb xauth xdotool x11-utils imagemagick libx11-dev libx11-xcb-dev libxext-dev libxdamage-dev
  chromium firefox-esr python3
  dbus-x11 xscreensaver xscreensaver-data xscreensaver-data-extra lintian dpkg-dev desktop-file-utils man-db strace
  g++-mingw-w64-x86-64 wine wine64
  nsis osslsigncode openssl rpm zip unzip
)
# Node.js may come from elsewhere with npm inside it; Debian's npm would clash.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
if [[ "${1:-}" == "--run-only" ]]; then
  packages=(build-essential cmake pkg-config libsdl2-dev libx11-dev libx11-xcb-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
