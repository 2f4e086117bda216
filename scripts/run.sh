#!/usr/bin/env bash
# Installs what is missing, builds Lumivex and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run-only
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_TESTS=OFF -DLUMIVEX_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
mkdir -p build/out
build/tools/record/lumivex-record --frames 600 --png build/out/lumivex.png
echo "The picture of this run is in build/out/lumivex.png"
