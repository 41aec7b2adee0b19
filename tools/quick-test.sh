#!/usr/bin/env bash
# The suites that run in seconds, for everyday work: builds the release
# preset, then runs the unit and scan tests, the fuzz replay and the
# end-to-end suite, side by side. The dialog, Wine, packaging, fault, soak
# and arm64 tests, the cases labelled slow (those that wait out a deadline),
# the sanitizer, valgrind and fuzz builds and the static analysis are left to
# tools/test.sh. Uses what tools/install-deps.sh test installed; further
# arguments go to ctest (-R NAME, for one test).
#   DIGITRUN_JOBS   build jobs and tests at once; default the processors here
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${DIGITRUN_JOBS:-$(nproc)}

cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs" -LE '^(dialog|wine|packaging|faults|soak|cross|slow|memcheck)$' "$@"
