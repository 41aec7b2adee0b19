#!/usr/bin/env bash
# Installs the Debian packages that a task needs and this machine lacks.
#   tools/install-deps.sh build   what building digitrun needs
#   tools/install-deps.sh test    that, and everything the test suite uses
#   tools/install-deps.sh bench   building, and what bench/run.sh compares with
set -euo pipefail

build_packages=(cmake g++ make)
test_packages=(
  "${build_packages[@]}"
  libgtest-dev                    # unit tests
  libsimde-dev                    # the x86-64 vector kernels emulated for their tests
  clang libclang-rt-14-dev        # libFuzzer and sanitizers
  clang-tidy cppcheck shellcheck valgrind  # static and dynamic analysis
  xvfb xauth xdotool zenity x11-utils imagemagick tesseract-ocr  # the failure dialog under a virtual display, read back
  util-linux procps strace        # setpriv, flock, prlimit; the run traced for threads
  groff-base dpkg-dev unzip       # manual page check, Debian package, Windows zip
  lintian rpm cpio                # the Debian package checked, the RPM built and unpacked
  wixl msitools                   # the Windows installer (wixl, msibuild, msiinfo)
  g++-mingw-w64-x86-64 wine wine64  # digitrun.exe, cross-built and run under Wine
  g++-aarch64-linux-gnu qemu-user googletest  # the arm64 build, its tests under emulation
)
bench_packages=(
  "${build_packages[@]}"
  hyperfine                       # small-input timing
  mawk python3 coreutils time     # the competitors and the timing
)

case "${1:-test}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  bench) wanted=("${bench_packages[@]}") ;;
  *) echo "usage: $0 [build|test|bench]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
