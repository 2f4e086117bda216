#!/usr/bin/env bash
# Builds the web page and serves it on this machine only, printing the address.
# Usage: scripts/serve-web.sh [PORT]   (default 8000)
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-8000}"
# An existing build folder keeps its settings; a new one builds just what runs.
if [[ -f build/CMakeCache.txt ]]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_RECORDER=OFF -DLUMIVEX_TESTS=OFF -DLUMIVEX_BENCH=OFF >/dev/null
fi
if ! cmake --build build --target lumivex_web -j "$(nproc)" >/dev/null || [[ ! -f build/web/lumivex.wasm ]]; then
  echo "The web page was not built: it needs clang, lld and binaryen (scripts/install-deps.sh installs them)." >&2
  exit 1
fi
echo "Lumivex in a browser: open http://127.0.0.1:${port}/ (Ctrl+C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
