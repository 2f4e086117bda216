#!/usr/bin/env bash
# Builds the web page and serves it with the headers a host should send,
# printing the address.
# Usage: scripts/serve-web.sh [PORT] [--host ADDR]
#   PORT         the port to serve on (default 8000)
#   --host ADDR  the address to listen on (default 127.0.0.1, this machine
#                only); 0.0.0.0 lets a phone on the same network open it
set -euo pipefail
cd "$(dirname "$0")/.."
port=8000
host=127.0.0.1
usage="usage: scripts/serve-web.sh [PORT] [--host ADDR]"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --host)
      [[ $# -ge 2 && -n "$2" ]] || { echo "$usage" >&2; exit 2; }
      host="$2"
      shift 2
      ;;
    --host=*)
      host="${1#--host=}"
      shift
      ;;
    [0-9]*)
      [[ "$1" =~ ^[0-9]+$ && "$1" -ge 1 && "$1" -le 65535 ]] || { echo "$usage (PORT 1 to 65535)" >&2; exit 2; }
      port="$1"
      shift
      ;;
    *)
      echo "$usage" >&2
      exit 2
      ;;
  esac
done
# An existing build folder keeps its settings; a new one builds just what
# runs, with the recorder where libpng and giflib are found (it makes the
# icons that installing the page as an app needs), else without.
if [[ -f build/CMakeCache.txt ]]; then
  cmake -S . -B build >/dev/null
else
  lean=(-DCMAKE_BUILD_TYPE=Release -DLUMIVEX_TESTS=OFF -DLUMIVEX_BENCH=OFF)
  cmake -S . -B build "${lean[@]}" >/dev/null 2>&1 ||
    cmake -S . -B build "${lean[@]}" -DLUMIVEX_RECORDER=OFF >/dev/null
fi
if ! cmake --build build --target lumivex_web -j "$(nproc)" >/dev/null || [[ ! -f build/web/lumivex.wasm ]]; then
  echo "The web page was not built: it needs clang, lld and binaryen (scripts/install-deps.sh installs them)." >&2
  exit 1
fi
if [[ "$host" == 127.* || "$host" == localhost || "$host" == ::1 ]]; then
  echo "Lumivex in a browser: open http://${host}:${port}/ (Ctrl+C stops the server)"
else
  # Other machines reach it through this machine's own addresses.
  shown="$host"
  [[ "$host" == 0.0.0.0 || "$host" == :: ]] && shown="$(hostname -I 2>/dev/null | awk '{print $1}')"
  echo "Lumivex in a browser: open http://${shown:-ADDRESS-OF-THIS-MACHINE}:${port}/ from a device on this network (Ctrl+C stops the server)"
  echo "Over plain HTTP from another machine, browsers keep it from running offline or holding the screen on; it runs the same otherwise."
fi
# With the headers a host should send (docs/web.md): the page's own
# Content-Security-Policy, X-Content-Type-Options and Referrer-Policy.
exec python3 platform/web/serve.py build/web --port "$port" --bind "$host"
