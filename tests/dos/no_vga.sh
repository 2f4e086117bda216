#!/usr/bin/env bash
# LUMIVEX.COM on a machine without VGA (DOSBox as an EGA): exactly the one
# message with CR LF on standard output, errorlevel 1, and the text screen
# left as it was (same mode and rows, what was on it still there).
# Usage: no_vga.sh DOS_DIR RECORDER
source "$(dirname "$0")/dosbox_lib.sh"
dos_dir=$1
recorder=$2

cp "$dos_dir/LUMIVEX.COM" "$dos_dir/VIDCHK.COM" "$work/c/"
# A keystroke on standard input, so that a program that wrongly went on to
# animate ends at once instead of running into the timeout.
printf x >"$work/c/KEY.TXT"
write_config ega 'ECHO LVXMARK' 'LUMIVEX.COM < KEY.TXT > OUT.TXT' "$(errorlevel_ladder)" 'VIDCHK.COM > VID.TXT' 'exit'
run_dosbox_headless

[[ -f "$work/c/RC.TXT" ]] || fail "the batch file did not record an errorlevel"
[[ "$(tr -d '\r\n ' <"$work/c/RC.TXT")" == 1 ]] || fail "errorlevel $(cat "$work/c/RC.TXT"), expected 1"

printf 'Sorry, this program requres a VGA graphics card.\r\n' >"$work/message"
expect_file "$work/c/OUT.TXT" "$work/message" "the no-VGA message"
status=0
"$recorder" --seed 1 --no-display >"$work/recorded.lf" || status=$?
[[ $status == 1 ]] || fail "the recorder ended with $status without a display"
to_crlf <"$work/recorded.lf" >"$work/recorded"
expect_file "$work/c/OUT.TXT" "$work/recorded" "the recorder's no-VGA message"

[[ "$(tr -d '\r\n' <"$work/c/VID.TXT")" == "mode=03 rows=25 mark=yes" ]] ||
  fail "display changed: $(cat "$work/c/VID.TXT")"
echo "ok: no-VGA message, errorlevel 1, text screen kept"
