#!/usr/bin/env bash
# Installs what is missing, builds Lumivex and runs it on the desktop, full
# screen. Any key ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run-only
# The desktop program alone: a compiler, CMake and SDL2 are all it needs.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_RECORDER=OFF -DLUMIVEX_TESTS=OFF -DLUMIVEX_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target lumivex >/dev/null
exec build/platform/sdl/lumivex "$@"
