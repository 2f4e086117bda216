#!/usr/bin/env bash
# lumivex-record as a user runs it: its outputs, its exit statuses, and its
# refusal of bad arguments without leaving any file behind.
# Usage: cli_test.sh PATH/TO/lumivex-record
set -u
record=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

farewell="Thank you for using Lumivex.  I hope you enjoyed this program!"

# A full trace to standard output, and nothing else there.
"$record" --seed 1234 --frames 200 --trace - >"$work/trace.txt" 2>"$work/err.txt"
check "trace run exits 0" test $? -eq 0
check "trace starts by entering the mode" test "$(head -n 1 "$work/trace.txt")" = "set_video_mode 18"
check "trace has 200 frames" test "$(grep -c '^# frame ' "$work/trace.txt")" -eq 200
check "trace has only calls and comments" \
  test -z "$(grep -vE '^(# |set_video_mode -?[0-9]+$|set_text_position [0-9]+ [0-9]+$|out_text "|remap_palette [0-9]+ 0x[0-9a-f]{8}$|set_color [0-9]+$|(move_to|line_to) -?[0-9]+ -?[0-9]+$|puts ")' "$work/trace.txt")"
check "trace ends with the four puts" test "$(tail -n 4 "$work/trace.txt" | grep -c '^puts "')" -eq 4
check "no farewell besides the trace" test "$(grep -vc '^[#a-z_]' "$work/trace.txt")" -eq 0
check "nothing on stderr with a seed" test ! -s "$work/err.txt"

# The farewell on standard output when the trace goes to a file.
"$record" --seed 7 --frames 3 --trace "$work/t.txt" --png "$work/s.png" >"$work/out.txt"
check "file run exits 0" test $? -eq 0
check "farewell on stdout" test "$(head -n 2 "$work/out.txt")" = "$farewell"
check "five lines on stdout" test "$(wc -l <"$work/out.txt")" -eq 5
check "trace file written" test -s "$work/t.txt"
check "png is a 640x480 PNG" test "$(head -c 24 "$work/s.png" | od -An -tx1 | tr -d ' \n')" = \
  "89504e470d0a1a0a0000000d4948445200000280000001e0"
check "no temporary files left" test "$(ls -A "$work" | grep -c '^\.')" -eq 0

# Without a display: the one message, status 1.
"$record" --no-display --seed 1 >"$work/out.txt" 2>/dev/null
check "no display exits 1" test $? -eq 1
check "no display prints the message" test "$(cat "$work/out.txt")" = "Sorry, this program requres a VGA graphics card."

# Without a seed, the seed used is told and replays the run.
"$record" --frames 20 --trace "$work/a.txt" >/dev/null 2>"$work/err.txt"
seed=$(sed -n 's/.*--seed \([0-9]*\).*/\1/p' "$work/err.txt")
check "the seed is told on stderr" test -n "$seed"
"$record" --frames 20 --seed "${seed:-0}" --trace "$work/b.txt" >/dev/null
check "the told seed replays the run" cmp -s "$work/a.txt" "$work/b.txt"

# Bad arguments: one line on stderr, status 2, no output file.
bad_cases=(
  "--bogus"
  "--seed 65536"
  "--seed -3"
  "--seed x"
  "--frames -1"
  "--frames 1.5"
  "--frames"
  "--png $work/missing/dir/s.png"
  "--trace $work/missing/dir/t.txt"
  "--png $work"
)
for args in "${bad_cases[@]}"; do
  # shellcheck disable=SC2086
  "$record" --trace "$work/bad-trace.txt" --png "$work/bad.png" $args >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  check "'$args' exits 2" test $status -eq 2
  check "'$args' says one line" test "$(wc -l <"$work/err.txt")" -eq 1
  check "'$args' names the program" grep -q '^lumivex-record: ' "$work/err.txt"
  check "'$args' writes no file" test ! -e "$work/bad-trace.txt" -a ! -e "$work/bad.png" -a ! -s "$work/out.txt"
done
check "no temporary files left after errors" test "$(ls -A "$work" | grep -c '^\.')" -eq 0

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
