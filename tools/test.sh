#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test

# Build jobs, as tools/quick-test.sh takes them.
jobs=${DIGITRUN_JOBS:-$(nproc)}
export DIGITRUN_JOBS=$jobs

# clang-tidy, cppcheck, shellcheck and the kernels' exported symbols.
tools/static-analysis.sh

# The Windows program and its installer first: the release build's tests run
# them under Wine.
cmake --preset windows
cmake --build --preset windows -j"$jobs"
cmake --build --preset windows -j"$jobs" --target msi
cmake --preset release -DDIGITRUN_WINDOWS_PROGRAM="$PWD/build/windows/digitrun.exe"
cmake --build --preset release -j"$jobs"
# The 64-bit ARM cross build, before the release tests: tools/dist.sh's test
# takes every release tree as it stands.
cmake --preset linux-arm64 -DDIGITRUN_NATIVE_PROGRAM="$PWD/build/release/digitrun"
cmake --build --preset linux-arm64 -j"$jobs"
# Every test of the release build, the end-to-end suite again under
# valgrind's memcheck (label memcheck) among them.
ctest --preset release

# The kernel, fuzz replay and grid tests again, every x86-64 vector kernel
# also built over portable intrinsics, so that a processor without AVX-512
# still proves the AVX-512 kernel.
cmake --preset emulate
cmake --build --preset emulate -j"$jobs"
ctest --preset emulate

# The 64-bit ARM tests under qemu-aarch64, its out.txt over the corpus against
# the release program's, and its Debian package.
ctest --preset linux-arm64

# Unit, end-to-end, fault and soak tests with AddressSanitizer and UBSan.
cmake --preset asan
cmake --build --preset asan -j"$jobs"
ctest --preset asan

# The fuzzer's replay of its corpus, and a bounded differential fuzz run.
cmake --preset fuzz
cmake --build --preset fuzz -j"$jobs"
ctest --preset fuzz
