#!/usr/bin/env bash
# LUMIVEX.COM on a VGA under an X server of its own: once the animation is
# seen running, a real key press ends it with errorlevel 0, standard output
# exactly the farewell (CR LF line ends, the empty line, three credit lines,
# the same text as the recorder's), and the text mode the run started in
# restored: 80 x 50 here, set before the run, with the screen cleared.
# Usage: key_ends_run.sh DOS_DIR RECORDER
source "$(dirname "$0")/dosbox_lib.sh"
dos_dir=$1
recorder=$2

cp "$dos_dir/LUMIVEX.COM" "$dos_dir/VIDCHK.COM" "$work/c/"
write_config svga_s3 'VIDCHK.COM 50 > START.TXT' 'ECHO LVXMARK' 'LUMIVEX.COM > OUT.TXT' "$(errorlevel_ladder)" \
  'VIDCHK.COM > VID.TXT' 'exit'
start_xvfb
start_dosbox_on_x
window=$(dosbox_window)

# The animation runs: the window shows the 640 x 480 mode and changes.
grab_count=0
grab() {
  grab_count=$((grab_count + 1))
  import -window "$window" "$work/grab$grab_count.png" 2>/dev/null &&
    [[ "$(identify -format '%wx%h' "$work/grab$grab_count.png")" == 640x480 ]]
}
animating() {
  grab || return 1
  ((grab_count > 1)) && [[ -f "$work/grab$((grab_count - 1)).png" ]] || return 1
  local differing
  differing=$(compare -metric AE "$work/grab$((grab_count - 1)).png" "$work/grab$grab_count.png" null: 2>&1) || true
  [[ "$differing" =~ ^[0-9]+$ ]] && ((differing > 0))
}
wait_for 60 animating || fail "the animation was not seen running"

xdotool key x
wait_dosbox_end 60

[[ "$(tr -d '\r\n ' <"$work/c/START.TXT")" == "mode=03rows=50mark=no" ]] ||
  fail "could not set up 80 x 50 text: $(cat "$work/c/START.TXT")"
[[ -f "$work/c/RC.TXT" ]] || fail "the batch file did not record an errorlevel"
[[ "$(tr -d '\r\n ' <"$work/c/RC.TXT")" == 0 ]] || fail "errorlevel $(cat "$work/c/RC.TXT"), expected 0"

printf 'Thank you for using Lumivex.  I hope you enjoyed this program!\r\n\r\n' >"$work/farewell"
head -c "$(wc -c <"$work/farewell")" "$work/c/OUT.TXT" >"$work/first_lines"
expect_file "$work/first_lines" "$work/farewell" "the farewell and the empty line"
"$recorder" --seed 1 --frames 1 >"$work/recorded.lf"
to_crlf <"$work/recorded.lf" >"$work/recorded"
[[ $(wc -l <"$work/recorded") == 5 ]] || fail "the recorder's farewell is not five lines"
expect_file "$work/c/OUT.TXT" "$work/recorded" "the farewell with its credit lines"

[[ "$(tr -d '\r\n' <"$work/c/VID.TXT")" == "mode=03 rows=50 mark=no" ]] ||
  fail "text mode not restored: $(cat "$work/c/VID.TXT")"
echo "ok: a key press ends the run, farewell with CR LF, errorlevel 0, 80 x 50 text restored"
