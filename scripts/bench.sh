#!/usr/bin/env bash
# Builds the benchmarks optimised, in build-bench/, and runs them.
#
#   scripts/bench.sh [ARGS]              the Google Benchmark programs; ARGS go
#                                        to them (e.g. --benchmark_filter=raster)
#   scripts/bench.sh --all [--before REV]
#                                        everything docs/benchmarks.md
#                                        reports but DOS, in one run: the
#                                        Google Benchmark programs, the desktop
#                                        program's CPU under Xvfb on each way of
#                                        presenting (bench/desktop_cpu.py) and
#                                        the web page's script time per frame
#                                        in Chromium (bench/web_frame_time.mjs),
#                                        all of Chromium's CPU per frame beside
#                                        an empty page (bench/web_browser_cpu.mjs)
#                                        and its module's frame in Node
#                                        (bench/web_module_frame.mjs), and the
#                                        hack beside XScreenSaver's qix, frame
#                                        for frame (bench/peer_cost.py), and the
#                                        recorder's videos beside the ffmpeg
#                                        program encoding the same frames
#                                        (bench/video_vs_ffmpeg.py);
#                                        with --before, the same for the commit
#                                        REV built in build-bench/before, in
#                                        turns with this tree's, and the headless
#                                        frame loop of both (bench/frame_loop_compare.py).
set -euo pipefail
cd "$(dirname "$0")/.."
# Needs what scripts/install-deps.sh installs (libbenchmark-dev, libsdl2-dev,
# libgif-dev; for --all also xvfb, clang, lld, binaryen, chromium, npm,
# libxdamage-dev, xscreensaver-data).

# The time and the load average before each part: the machine may be shared.
load() { echo "$(date -u +%H:%M:%S) UTC, load average $(cut -d' ' -f1-3 /proc/loadavg)"; }

build() {  # build SOURCE_DIR BUILD_DIR TARGET...
  local source=$1 dir=$2
  shift 2
  cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_TESTS=OFF -DLUMIVEX_BENCH=ON >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target "$@" >/dev/null
}

if [[ "${1:-}" != "--all" ]]; then
  build . build-bench lumivex-bench
  exec build-bench/bench/lumivex-bench "$@"
fi

before=""
if [[ "${2:-}" == "--before" ]]; then
  before=${3:?--before needs a commit}
fi

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
build . build-bench lumivex-bench lumivex lumivex-hack lumivex_web peer_window lumivex-record
programs=(build-bench/platform/sdl/lumivex)
# Beside XScreenSaver's hacks: the hack as installed, and the desktop program's hack mode.
hacks=(build-bench/platform/x11/lumivex-hack "${programs[@]}")
pages=(build-bench/web)
recorders=(build-bench/tools/record/lumivex-record)
if [[ -n "$before" ]]; then
  rm -rf build-bench/before-src
  mkdir -p build-bench/before-src
  git archive "$before" | tar -x -C build-bench/before-src
  build build-bench/before-src build-bench/before lumivex-bench lumivex lumivex_web lumivex-record
  programs=(build-bench/before/platform/sdl/lumivex "${programs[@]}")
  pages=(build-bench/before/web "${pages[@]}")
  recorders=(build-bench/before/tools/record/lumivex-record "${recorders[@]}")
  echo "Before: $(git rev-parse --short "$before"), after: this tree"
fi

echo
load
build-bench/bench/lumivex-bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true
if [[ -n "$before" ]]; then
  echo
  load
  python3 bench/frame_loop_compare.py build-bench/before/bench/lumivex-bench build-bench/bench/lumivex-bench
fi

echo
load
python3 bench/desktop_cpu.py --rounds 3 "${programs[@]}"
echo
python3 bench/peer_cost.py "${hacks[@]}"

# playwright-core as the web tests lock it; no browser is downloaded.
deps=build-bench/web-bench-deps
if [[ ! -d $deps/node_modules/playwright-core ]]; then
  mkdir -p $deps
  cp tests/web/package.json tests/web/package-lock.json $deps/
  (cd $deps && npm ci --no-audit --no-fund --loglevel=error)
fi
echo
load
LUMIVEX_NODE_MODULES=$deps/node_modules node bench/web_frame_time.mjs --rounds 5 "${pages[@]}"
echo
load
LUMIVEX_NODE_MODULES=$deps/node_modules node bench/web_browser_cpu.mjs --rounds 5 "${pages[@]}"
echo
load
node bench/web_module_frame.mjs "${pages[@]/%//lumivex.wasm}"
echo
load
python3 bench/video_vs_ffmpeg.py "${recorders[@]}"
echo
load
