#!/usr/bin/env bash
# The failure report as a real dialog on a virtual X display: it appears
# titled "Application Error" with the report's text, read back from a
# screenshot, the run waits while it is open, and a click on OK ends the run
# with status 1 and nothing on standard error. Before that, an X server that
# refuses the run (no authorisation) must leave the report on standard error.
#   dialog_test.sh <program> <screenshot.png> [zenity|xmessage]
# The program runs under a name with a backslash, which must be shown as it
# is. With xmessage, the run finds no other dialog program, as on a bare X
# server. Exits 77 (skipped) when the tools for a virtual display are missing.
set -euo pipefail

built_program=$(realpath "$1")
screenshot=$2
dialog=${3:-zenity}

for tool in Xvfb xauth mcookie xdotool xprop xwininfo "$dialog" import convert identify tesseract ps setsid; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d /tmp/digitrun-dialog-XXXXXX)
xvfb_pid=
locked_xvfb_pid=
run_pid=

cleanup() {
  # The run leads its own process group, so the dialog goes with it.
  if [ -n "$run_pid" ]; then
    kill -KILL -- "-$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
  fi
  for pid in "$xvfb_pid" "$locked_xvfb_pid"; do
    if [ -n "$pid" ]; then
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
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

# The program under a name with a backslash, which no dialog may change.
module='digit\run'
mkdir "$work/program"
cp "$built_program" "$work/program/$module"
program=$work/program/$module

# The report's text as the program writes it where no display is reachable.
mkdir "$work/run"
(cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$program" 2>"$work/report.txt") && fail "the run without in.txt succeeded"
printf 'Application Error\r\nException EInOutError in module %s at ' "$module" >"$work/head.txt"
cmp -s -n "$(stat -c %s "$work/head.txt")" "$work/head.txt" "$work/report.txt" || fail "unexpected report: $(cat -A "$work/report.txt")"

# Starts a virtual display on a free number, with any further options, and
# sets started_pid and started_display.
start_xvfb() {
  local name=$1
  shift
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "$@" 3>"$work/$name.display" >"$work/$name.log" 2>&1 &
  started_pid=$!
  wait_for 15 has_line "$work/$name.display" || fail "Xvfb did not start: $(cat "$work/$name.log")"
  started_display=":$(head -n 1 "$work/$name.display")"
}
unset WAYLAND_DISPLAY
export NO_AT_BRIDGE=1

# The programs the run may find: all of them, or xmessage alone.
run_path=$PATH
if [ "$dialog" = xmessage ]; then
  mkdir "$work/bin"
  ln -s "$(command -v xmessage)" "$work/bin/xmessage"
  run_path=$work/bin
fi

# A display that answers but lets only holders of its cookie in, and a run
# that has none: the dialog program cannot open it, so the report must go to
# standard error, and the run must end by itself.
xauth -q -f "$work/cookies" add :0 . "$(mcookie)" 2>/dev/null
start_xvfb locked -auth "$work/cookies"
locked_xvfb_pid=$started_pid
locked_status=0
(cd "$work/run" && DISPLAY=$started_display XAUTHORITY=/nonexistent PATH=$run_path "$(command -v timeout)" 60 "$program" \
  2>"$work/locked-stderr.txt") || locked_status=$?
[ "$locked_status" -eq 1 ] || fail "exit status $locked_status, not 1, on a display the run may not use"
cmp -s "$work/report.txt" "$work/locked-stderr.txt" ||
  fail "the report is not on standard error when the display refuses the dialog: $(cat -A "$work/locked-stderr.txt")"
kill -TERM "$locked_xvfb_pid"
wait "$locked_xvfb_pid" 2>/dev/null || true
locked_xvfb_pid=

# The real dialog, on a display that lets everyone in.
start_xvfb open
xvfb_pid=$started_pid
export DISPLAY=$started_display

# The run leads a process group of its own (setsid from a background job
# execs in place, so $! is the run itself).
setsid_program=$(command -v setsid)
(cd "$work/run" && PATH=$run_path exec "$setsid_program" "$program" 2>"$work/stderr.txt") &
run_pid=$!

find_window() {
  window=$(timeout 5 xdotool search --name '^Application Error$' 2>/dev/null | head -n 1) && [ -n "$window" ]
}
wait_for 30 find_window || fail "no window named \"Application Error\" appeared"

# The run must still be waiting for the user, also a moment later.
sleep 1
running "$run_pid" || fail "the run did not wait while its report was shown"

# The window belongs to the dialog program, which the run started itself.
window_class=$(timeout 5 xprop -id "$window" WM_CLASS)
[[ $window_class == *"\"$dialog\""* ]] || fail "the window is not $dialog's: $window_class"
dialog_pid=$(ps -o pid= --ppid "$run_pid" | tr -d ' ')
[ -n "$dialog_pid" ] && [ "$(cat "/proc/$dialog_pid/comm")" = "$dialog" ] || fail "the run's child is not $dialog"

# Its arguments say what kind of box it is: an error box, plain text, the
# title. What it shows is read from the screen below.
mapfile -d '' arguments <"/proc/$dialog_pid/cmdline"
has_arguments() {
  local i j
  for ((i = 0; i + $# <= ${#arguments[@]}; i++)); do
    for ((j = 0; j < $#; j++)); do
      local wanted=$((j + 1))
      [ "${arguments[i + j]}" = "${!wanted}" ] || continue 2
    done
    return 0
  done
  fail "$dialog was not given $(printf '%q ' "$@"); it has: $(printf '%q ' "${arguments[@]}")"
}
if [ "$dialog" = zenity ]; then
  has_arguments --error
  has_arguments --no-markup
  has_arguments "--title=Application Error"
else
  has_arguments -title "Application Error"
  has_arguments -buttons OK:0
fi

# The screenshot, cut to the dialog; it must show more than a flat area.
eval "$(timeout 5 xdotool getwindowgeometry --shell "$window")"
timeout 20 import -window root "$work/screen.png"
convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$screenshot"
# zenity draws smoothed text and a coloured icon, xmessage black on white.
least_colours=16
[ "$dialog" = xmessage ] && least_colours=1
colours=$(identify -format %k "$screenshot")
[ "$colours" -gt "$least_colours" ] || fail "the dialog looks empty ($colours colours) in $screenshot"
echo "screenshot: $screenshot"

# What the dialog shows, as text recognition reads it from the screenshot,
# enlarged for the small fonts. Only what it reads reliably is compared: the
# module's name with the words around it, and the message without its period
# (the offset's digits, I and l, D and 0 it may confuse).
convert "$screenshot" -resize 300% -colorspace Gray "$work/enlarged.png"
tesseract "$work/enlarged.png" "$work/shown" --psm 6 >/dev/null 2>&1 || fail "text recognition failed"
echo "shown: $(tr '\n' '|' <"$work/shown.txt")"
grep -qF "in module $module at " "$work/shown.txt" ||
  fail "the dialog does not show the module $module as it is; it shows: $(cat "$work/shown.txt")"
grep -qF "File not found" "$work/shown.txt" || fail "the dialog does not show the message: $(cat "$work/shown.txt")"

# A real click on OK. zenity draws its button itself, at the right end of
# the bottom row; xmessage's is a window of its own, the lowest one in it.
if [ "$dialog" = zenity ]; then
  timeout 5 xdotool mousemove --window "$window" $((WIDTH - 45)) $((HEIGHT - 25)) click 1
else
  # xwininfo -tree lists each child as "<id> ...  WxH+x+y  +absX+absY".
  read -r button_x button_y < <(timeout 5 xwininfo -id "$window" -tree |
    sed -nE 's/.* ([0-9]+)x([0-9]+)[+-][0-9-]+[+-][0-9-]+ +\+([0-9-]+)\+([0-9-]+)$/\1 \2 \3 \4/p' |
    sort -k4,4n | tail -n 1 | awk '{print $3 + int($1 / 2), $4 + int($2 / 2)}')
  [ -n "$button_x" ] || fail "no button window in xmessage"
  timeout 5 xdotool mousemove "$button_x" "$button_y" click 1
fi
wait_for 15 eval '! running "$run_pid"' || fail "the run did not end after OK was clicked"
status=0
wait "$run_pid" || status=$?
run_pid=
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
[ ! -s "$work/stderr.txt" ] || fail "standard error is not empty: $(cat -A "$work/stderr.txt")"
[ ! -e "$work/run/out.txt" ] || fail "out.txt was created"
echo "PASS"
