#!/usr/bin/env bash
# Starts a Windows program under Wine: wine_launcher.sh <program.exe> [args].
# Now and then Wine cannot set up a new process at all: the fixed address of
# the shared user data is taken (address-space randomisation), and the
# process ends at once with status 1, before the program has run. That is
# retried; everything else passes through unchanged. Standard error is held
# back until the end, so that the one line of Wine's that tells is taken out.
set -uo pipefail

marker='failed to map the shared user data'
errors=$(mktemp /tmp/digitrun-wine-stderr-XXXXXX) || exit 125
trap 'rm -f "$errors"' EXIT

# Wine prints its own errors of the virtual memory manager and nothing else
# beyond what the caller asks for.
export WINEDEBUG="${WINEDEBUG:--all},err+virtual"

for attempt in 1 2 3 4 5; do
  wine "$@" 2>"$errors"
  status=$?
  if [ "$status" -ne 1 ] || ! grep -aq "$marker" "$errors"; then break; fi
  # A note for whoever wonders how often it happens; never on the streams.
  { echo "$(date -u +%FT%TZ) attempt $attempt: Wine could not start $1" >>/tmp/digitrun-wine-retries.log; } 2>/dev/null
done
grep -av -E '^([0-9a-f]{4}:)?err:virtual:' "$errors" >&2
exit "$status"
