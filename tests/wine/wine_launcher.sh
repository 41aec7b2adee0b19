#!/usr/bin/env bash
# Starts a Windows program under Wine: wine_launcher.sh <program.exe> [args].
# Now and then Wine fails on its own, in two ways that are retried:
# - it cannot set up a new process at all: the fixed address of the shared
#   user data is taken (address-space randomisation), and the process ends at
#   once with status 1, before the program has run;
# - its Linux side aborts in the C library's exit code, with status 127 and
#   an "Inconsistency detected by ld.so: dl-fini.c" line, and the program's
#   own status is lost. The program does the same work again on the retry.
# Everything else passes through unchanged. Standard error is held back until
# the end, so that the lines of Wine's that tell are taken out.
set -uo pipefail

no_process='failed to map the shared user data'
exit_abort='^Inconsistency detected by ld\.so: dl-fini\.c: '
errors=$(mktemp /tmp/digitrun-wine-stderr-XXXXXX) || exit 125
trap 'rm -f "$errors"' EXIT

# Wine prints its own errors of the virtual memory manager and nothing else
# beyond what the caller asks for.
export WINEDEBUG="${WINEDEBUG:--all},err+virtual"

# True when the run that just ended failed in Wine rather than in the program.
wine_failed() {
  { [ "$1" -eq 1 ] && grep -aq "$no_process" "$errors"; } ||
    { [ "$1" -eq 127 ] && grep -aqE "$exit_abort" "$errors"; }
}

for attempt in 1 2 3 4 5; do
  wine "$@" 2>"$errors"
  status=$?
  wine_failed "$status" || break
  # A note for whoever wonders how often it happens; never on the streams.
  { echo "$(date -u +%FT%TZ) attempt $attempt: Wine failed with status $status on $1" >>/tmp/digitrun-wine-retries.log; } 2>/dev/null
done
grep -av -E '^([0-9a-f]{4}:)?err:virtual:' "$errors" >&2
exit "$status"
