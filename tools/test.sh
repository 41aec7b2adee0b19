#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test

# The Windows program first: the release build's tests run it under Wine.
cmake --preset windows
cmake --build --preset windows
cmake --preset release -DDIGITRUN_WINDOWS_PROGRAM="$PWD/build/windows/digitrun.exe"
cmake --build --preset release
ctest --preset release
