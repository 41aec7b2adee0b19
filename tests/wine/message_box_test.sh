#!/usr/bin/env bash
# The failure report of digitrun.exe as a real message box under Wine on a
# virtual X display: titled "Application Error", showing exactly the report,
# the run waiting while it is open and holding its files with their share
# modes, and a click on OK ending the run with status 1.
#   message_box_test.sh <digitrun.exe> <wine prefix> <screenshot.png>
# The prefix is the test's own (made on first use): its desktop is the
# virtual display. Exits 77 (skipped) when a tool is missing.
set -euo pipefail
[ -n "${TRACE_BOX:-}" ] && set -x

program=$(realpath "$1")
launcher=$(dirname "$(realpath "$0")")/wine_launcher.sh
prefix=$2
screenshot=$3

for tool in wine wineserver wineboot Xvfb xdotool import convert identify setsid prlimit; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d
unset WAYLAND_DISPLAY

work=$(mktemp -d /tmp/digitrun-wine-box-XXXXXX)
xvfb_pid=
run_pids=()

cleanup() {
  for pid in "${run_pids[@]}"; do
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  wineserver -k 2>/dev/null || true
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

running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

has_line() { [ -s "$1" ] && grep -q . "$1"; }

# A run with standard error in a file; the report text, if any, is there.
run_without_display() {
  (cd "$1" && env -u DISPLAY timeout 60 "$launcher" "$program" 2>"$2") && return 0 || return $?
}

# The virtual display, and a Wine server whose desktop lives on it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for 15 has_line "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

mkdir -p "$prefix"
wineserver -k 2>/dev/null || true
wineserver -p </dev/null >/dev/null 2>&1
if [ ! -s "$prefix/system.reg" ]; then
  timeout 300 wineboot -i </dev/null >"$work/wineboot.log" 2>&1 || fail "wineboot: $(cat "$work/wineboot.log")"
fi
# Without a window manager on the display, Wine draws the title bar itself.
timeout 60 "$launcher" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f </dev/null >/dev/null 2>&1 ||
  fail "cannot set up the prefix"

# Starts digitrun.exe in a directory, leading a process group of its own, and
# sets run_pid. Further arguments come before wine (a limit, say).
start_run() {
  local directory=$1 stderr=$2
  shift 2
  (cd "$directory" && exec setsid "$@" "$launcher" "$program" 2>"$stderr") &
  run_pid=$!
  run_pids+=("$run_pid")
}

find_window() {
  window=$(timeout 5 xdotool search --onlyvisible --name '^Application Error$' 2>/dev/null | head -n 1) &&
    [ -n "$window" ]
}

# A real click on OK, which Wine places centred at the bottom of the box.
click_ok() {
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$window")"
  timeout 5 xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 23)) click 1
}

# Waits for the run to end after OK and checks its status.
expect_status_1_after_ok() {
  wait_for 15 eval '! running "$run_pid"' || fail "the run did not end after OK was clicked"
  local status=0
  wait "$run_pid" || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, not 1"
}

report_pattern() {
  printf '^Application Error\r\nException EInOutError in module digitrun\\.exe at [0-9A-F]{8}\\.\r\n%s\r\n$' "$1"
}

matches() { LC_ALL=C grep -Ezq "$(report_pattern "$2")" "$1"; }

# 1. The box for a missing in.txt. It comes first: the first program with
# a window makes the prefix's desktop, which must be the virtual display.
mkdir "$work/box"
WINEDEBUG=-all,+msgbox start_run "$work/box" "$work/box-stderr.txt"
wait_for 60 find_window || fail "no window named \"Application Error\" appeared"
sleep 1
running "$run_pid" || fail "the run did not wait while its report was shown"
grep -av 'trace:msgbox' "$work/box-stderr.txt" | grep -q . &&
  fail "the run wrote to standard error: $(cat -A "$work/box-stderr.txt")"

eval "$(timeout 5 xdotool getwindowgeometry --shell "$window")"
timeout 20 import -window root "$work/screen.png"
convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$screenshot"
colours=$(identify -format %k "$screenshot")
[ "$colours" -gt 16 ] || fail "the box looks empty ($colours colours) in $screenshot"
echo "screenshot: $screenshot"

click_ok
expect_status_1_after_ok
[ ! -e "$work/box/out.txt" ] || fail "out.txt was created"
[ "$(grep -ac 'trace:msgbox' "$work/box-stderr.txt")" -eq 1 ] || fail "more than one box was shown"
grep -aq 'Application Error' "$work/box-stderr.txt" && fail "the report also went to standard error"
# The box's text is the report: the same as where no display is reachable,
# without the title line. Wine's msgbox channel prints it as a C string.
status=0
run_without_display "$work/box" "$work/report.txt" || status=$?
[ "$status" -eq 1 ] || fail "the run without a display ended with $status"
matches "$work/report.txt" 'File not found\.' || fail "unexpected report: $(cat -A "$work/report.txt")"
expected_trace=$(tail -c +20 "$work/report.txt" | sed -z 's/\r/\\r/g; s/\n/\\n/g')
trace=$(grep -a 'trace:msgbox:MSGBOX_OnInit' "$work/box-stderr.txt" | sed -E 's/^.*MSGBOX_OnInit L"(.*)"\r?$/\1/')
[ "$trace" = "$expected_trace" ] || fail "the box showed \"$trace\", not \"$expected_trace\""
echo "box: shown with the report, waited, closed with status 1"

# 2. While a report is shown, the failed run's files stay open with their
# share modes. Writing out.txt fails past its first byte (a file-size limit,
# with the signal for it ignored so that the write fails instead), so the
# box opens while out.txt is held; a second run then cannot create it.
mkdir "$work/held"
printf '12\n12\n' >"$work/held/in.txt"
start_run "$work/held" /dev/null bash -c 'trap "" XFSZ; exec "$@"' limit prlimit --fsize=1
wait_for 60 find_window || fail "no box appeared for the failed write"
status=0
run_without_display "$work/held" "$work/second.txt" || status=$?
[ "$status" -eq 1 ] || fail "the second run ended with $status"
matches "$work/second.txt" 'I/O error 32\.' || fail "unexpected second report: $(cat -A "$work/second.txt")"
[ "$(cat "$work/held/out.txt")" = 2 ] || fail "the second run changed out.txt: $(cat -A "$work/held/out.txt")"
running "$run_pid" || fail "the first run did not wait while its report was shown"
click_ok
expect_status_1_after_ok
status=0
run_without_display "$work/held" "$work/third.txt" || status=$?
[ "$status" -eq 0 ] && [ "$(cat "$work/held/out.txt")" = 22 ] || fail "once the box was closed, out.txt stayed shut"
echo "held files: a second run fails with I/O error 32 while the box is open"
echo "PASS"
