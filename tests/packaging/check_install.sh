#!/usr/bin/env bash
# `cmake --install` into a fresh prefix gives a working program and its
# manual page.
#   check_install.sh <build dir> <version>
set -euo pipefail
build=$1 version=$2
source "$(dirname "$0")/common.sh"

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

[ -x "$prefix/bin/digitrun" ] || fail "no executable bin/digitrun"
page=$prefix/share/man/man1/digitrun.1
[ -f "$page" ] || fail "no share/man/man1/digitrun.1"
grep -q "\"digitrun $version\"" "$page" || fail "the installed manual page is not of version $version"
[ -f "$prefix/share/doc/digitrun/copyright" ] || fail "no share/doc/digitrun/copyright"

check_runs "$prefix/bin/digitrun"
echo "install: bin/digitrun runs, share/man/man1/digitrun.1 of version $version"
