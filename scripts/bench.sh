#!/usr/bin/env bash
# Builds the benchmarks optimised, in build-bench/, and runs them; arguments
# go to Google Benchmark (e.g. --benchmark_filter=raster).
set -euo pipefail
cd "$(dirname "$0")/.."
# Needs what scripts/install-deps.sh installs (libbenchmark-dev, libsdl2-dev, libgif-dev).
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_TESTS=OFF -DLUMIVEX_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target lumivex-bench >/dev/null
build-bench/bench/lumivex-bench "$@"
