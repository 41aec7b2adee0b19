#!/usr/bin/env bash
# The failure report as a real dialog on a virtual X display: it appears
# titled "Application Error" with the report's text, the run waits while it
# is open, and a click on OK ends the run with status 1 and nothing on
# standard error.
#   dialog_test.sh <program> <screenshot.png>
# Exits 77 (skipped) when the tools for a virtual display are missing.
set -euo pipefail

program=$(realpath "$1")
screenshot=$2

for tool in Xvfb xdotool xprop zenity import convert identify; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d /tmp/digitrun-dialog-XXXXXX)
xvfb_pid=
run_pid=

cleanup() {
  # The run leads its own process group, so the dialog goes with it.
  if [ -n "$run_pid" ]; then
    kill -KILL -- "-$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Polls a condition every tenth of a second for at most the given seconds.
wait_for() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# Whether a process is alive and not merely waiting to be reaped.
running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

has_line() { [ -s "$1" ] && grep -q . "$1"; }

# The report's text as the program writes it where no display is reachable:
# the dialog must show exactly this, with its CR LF pairs as line breaks.
mkdir "$work/run"
(cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$program" 2>"$work/report.txt") && fail "the run without in.txt succeeded"
printf 'Application Error\r\nException EInOutError in module %s at ' "$(basename "$program")" >"$work/head.txt"
cmp -s -n "$(stat -c %s "$work/head.txt")" "$work/head.txt" "$work/report.txt" || fail "unexpected report: $(cat -A "$work/report.txt")"
expected_text=$(tail -c +20 "$work/report.txt" | tr -d '\r'; printf x)
expected_text=${expected_text%x}

# A virtual display on a free number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 15 has_line "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=":$(head -n 1 "$work/display")"
export DISPLAY=$display
unset WAYLAND_DISPLAY
export NO_AT_BRIDGE=1

# The run leads a process group of its own (setsid from a background job
# execs in place, so $! is the run itself).
(cd "$work/run" && exec setsid "$program" 2>"$work/stderr.txt") &
run_pid=$!

find_window() {
  window=$(timeout 5 xdotool search --name '^Application Error$' 2>/dev/null | head -n 1) && [ -n "$window" ]
}
wait_for 30 find_window || fail "no window named \"Application Error\" appeared"

# The run must still be waiting for the user, also a moment later.
sleep 1
running "$run_pid" || fail "the run did not wait while its report was shown"

# The window belongs to zenity, started by the run itself.
window_class=$(timeout 5 xprop -id "$window" WM_CLASS)
[[ $window_class == *'"zenity"'* ]] || fail "the window is not zenity's: $window_class"
dialog_pid=$(timeout 5 xprop -id "$window" _NET_WM_PID | awk '{print $3}')
[ -r "/proc/$dialog_pid/stat" ] || fail "no process $dialog_pid behind the window"
[ "$(awk '{print $4}' "/proc/$dialog_pid/stat")" = "$run_pid" ] || fail "the dialog is not the run's child"

# Its arguments say what it shows: an error box, plain text, the title and
# the report's exact text.
mapfile -d '' arguments <"/proc/$dialog_pid/cmdline"
has_argument() {
  local argument
  for argument in "${arguments[@]}"; do [ "$argument" = "$1" ] && return 0; done
  return 1
}
for wanted in --error --no-markup "--title=Application Error" "--text=$expected_text"; do
  has_argument "$wanted" || fail "the dialog was not given $(printf %q "$wanted"); it has: $(printf '%q ' "${arguments[@]}")"
done

# The screenshot, cut to the dialog; it must show more than a flat area.
eval "$(timeout 5 xdotool getwindowgeometry --shell "$window")"
timeout 20 import -window root "$work/screen.png"
convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$screenshot"
colours=$(identify -format %k "$screenshot")
[ "$colours" -gt 16 ] || fail "the dialog looks empty ($colours colours) in $screenshot"
echo "screenshot: $screenshot"

# A real click on OK, which sits at the right end of the button row.
timeout 5 xdotool mousemove --window "$window" $((WIDTH - 45)) $((HEIGHT - 25)) click 1
wait_for 15 eval '! running "$run_pid"' || fail "the run did not end after OK was clicked"
status=0
wait "$run_pid" || status=$?
run_pid=
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
[ ! -s "$work/stderr.txt" ] || fail "standard error is not empty: $(cat -A "$work/stderr.txt")"
[ ! -e "$work/run/out.txt" ] || fail "out.txt was created"
echo "PASS"
