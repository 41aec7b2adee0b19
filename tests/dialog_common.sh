# shellcheck shell=bash
# What the dialog tests share (tests/e2e/dialog_test.sh, the native dialog,
# and tests/wine/message_box_test.sh, the Windows message box): a scratch
# directory, virtual X displays, runs that lead process groups of their own,
# and the window they show. Sourced after set -euo pipefail.

# Exits 77 (skipped) unless every tool named is installed.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

# The scratch directory, and what is still running there: runs (each the
# leader of its process group), then the displays. All are ended on exit,
# after the caller's own clean_up_more, if it has one.
work=$(mktemp -d /tmp/digitrun-dialog-XXXXXX)
run_pids=()
display_pids=()
run_pid=

clean_up() {
  local pid
  for pid in "${run_pids[@]}"; do
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if declare -F clean_up_more >/dev/null; then clean_up_more; fi
  for pid in "${display_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap clean_up EXIT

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

# Starts a virtual display on a free number, with any further options, and
# sets started_pid and started_display.
start_xvfb() {
  local name=$1
  shift
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "$@" 3>"$work/$name.display" >"$work/$name.log" 2>&1 &
  started_pid=$!
  display_pids+=("$started_pid")
  wait_for 15 has_line "$work/$name.display" || fail "Xvfb did not start: $(cat "$work/$name.log")"
  # shellcheck disable=SC2034 # for the caller
  started_display=":$(head -n 1 "$work/$name.display")"
}

# Ends a display before the test does.
stop_xvfb() {
  local pid
  kill -TERM "$1"
  wait "$1" 2>/dev/null || true
  for pid in "${!display_pids[@]}"; do
    [ "${display_pids[pid]}" != "$1" ] || unset 'display_pids[pid]'
  done
}

# Starts a command in a directory with standard error to a file, leading a
# process group of its own (setsid from a background job execs in place, so
# the job is the command itself), and sets run_pid.
start_run() {
  local directory=$1 stderr=$2 setsid_program
  shift 2
  setsid_program=$(command -v setsid)
  (cd "$directory" && exec "$setsid_program" "$@" 2>"$stderr") &
  run_pid=$!
  run_pids+=("$run_pid")
}

# Sets window to the first window titled "Application Error"; further
# arguments go to xdotool search.
find_window() {
  window=$(timeout 5 xdotool search "$@" --name '^Application Error$' 2>/dev/null | head -n 1) && [ -n "$window" ]
}

# Takes a screenshot of the window into the file; it must show more than the
# given number of colours. Sets X, Y, WIDTH and HEIGHT to the window's place.
screenshot_window() {
  local screenshot=$1 least_colours=$2 colours
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$window")"
  timeout 20 import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$screenshot"
  colours=$(identify -format %k "$screenshot")
  [ "$colours" -gt "$least_colours" ] || fail "the window looks empty ($colours colours) in $screenshot"
  echo "screenshot: $screenshot"
}

# Waits for the run to end once OK was clicked, with status 1.
expect_status_1_after_ok() {
  local status=0
  # shellcheck disable=SC2016 # run_pid is expanded by eval, at each try
  wait_for 15 eval '! running "$run_pid"' || fail "the run did not end after OK was clicked"
  wait "$run_pid" || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, not 1"
}
