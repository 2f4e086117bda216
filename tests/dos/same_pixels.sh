#!/usr/bin/env bash
# The DOS program makes the recorder's pixels: LVXTEST.COM (LUMIVEX.COM with
# a fixed seed that stops animating after a number of frames, creates
# READY.TXT and waits for a key) is captured by DOSBox itself (Ctrl+F5, a
# 640 x 480 indexed PNG of the emulated VGA), and that picture must equal
# lumivex-record's PNG of the same seed and frames in every pixel's colour.
# Then a key ends the run with errorlevel 0.
# Usage: same_pixels.sh DOS_DIR RECORDER SEED FRAMES
source "$(dirname "$0")/dosbox_lib.sh"
dos_dir=$1
recorder=$2
seed=$3
frames=$4

"$recorder" --seed "$seed" --frames "$frames" --png "$work/recorded.png" >/dev/null

cp "$dos_dir/LVXTEST.COM" "$work/c/"
# DOSBox's default VGA: its captures of mode 12h are indexed, with the DAC's
# 6-bit levels widened to 8 bits as the recorder does. (With machine=vgaonly,
# DOSBox 0.74 captures the same pixels in 16-bit colour, 5 bits for red and
# blue, so the colours could not be compared exactly.)
write_config svga_s3 'LVXTEST.COM > OUT.TXT' "$(errorlevel_ladder)" 'exit'
start_xvfb
start_dosbox_on_x
window=$(dosbox_window)

ready() { [[ -f "$work/c/READY.TXT" ]]; }
wait_for 90 ready || fail "the test build did not reach frame $frames"

capture_file=""
capture_complete() {
  capture_file=$(find "$work/captures" -name '*.png' | head -n1)
  [[ -n "$capture_file" ]] && identify -regard-warnings "$capture_file" >/dev/null 2>&1
}
xdotool key --clearmodifiers ctrl+F5
wait_for 30 capture_complete || fail "DOSBox wrote no capture"

xdotool key x
wait_dosbox_end 60
[[ "$(tr -d '\r\n ' <"$work/c/RC.TXT" 2>/dev/null)" == 0 ]] || fail "errorlevel $(cat "$work/c/RC.TXT" 2>/dev/null)"

[[ "$(identify -format '%wx%h %[type]' "$capture_file")" == "640x480 Palette" ]] ||
  fail "the capture is $(identify -format '%wx%h %[type]' "$capture_file"), not a 640x480 indexed picture"
differing=$(compare -metric AE "$capture_file" "$work/recorded.png" "$work/difference.png" 2>&1) || true
if [[ "$differing" != 0 ]]; then
  keep=${LUMIVEX_KEEP_DIR:-}
  [[ -n "$keep" ]] && cp "$capture_file" "$keep/dosbox.png" && cp "$work/recorded.png" "$work/difference.png" "$keep/"
  fail "$differing pixels differ between DOSBox's capture and the recorder's picture"
fi
echo "ok: DOSBox's capture after $frames frames of seed $seed equals the recorder's picture"
