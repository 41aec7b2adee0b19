#!/usr/bin/env bash
# Builds the RPM from the build tree with rpmbuild, reads its header and file
# list with rpm, unpacks it with rpm2cpio and cpio, and runs the packaged
# program. A package for another architecture (a cross build's) is run
# through DIGITRUN_LAUNCHER.
#   check_rpm_package.sh <build dir> <version> [<architecture>]
set -euo pipefail
build=$1 version=$2
arch=${3:-$(uname -m)}
source "$(dirname "$0")/common.sh"

cpack --config "$build/CPackConfig.cmake" -G RPM -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed:"$'\n'"$(cat "$scratch/cpack.log")"
rpm=$scratch/out/digitrun-$version-1.$arch.rpm
[ -f "$rpm" ] || fail "no $(basename "$rpm"); cpack made: $(ls "$scratch/out")"

# The header, as rpm -qip shows it.
info=$(rpm -qip "$rpm") || fail "rpm -qip cannot read the package"
field() { sed -n "s/^$1 *: \(.*\)$/\1/p" <<<"$info" | sed 's/ *$//'; }
[ "$(field Name)" = digitrun ] || fail "Name is '$(field Name)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Release)" = 1 ] || fail "Release is '$(field Release)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[ "$(field License)" = MIT ] || fail "License is '$(field License)'"
[ -n "$(field Summary)" ] || fail "no Summary"
grep -q '^Description :$' <<<"$info" && [ "$(sed -n '/^Description :$/,$p' <<<"$info" | wc -l)" -ge 3 ] ||
  fail "no Description with a long text"
[ "$(rpm -qp --suggests "$rpm")" = zenity ] || fail "Suggests is '$(rpm -qp --suggests "$rpm")', not zenity"

# Requires, from rpm's own reading of the program: only rpm's own
# capabilities. The program is linked statically and needs no library, not
# even the C run-time, so the package installs on any release.
requires=$(rpm -qp --requires "$rpm")
while read -r entry; do
  case "$entry" in
    'rpmlib('*')'*) ;;
    *) fail "Requires names $entry:"$'\n'"$requires" ;;
  esac
done <<<"$requires"
[ -n "$(rpm -qp --provides "$rpm" | grep -v '^digitrun')" ] && fail "the package provides more than itself: $(rpm -qp --provides "$rpm")"

# The files, as rpm -qlp lists them: exactly these, and only the package's
# own folder among the directories.
listing=$(rpm -qlp "$rpm" | sort)
expected=$(printf '%s\n' /usr/bin/digitrun /usr/share/doc/digitrun /usr/share/doc/digitrun/README.md \
  /usr/share/doc/digitrun/changelog.gz /usr/share/doc/digitrun/copyright /usr/share/man/man1/digitrun.1.gz | sort)
[ "$listing" = "$expected" ] || fail "rpm -qlp lists"$'\n'"$listing"$'\n'"instead of"$'\n'"$expected"
[ "$(rpm -qLp "$rpm")" = /usr/share/doc/digitrun/copyright ] || fail "the licence is not marked %license"

root=$scratch/root
mkdir "$root"
(cd "$root" && rpm2cpio "$rpm" | cpio -idm --quiet) || fail "rpm2cpio | cpio cannot unpack the package"
program=$root/usr/bin/digitrun
[ -x "$program" ] || fail "no executable usr/bin/digitrun unpacked"
check_compressed_documents "$root/usr"
cmp -s "$root/usr/share/doc/digitrun/copyright" "$(dirname "$0")/../../LICENSE" || fail "copyright is not the licence"

case "$arch" in
  x86_64) machine='Advanced Micro Devices X86-64' ;;
  aarch64) machine=AArch64 ;;
  *) fail "no ELF machine known for $arch" ;;
esac
readelf -h "$program" | grep -q "Machine: *$machine" || fail "the packaged program is not built for $machine"
needed=$(readelf -d "$program" | grep NEEDED || true)
[ -z "$needed" ] || fail "the packaged program names shared libraries:"$'\n'"$needed"
if [ "$arch" != "$(uname -m)" ]; then
  [ ${#launcher[@]} -gt 0 ] || fail "no DIGITRUN_LAUNCHER to run an $arch program with"
fi
check_runs "$program"
echo "RPM: $(basename "$rpm"), Requires no library; unpacked and run${launcher:+ under ${launcher[0]}}"
