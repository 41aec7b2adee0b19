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

# shellcheck source=tests/dialog_common.sh
source "$(dirname "$(realpath "$0")")/../dialog_common.sh"
require_tools wine wineserver wineboot Xvfb xdotool import convert identify setsid prlimit

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d
unset WAYLAND_DISPLAY

# The Wine server goes before the display that its desktop is on.
clean_up_more() { wineserver -k 2>/dev/null || true; }

# A run with standard error in a file; the report text, if any, is there.
run_without_display() {
  (cd "$1" && env -u DISPLAY timeout 60 "$launcher" "$program" 2>"$2") && return 0 || return $?
}

# The virtual display, and a Wine server whose desktop lives on it.
start_xvfb box
export DISPLAY=$started_display

mkdir -p "$prefix"
wineserver -k 2>/dev/null || true
wineserver -p </dev/null >/dev/null 2>&1
if [ ! -s "$prefix/system.reg" ]; then
  timeout 300 wineboot -i </dev/null >"$work/wineboot.log" 2>&1 || fail "wineboot: $(cat "$work/wineboot.log")"
fi
# Without a window manager on the display, Wine draws the title bar itself.
timeout 60 "$launcher" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f </dev/null >/dev/null 2>&1 ||
  fail "cannot set up the prefix"

# A real click on OK, which Wine places centred at the bottom of the box.
click_ok() {
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$window")"
  timeout 5 xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 23)) click 1
}

report_pattern() {
  printf '^Application Error\r\nException EInOutError in module digitrun\\.exe at [0-9A-F]{8}\\.\r\n%s\r\n$' "$1"
}

matches() { LC_ALL=C grep -Ezq "$(report_pattern "$2")" "$1"; }

# 1. The box for a missing in.txt. It comes first: the first program with
# a window makes the prefix's desktop, which must be the virtual display.
mkdir "$work/box"
WINEDEBUG=-all,+msgbox start_run "$work/box" "$work/box-stderr.txt" "$launcher" "$program"
wait_for 60 find_window --onlyvisible || fail "no window named \"Application Error\" appeared"
sleep 1
running "$run_pid" || fail "the run did not wait while its report was shown"
grep -av 'trace:msgbox' "$work/box-stderr.txt" | grep -q . &&
  fail "the run wrote to standard error: $(cat -A "$work/box-stderr.txt")"

screenshot_window "$screenshot" 16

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
start_run "$work/held" /dev/null bash -c 'trap "" XFSZ; exec "$@"' limit prlimit --fsize=1 "$launcher" "$program"
wait_for 60 find_window --onlyvisible || fail "no box appeared for the failed write"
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
[ "$status" -eq 0 ] || fail "once the box was closed, the next run ended with $status"
[ "$(cat "$work/held/out.txt")" = 22 ] || fail "once the box was closed, out.txt stayed shut"
echo "held files: a second run fails with I/O error 32 while the box is open"
echo "PASS"
