#!/usr/bin/env bash
# Builds the Debian package from the build tree, checks its control fields
# and files, installs it with dpkg into a throw-away root whose database holds
# no package at all, and runs digitrun from PATH there. A package for another
# architecture (a cross build's) is unpacked instead and run through
# DIGITRUN_LAUNCHER.
#   check_debian_package.sh <build dir> <version> [<architecture>]
set -euo pipefail
build=$1 version=$2
host_arch=$(dpkg --print-architecture)
arch=${3:-$host_arch}
source "$(dirname "$0")/common.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed:"$'\n'"$(cat "$scratch/cpack.log")"
deb=$scratch/out/digitrun_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$scratch/out")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = digitrun ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is no name <address>"
[ "$(field Description | wc -l)" -ge 2 ] || fail "Description has no long text"
[[ ",$(field Suggests | tr -d ' ')," == *,zenity,* ]] || fail "Suggests '$(field Suggests)' lacks zenity"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"

# The program is linked statically: the package depends on nothing, not even
# the C run-time, and so installs on any release.
for relation in Pre-Depends Depends; do
  [ -z "$(field "$relation")" ] || fail "the package has $relation: $(field "$relation")"
done

# This machine cannot install a package of another architecture: its files
# are unpacked, the program is checked to be built for that architecture and
# to name no shared library, and it runs on the README's example and the
# usual checks through the launcher.
check_foreign_package() {
  [ ${#launcher[@]} -gt 0 ] || fail "no DIGITRUN_LAUNCHER to run a $arch program with"
  local root=$scratch/unpacked program
  dpkg-deb -x "$deb" "$root"
  program=$root/usr/bin/digitrun
  local machine
  case "$arch" in
    arm64) machine=AArch64 ;;
    *) fail "no ELF machine known for $arch" ;;
  esac
  readelf -h "$program" | grep -q "Machine: *$machine" || fail "the packaged program is not built for $machine"
  local needed
  needed=$(readelf -d "$program" | grep NEEDED || true)
  [ -z "$needed" ] || fail "the packaged program names shared libraries:"$'\n'"$needed"
  check_runs "$program"
  echo "Debian package: $(basename "$deb"), no Depends; unpacked and run under ${launcher[0]}"
}

for path in ./usr/bin/digitrun ./usr/share/man/man1/digitrun.1.gz ./usr/share/doc/digitrun/copyright \
  ./usr/share/doc/digitrun/changelog.gz; do
  dpkg-deb --contents "$deb" | awk '{print $6}' | grep -qx "$path" || fail "the package lacks $path"
done
outside=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -vx '\./' || true)
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"
contents=$scratch/contents
dpkg-deb -x "$deb" "$contents"
check_compressed_documents "$contents/usr"
# The change log is the Debian one of a native package, newest entry this version.
head -n 1 < <(zcat "$contents/usr/share/doc/digitrun/changelog.gz") |
  grep -qx "digitrun ($version) unstable; urgency=medium" ||
  fail "changelog.gz does not begin with an entry of $version: $(zcat "$contents/usr/share/doc/digitrun/changelog.gz" | head -n 1)"

# lintian with every tag it knows shown, pedantic ones too. No error or
# warning may remain. One note (I:) does, and is left:
#   binary-has-unneeded-section .comment: the compilers' names, which
#     CPack's strip leaves in (dh_strip would take them out).
lintian --display-info --pedantic --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
  fail "lintian finds errors or warnings:"$'\n'"$(grep -v 'root privileges' "$scratch/lintian.log")"
# The package overrides one error, statically-linked-binary, for its one
# program, and gives the reason beside the override; lintian shows the
# reason's lines (N:) above the tag it overrides (O:).
lintian --pedantic --show-overrides --fail-on none "$deb" >"$scratch/overrides.log" 2>&1 ||
  fail "lintian cannot check the package:"$'\n'"$(cat "$scratch/overrides.log")"
overrides=$(grep '^O:' "$scratch/overrides.log" || true)
[ "$overrides" = "O: digitrun: statically-linked-binary [usr/bin/digitrun]" ] ||
  fail "lintian overrides are not the one for the static program:"$'\n'"$overrides"
grep -B1 '^O:' "$scratch/overrides.log" | grep -q '^N: .' ||
  fail "the override gives no reason:"$'\n'"$(cat "$scratch/overrides.log")"
echo "lintian: no error or warning; notes: $(grep '^[IP]:' "$scratch/lintian.log" | awk '{print $3}' | paste -sd' '); overridden: statically-linked-binary"

if [ "$arch" != "$host_arch" ]; then
  check_foreign_package
  exit 0
fi

# dpkg checks the dependencies against the throw-away database, which holds
# no package: the install fails if the package names any.
root=$scratch/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
touch "$admin/available" "$admin/status"
dpkg --root="$root" --log="$scratch/dpkg.log" --force-not-root -i "$deb" >"$scratch/dpkg.out" 2>&1 ||
  fail "dpkg -i failed:"$'\n'"$(cat "$scratch/dpkg.out")"
[ "$(dpkg-query --admindir="$admin" -W -f='${Status} ${Version}' digitrun)" = "install ok installed $version" ] ||
  fail "dpkg does not list digitrun $version as installed"

PATH="$root/usr/bin:$PATH"
[ "$(command -v digitrun)" = "$root/usr/bin/digitrun" ] || fail "digitrun on PATH is $(command -v digitrun)"
check_runs digitrun
echo "Debian package: $(basename "$deb"), no Depends; installed with dpkg into an empty database and run from PATH"
