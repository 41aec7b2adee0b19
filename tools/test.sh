#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test

# clang-tidy and cppcheck with the checked-in configurations.
tools/static-analysis.sh

# The Windows program and its installer first: the release build's tests run
# them under Wine.
cmake --preset windows
cmake --build --preset windows
cmake --build --preset windows --target msi
cmake --preset release -DDIGITRUN_WINDOWS_PROGRAM="$PWD/build/windows/digitrun.exe"
cmake --build --preset release
ctest --preset release

# The end-to-end suite again, every run of the program under valgrind's memcheck.
DIGITRUN_LAUNCHER="valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect" \
  ctest --preset release -L '^e2e$'

# The 64-bit ARM cross build, its tests under qemu-aarch64, its out.txt over
# the corpus against the release program's, and its Debian package.
cmake --preset linux-arm64 -DDIGITRUN_NATIVE_PROGRAM="$PWD/build/release/digitrun"
cmake --build --preset linux-arm64
ctest --preset linux-arm64

# Unit, end-to-end, fault and soak tests with AddressSanitizer and UBSan.
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

# The fuzzer's replay of its corpus, and a bounded differential fuzz run.
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz
