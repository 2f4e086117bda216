#!/usr/bin/env bash
# The DOS program's emulated cycles per frame, from DOSBox run headless at a
# fixed speed. LVXBENCH.COM (the program with a fixed seed that ends by itself
# after the number of frames on its command line) runs twice per measurement,
# for a short and a long run; the difference of the two wall-clock times,
# start-up and exit cancelled out, times the cycles DOSBox runs per second,
# divided by the difference in frames, is the cost of one frame. The short
# run is 100 frames, past the 49 that fill the trail, so every frame counted
# draws and erases; the long one adds F frames (default 1000), the same at
# every speed, since the lines' lengths and so a frame's cost change along
# the run.
#
# Usage: bench/dos_cycles.sh [--runs R] [--frames F] [--cycles "20000 3000"] [PROGRAM.COM ...]
# Without programs it builds build-bench/dos/LVXBENCH.COM first. With several,
# their runs are interleaved and each is compared to the first as a ratio.
# Prints the median of R runs (default 5) per program and speed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
extra=1000
speeds="20000 3000"
programs=()
while (($#)); do
  case $1 in
  --runs) runs=$2 && shift 2 ;;
  --frames) extra=$2 && shift 2 ;;
  --cycles) speeds=$2 && shift 2 ;;
  -h | --help) sed -n '2,16s/^# \{0,1\}//p' "$0" && exit 0 ;;
  *) programs+=("$(realpath "$1")") && shift ;;
  esac
done
command -v dosbox >/dev/null || {
  echo "dos_cycles.sh: dosbox is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
}
if ((${#programs[@]} == 0)); then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_TESTS=OFF -DLUMIVEX_BENCH=ON >/dev/null
  cmake --build build-bench -j "$(nproc)" --target lumivex_com_bench >/dev/null
  programs=("$PWD/build-bench/dos/LVXBENCH.COM")
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/lumivex-dos-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/c"

short_frames=100

# run_seconds PROGRAM CYCLES FRAMES: the wall-clock seconds of one DOSBox run.
run_seconds() {
  cp "$1" "$work/c/BENCH.COM"
  rm -f "$work/c/OUT.TXT"
  {
    printf '[sdl]\noutput=surface\n[render]\nscaler=none\nframeskip=0\n'
    printf '[cpu]\ncore=normal\ncycles=fixed %s\n' "$2"
    printf '[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n[speaker]\npcspeaker=false\ntandy=off\n'
    printf '[autoexec]\n@echo off\nmount c "%s"\nc:\nBENCH.COM %s > OUT.TXT\nexit\n' "$work/c" "$3"
  } >"$work/dosbox.conf"
  local start=$EPOCHREALTIME
  HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 300 dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 || {
    echo "dos_cycles.sh: DOSBox did not end within 300 s" >&2
    exit 1
  }
  local end=$EPOCHREALTIME
  grep -q '^Thank you' "$work/c/OUT.TXT" 2>/dev/null || {
    echo "dos_cycles.sh: $1 did not end normally after $3 frames" >&2
    exit 1
  }
  echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for ((run = 1; run <= runs; ++run)); do
  for speed in $speeds; do
    for i in "${!programs[@]}"; do
      short=$(run_seconds "${programs[$i]}" "$speed" "$short_frames")
      long=$(run_seconds "${programs[$i]}" "$speed" $((short_frames + extra)))
      awk -v s="$short" -v l="$long" -v c="$speed" -v f="$extra" \
        'BEGIN { printf "%.0f\n", c * 1000 * (l - s) / f }' >>"$work/cycles.$speed.$i"
      echo "run $run, cycles=fixed $speed, ${programs[$i]}: $(tail -n1 "$work/cycles.$speed.$i") cycles/frame" >&2
    done
  done
done

echo "Emulated cycles per frame, DOSBox core=normal, median of $runs runs:"
for speed in $speeds; do
  for i in "${!programs[@]}"; do
    figure=$(median <"$work/cycles.$speed.$i")
    line=$(printf '  cycles=fixed %-6s %s: %s cycles/frame, %s frames/s' "$speed" "${programs[$i]}" "$figure" \
      "$(awk -v c="$speed" -v f="$figure" 'BEGIN { printf "%.1f", c * 1000 / f }')")
    if ((i > 0)); then
      first=$(median <"$work/cycles.$speed.0")
      line+=$(awk -v a="$first" -v b="$figure" 'BEGIN { printf ", %.2fx fewer than the first", a / b }')
    fi
    echo "$line"
  done
done
