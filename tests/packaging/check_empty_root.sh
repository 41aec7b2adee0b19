#!/usr/bin/env bash
# The packaged program needs nothing from the system it lands on: taken out
# of the Debian package, it runs alone in an empty root, with an empty
# environment. This machine's program runs in a chroot holding only it and
# in.txt (which needs root: without it the check is skipped, status 77); an
# arm64 one runs under qemu-aarch64, whose library prefix is an empty
# directory, so no loader or C run-time can come from a sysroot.
#   check_empty_root.sh <build dir> <version> [<architecture>]
set -euo pipefail
build=$1 version=$2
arch=${3:-$(dpkg --print-architecture)}
source "$(dirname "$0")/common.sh"

if [ "$arch" = "$(dpkg --print-architecture)" ] && [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: a chroot needs root"
  exit 77
fi

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed:"$'\n'"$(cat "$scratch/cpack.log")"
deb=$scratch/out/digitrun_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$scratch/out")"
dpkg-deb -x "$deb" "$scratch/unpacked"

root=$scratch/root
mkdir "$root"
cp "$scratch/unpacked/usr/bin/digitrun" "$root/digitrun"

# One run in the empty root; its status in $status, its standard output and
# error in files.
case "$arch" in
  amd64)
    run_alone() {
      status=0
      env -i "$(command -v chroot)" "$root" /digitrun >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
    }
    ;;
  arm64)
    command -v qemu-aarch64 >/dev/null || fail "no qemu-aarch64 to run an arm64 program with"
    mkdir "$scratch/no-sysroot"
    run_alone() {
      status=0
      (cd "$root" && env -i "$(command -v qemu-aarch64)" -L "$scratch/no-sysroot" ./digitrun) \
        >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
    }
    ;;
  *) fail "no way known to run a $arch program alone" ;;
esac

# The README's example, a1b22 CR LF 333x CR LF CR LF, gives 230.
printf 'a1b22\r\n333x\r\n\r\n' >"$root/in.txt"
run_alone
[ "$status" -eq 0 ] || fail "the example ended with status $status: $(cat "$scratch/stderr")"
[ "$(cat "$root/out.txt")" = 230 ] || fail "the example gave '$(cat "$root/out.txt")', not 230"
[ ! -s "$scratch/stdout" ] && [ ! -s "$scratch/stderr" ] || fail "the example printed: $(cat "$scratch/stdout" "$scratch/stderr")"

# Without in.txt, and with no display to show it on: the whole report on
# standard error, naming the module, and status 1; out.txt is left as it was.
rm "$root/in.txt"
run_alone
[ "$status" -eq 1 ] || fail "without in.txt the run ended with status $status, not 1: $(cat "$scratch/stderr")"
report=$(cat "$scratch/stderr" && printf x)
report=${report%x}
crlf=$'\r\n'
pattern="^Application Error${crlf}Exception EInOutError in module digitrun at [0-9A-F]{8}\\.${crlf}File not found\\.${crlf}\$"
[[ "$report" =~ $pattern ]] || fail "the report on standard error is not the expected one:"$'\n'"$(od -c "$scratch/stderr")"
[ ! -s "$scratch/stdout" ] || fail "the failed run printed on standard output: $(cat "$scratch/stdout")"
[ "$(cat "$root/out.txt")" = 230 ] || fail "the failed run changed out.txt to '$(cat "$root/out.txt")'"
# Nothing loaded at start either: no shared library named in the program.
needed=$(readelf -d "$root/digitrun" | grep NEEDED || true)
[ -z "$needed" ] || fail "the packaged program names shared libraries:"$'\n'"$needed"
echo "$(basename "$deb"): runs alone in an empty root ($arch); report: $(head -n 2 "$scratch/stderr" | tail -n 1 | tr -d '\r')"
