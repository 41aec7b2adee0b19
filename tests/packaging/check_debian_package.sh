#!/usr/bin/env bash
# Builds the Debian package from the build tree, checks its control fields
# and files, installs it with dpkg into a throw-away root whose database holds
# only this machine's C and C++ run-time, and runs digitrun from PATH there.
# A package for another architecture (a cross build's) is unpacked instead and
# run through DIGITRUN_LAUNCHER, with the C run-time of the emulator's sysroot.
#   check_debian_package.sh <build dir> <version> [<architecture> <sysroot>]
set -euo pipefail
build=$1 version=$2
host_arch=$(dpkg --print-architecture)
arch=${3:-$host_arch} sysroot=${4:-}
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

# Depends: the C run-time, bounded below by a version; the program links the
# C++ run-time in, so nothing else (libstdc++6 and libgcc-s1 are tolerated).
depends=$(field Depends)
for wanted in libc6; do
  [[ ", $depends," == *", $wanted ("* ]] || fail "Depends '$depends' lacks $wanted"
done
IFS=, read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
  name=$(awk '{print $1}' <<<"$entry")
  case "$name" in
    libc6 | libstdc++6 | libgcc-s1) ;;
    *) fail "Depends '$depends' names $name" ;;
  esac
done

# This machine cannot install a package of another architecture: its files
# are unpacked, the program is checked to be built for that architecture, the
# C run-time it runs with must meet Depends, and it runs on the README's
# example and the usual checks through the launcher.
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
  # The libc6 bound, against the version of the sysroot's C run-time.
  local bound libc
  bound=$(sed -n 's/.*libc6 (>= \([^)]*\)).*/\1/p' <<<"$depends")
  libc=$(ls "$sysroot"/lib/libc.so.6 >/dev/null && "${launcher[@]}" "$sysroot/lib/libc.so.6" | sed -n '1s/.* version \([0-9.]*\)\..*/\1/p')
  [ -n "$libc" ] || fail "cannot tell the version of $sysroot/lib/libc.so.6"
  dpkg --compare-versions "$libc" ge "$bound" || fail "Depends asks for libc6 $bound, the sysroot has $libc"
  check_runs "$program"
  echo "Debian package: $(basename "$deb"), Depends: $depends; unpacked and run under ${launcher[0]}"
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
# warning may remain. Three notes (I:) do, and are left: they ask for the
# compile and link flags of Debian's own package builds (dpkg-buildflags),
# which this build, made the same way for every platform, does not take:
#   hardening-no-fortify-functions: no -D_FORTIFY_SOURCE; the C run-time's
#     checked variants of read, snprintf and the like are not used;
#   hardening-no-bindnow: no -z now; RELRO is there, the symbols of the C
#     run-time are bound on first use;
#   binary-has-unneeded-section .comment: the compilers' names, which
#     CPack's strip leaves in (dh_strip would take them out).
lintian --display-info --pedantic --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
  fail "lintian finds errors or warnings:"$'\n'"$(grep -v 'root privileges' "$scratch/lintian.log")"
echo "lintian: no error or warning; notes: $(grep '^[IP]:' "$scratch/lintian.log" | awk '{print $3}' | paste -sd' ')"

if [ "$arch" != "$host_arch" ]; then
  check_foreign_package
  exit 0
fi

# dpkg checks the dependencies against the throw-away database, so the
# install fails if they name anything this machine does not have.
root=$scratch/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
touch "$admin/available"
for entry in "${entries[@]}"; do
  name=$(awk '{print $1}' <<<"$entry")
  dpkg-query --status "$name:$arch" >>"$admin/status" || fail "$name is not installed here"
  echo >>"$admin/status"
  touch "$admin/info/$name:$arch.list"
done
dpkg --root="$root" --log="$scratch/dpkg.log" --force-not-root -i "$deb" >"$scratch/dpkg.out" 2>&1 ||
  fail "dpkg -i failed:"$'\n'"$(cat "$scratch/dpkg.out")"
[ "$(dpkg-query --admindir="$admin" -W -f='${Status} ${Version}' digitrun)" = "install ok installed $version" ] ||
  fail "dpkg does not list digitrun $version as installed"

PATH="$root/usr/bin:$PATH"
[ "$(command -v digitrun)" = "$root/usr/bin/digitrun" ] || fail "digitrun on PATH is $(command -v digitrun)"
check_runs digitrun
echo "Debian package: $(basename "$deb"), Depends: $depends; installed with dpkg and run from PATH"
