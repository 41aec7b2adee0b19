#!/usr/bin/env bash
# The manual page renders without a single warning, carries the project's
# version, and names every failure message and every mapped errno of the code.
#   check_manual_page.sh <built manual page> <source dir> <version>
set -euo pipefail
page=$1 source=$2 version=$3
source "$(dirname "$0")/common.sh"

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns:"$'\n'"$warnings"

grep -q "^\.TH DIGITRUN 1 .*\"digitrun $version\"" "$page" || fail "the .TH line lacks version $version"

# The messages are the string literals of the message table.
mapfile -t messages < <(sed -n 's/.*return "\([^"]*\)".*/\1/p' "$source/src/exceptions.cpp")
[ ${#messages[@]} -ge 8 ] || fail "found only ${#messages[@]} messages in exceptions.cpp"
for message in "${messages[@]}" "Out of memory"; do
  grep -qF "${message% }" "$page" || fail "the manual page lacks the message '$message'"
done

mapfile -t errnos < <(sed -n 's/^ *{\(E[A-Z]*\), *[0-9]*}.*/\1/p' "$source/src/host/posix/error_map.cpp")
[ ${#errnos[@]} -ge 10 ] || fail "found only ${#errnos[@]} errno mappings in error_map.cpp"
for errno in "${errnos[@]}"; do
  grep -qw "$errno" "$page" || fail "the manual page lacks errno $errno"
done
echo "manual page: no warnings, version $version, ${#messages[@]} messages and ${#errnos[@]} errnos named"
