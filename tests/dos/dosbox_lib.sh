# Helpers of the DOS end-to-end tests, sourced by each test script: a private
# working folder and HOME, a DOSBox configuration whose autoexec runs the
# given commands on drive C and records DOS's errorlevel in RC.TXT (DOSBox's
# own exit status is always 0), an X server of the test's own, and polling.
# Everything started here is ended by its process id when the script exits.

set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/lumivex-dos.XXXXXX")
mkdir -p "$work/home" "$work/c" "$work/captures"
xvfb_pid=""
dosbox_pid=""

cleanup() {
  [[ -n "$dosbox_pid" ]] && kill "$dosbox_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# wait_for SECONDS COMMAND...: polls every 0.1 s until the command succeeds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# write_config MACHINE COMMAND...: the DOSBox configuration; the commands run
# in C:\ (the folder $work/c), the first one's errorlevel goes to RC.TXT.
write_config() {
  local machine=$1
  shift
  {
    printf '[sdl]\noutput=surface\nautolock=false\n'
    printf '[dosbox]\nmachine=%s\ncaptures=%s\n' "$machine" "$work/captures"
    printf '[render]\nscaler=none\naspect=false\nframeskip=0\n'
    printf '[cpu]\ncore=normal\ncycles=max\n'
    printf '[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n'
    printf '[speaker]\npcspeaker=false\ntandy=off\n'
    printf '[autoexec]\n@echo off\nmount c "%s"\nc:\n' "$work/c"
    local command
    for command in "$@"; do printf '%s\n' "$command"; done
  } >"$work/dosbox.conf"
}

# The errorlevel of the command before it, written as a number to RC.TXT. A
# GOTO ladder, because the shell opens an IF's redirection even when the test
# is false.
errorlevel_ladder() {
  printf '%s\n' 'IF ERRORLEVEL 2 GOTO RC2' 'IF ERRORLEVEL 1 GOTO RC1' 'ECHO 0> RC.TXT' 'GOTO RCDONE' \
    ':RC1' 'ECHO 1> RC.TXT' 'GOTO RCDONE' ':RC2' 'ECHO 2 or more> RC.TXT' ':RCDONE'
}

run_dosbox_headless() {
  HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 120 dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 || fail "DOSBox did not end in time"
}

display_ready() { [[ -s "$work/display" ]]; }

# The server does not reset when its last client leaves: DOSBox's SDL opens
# the display once to see that it is there, closes it and opens it again,
# and a reset in between refuses the second connection.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  wait_for 30 display_ready || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
}

start_dosbox_on_x() {
  HOME="$work/home" SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 &
  dosbox_pid=$!
}

dosbox_ended() { ! kill -0 "$dosbox_pid" 2>/dev/null; }

wait_dosbox_end() {
  wait_for "$1" dosbox_ended || fail "DOSBox did not end in time"
  wait "$dosbox_pid" || true
  dosbox_pid=""
}

dosbox_window_shown() {
  kill -0 "$dosbox_pid" 2>/dev/null || fail "DOSBox ended before it showed its window: $(tail -n5 "$work/dosbox.log")"
  window_id=$(timeout 30 xdotool search --onlyvisible --name DOSBox | head -n1) || true
  [[ -n "$window_id" ]]
}

# The id of the DOSBox window, focused for key presses. A loaded machine may
# take a while to start DOSBox: it is waited for while it runs.
dosbox_window() {
  local window_id=""
  wait_for 120 dosbox_window_shown || fail "no DOSBox window: $(tail -n5 "$work/dosbox.log")"
  timeout 30 xdotool windowfocus --sync "$window_id" || fail "cannot focus the DOSBox window"
  echo "$window_id"
}

# expect_file FILE EXPECTED_FILE WHAT: byte for byte, or a readable diff.
expect_file() {
  cmp -s "$1" "$2" && return 0
  echo "--- expected $3:" >&2
  od -c "$2" >&2 || true
  echo "--- got:" >&2
  od -c "$1" >&2 || true
  fail "$3 differs"
}

# The recorder's standard output in DOS's text form: each LF as CR LF.
to_crlf() { sed 's/$/\r/'; }
