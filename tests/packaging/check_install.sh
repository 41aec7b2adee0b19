#!/usr/bin/env bash
# `cmake --install` into a fresh prefix gives a working program, its
# manual page and its change log, both compressed.
#   check_install.sh <build dir> <version>
set -euo pipefail
build=$1 version=$2
source "$(dirname "$0")/common.sh"

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

[ -x "$prefix/bin/digitrun" ] || fail "no executable bin/digitrun"
check_compressed_documents "$prefix"
page=$prefix/share/man/man1/digitrun.1.gz
zcat "$page" | cmp -s - "$build/digitrun.1" || fail "the installed manual page is not the built one"
grep -q "\"digitrun $version\"" "$build/digitrun.1" || fail "the installed manual page is not of version $version"
[ -f "$prefix/share/doc/digitrun/copyright" ] || fail "no share/doc/digitrun/copyright"

check_runs "$prefix/bin/digitrun"
echo "install: bin/digitrun runs, share/man/man1/digitrun.1.gz of version $version, changelog.gz"
