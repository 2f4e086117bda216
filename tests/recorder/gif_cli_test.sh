#!/usr/bin/env bash
# lumivex-record --gif and --every from the command line: bad values are a
# usage error with a one-line reason, a failed run leaves no file behind,
# and a good run writes a GIF of one image per frame.
set -euo pipefail
record="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

for bad in 0 -1 abc 2x 32768 ""; do
  status=0
  "$record" --seed 1 --frames 5 --gif "$work/bad.gif" --every "$bad" >"$work/out" 2>"$work/err" || status=$?
  [[ $status -eq 2 ]] || fail "--every '$bad' exited $status, not 2"
  head -n1 "$work/err" | grep -q -- "--every" || fail "--every '$bad': first line does not name the option: $(head -n1 "$work/err")"
  [[ ! -e "$work/bad.gif" ]] || fail "--every '$bad' left a file"
done

# No graphics mode: no animation, and nothing half-written left in the folder.
status=0
"$record" --seed 1 --frames 5 --no-display --gif "$work/none.gif" >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 1 ]] || fail "--no-display exited $status, not 1"
grep -q "no animation written" "$work/err" || fail "--no-display gave no reason: $(cat "$work/err")"
[[ -z "$(ls -A "$work" | grep -v -e '^out$' -e '^err$')" ]] || fail "--no-display left files: $(ls -A "$work")"

# A folder that does not exist: usage error, no file.
status=0
"$record" --seed 1 --frames 5 --gif "$work/missing/run.gif" >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 2 ]] || fail "a missing folder exited $status, not 2"

# A write that fails part way (a 100 KiB file size limit): usage error, no
# file, no temporary file.
mkdir "$work/small"
status=0
(trap '' XFSZ; ulimit -f 100; exec "$record" --seed 1 --frames 300 --gif "$work/small/run.gif") >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 2 ]] || fail "a failed write exited $status, not 2"
grep -q "File too large" "$work/err" || fail "a failed write gave: $(cat "$work/err")"
[[ -z "$(ls -A "$work/small")" ]] || fail "a failed write left: $(ls -A "$work/small")"

# A good run: 12 frames kept one in 4 gives 3 images of 8/100 s, looping.
"$record" --seed 3 --frames 12 --every 4 --gif "$work/run.gif" >"$work/out" 2>"$work/err" || fail "good run failed: $(cat "$work/err")"
[[ ! -s "$work/err" ]] || fail "progress or messages on a non-terminal standard error: $(cat "$work/err")"
if command -v identify >/dev/null; then
  count=$(identify -format '%T\n' "$work/run.gif" | grep -c '^8$' || true)
  [[ $count -eq 3 ]] || fail "expected 3 images of delay 8, got: $(identify -format '%T ' "$work/run.gif")"
  iterations=$(identify -format '%[gif:iterations]\n' "$work/run.gif" 2>/dev/null | head -n1 || true)
  [[ -z "$iterations" || "$iterations" == 0 ]] || fail "loop count $iterations, not 0 (forever)"
fi
[[ "$(head -c 6 "$work/run.gif")" == "GIF89a" ]] || fail "not a GIF89a file"

[[ $fails -eq 0 ]] && echo "all passed"
exit $((fails > 0))
