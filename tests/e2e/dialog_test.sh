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

# shellcheck source=tests/dialog_common.sh
source "$(dirname "$(realpath "$0")")/../dialog_common.sh"
require_tools Xvfb xauth mcookie xdotool xprop xwininfo "$dialog" import convert identify tesseract ps setsid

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
locked_status=0
(cd "$work/run" && DISPLAY=$started_display XAUTHORITY=/nonexistent PATH=$run_path "$(command -v timeout)" 60 "$program" \
  2>"$work/locked-stderr.txt") || locked_status=$?
[ "$locked_status" -eq 1 ] || fail "exit status $locked_status, not 1, on a display the run may not use"
cmp -s "$work/report.txt" "$work/locked-stderr.txt" ||
  fail "the report is not on standard error when the display refuses the dialog: $(cat -A "$work/locked-stderr.txt")"
stop_xvfb "$started_pid"

# The real dialog, on a display that lets everyone in.
start_xvfb open
export DISPLAY=$started_display

start_run "$work/run" "$work/stderr.txt" env PATH="$run_path" "$program"
wait_for 30 find_window || fail "no window named \"Application Error\" appeared"

# The run must still be waiting for the user, also a moment later.
sleep 1
running "$run_pid" || fail "the run did not wait while its report was shown"

# The window belongs to the dialog program, which the run started itself.
window_class=$(timeout 5 xprop -id "$window" WM_CLASS)
[[ $window_class == *"\"$dialog\""* ]] || fail "the window is not $dialog's: $window_class"
dialog_pid=$(ps -o pid= --ppid "$run_pid" | tr -d ' ')
[ -n "$dialog_pid" ] || fail "the run has no child"
[ "$(cat "/proc/$dialog_pid/comm")" = "$dialog" ] || fail "the run's child is not $dialog"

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
# zenity draws smoothed text and a coloured icon, xmessage black on white.
least_colours=16
if [ "$dialog" = xmessage ]; then least_colours=1; fi
screenshot_window "$screenshot" "$least_colours"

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
expect_status_1_after_ok
[ ! -s "$work/stderr.txt" ] || fail "standard error is not empty: $(cat -A "$work/stderr.txt")"
[ ! -e "$work/run/out.txt" ] || fail "out.txt was created"
echo "PASS"
