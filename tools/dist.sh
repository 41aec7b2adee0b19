#!/usr/bin/env bash
# Builds every release artifact into DIR (default dist/), with a SHA256SUMS
# that `sha256sum -c` accepts there:
#   digitrun_<version>_amd64.deb, digitrun_<version>_arm64.deb
#   digitrun-<version>-1.x86_64.rpm, digitrun-<version>-1.aarch64.rpm
#   digitrun-<version>-x86_64-linux.tar.gz, digitrun-<version>-aarch64-linux.tar.gz
#     (digitrun-<version>-<arch>-linux/ with digitrun, README.md, LICENSE and
#     digitrun.1)
#   digitrun-<version>-win64.msi, digitrun-<version>-win64.zip
# Each comes from its preset's build tree (build/release, build/linux-arm64,
# build/windows): a tree already configured is taken as it is, and only the
# program and its documents are brought up to date.
#   tools/dist.sh [DIR]
set -euo pipefail
out=${1:-dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$(dirname "$0")/.."

tools/install-deps.sh test

version=$(sed -n 's/^project(digitrun VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no project(VERSION) in CMakeLists.txt" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command with its output kept in the preset's log, which is shown
# only when the command fails.
logged() {
  local log=$work/$1.log
  shift
  "$@" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
}

# Configures the preset's tree unless it is, then builds the given targets.
build() {
  local preset=$1
  shift
  [ -f "build/$preset/CMakeCache.txt" ] || logged "$preset" cmake --preset "$preset"
  logged "$preset" cmake --build --preset "$preset" --target "$@"
}

# The Linux packages of one tree, and its plain archive: the stripped program
# as the packages install it, the README, the licence and the manual page.
linux() {
  local preset=$1 arch=$2 tree=build/$1
  build "$preset" digitrun digitrun_documents
  logged "$preset" cpack --config "$tree/CPackConfig.cmake" -G 'DEB;RPM' -B "$work/$preset"
  artifacts+=("$(basename "$work/$preset"/*.deb)" "$(basename "$work/$preset"/*.rpm)")
  mv "$work/$preset"/*.deb "$work/$preset"/*.rpm "$out/"

  local name=digitrun-$version-$arch-linux
  local folder=$work/$preset-archive/$name
  cmake --install "$tree" --prefix "$work/$preset-prefix" --strip >/dev/null
  mkdir -p "$folder"
  install -m 755 "$work/$preset-prefix/bin/digitrun" "$folder/digitrun"
  install -m 644 README.md LICENSE "$tree/digitrun.1" "$folder/"
  # Owned by root, in name order, dated by the last commit: the same sources
  # give the same bytes.
  tar -C "$work/$preset-archive" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" -cf - "$name" |
    gzip -9n >"$out/$name.tar.gz"
  artifacts+=("$name.tar.gz")
}

stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)
artifacts=()
linux release x86_64
linux linux-arm64 aarch64

build windows digitrun msi
cp "build/windows/digitrun-$version-win64.msi" "$out/"
logged windows cpack --config build/windows/CPackConfig.cmake -G ZIP -B "$work/windows"
mv "$work/windows/digitrun-$version-win64.zip" "$out/"
artifacts+=("digitrun-$version-win64.msi" "digitrun-$version-win64.zip")

(cd "$out" && sha256sum "${artifacts[@]}" >SHA256SUMS)
(cd "$out" && ls -l "${artifacts[@]}" SHA256SUMS && cat SHA256SUMS)
