#!/usr/bin/env bash
# The suites that run in seconds, for everyday work: builds the release
# preset, then runs the unit and scan tests, the fuzz replay and the
# end-to-end suite. The dialog, Wine, packaging, fault, soak and arm64 tests,
# the sanitizer, valgrind and fuzz builds and the static analysis are left to
# tools/test.sh. Uses what tools/install-deps.sh test installed; further
# arguments go to ctest (-R NAME, for one test).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release -j"${DIGITRUN_JOBS:-4}"
ctest --preset release -LE '^(dialog|wine|packaging|faults|soak|cross)$' "$@"
