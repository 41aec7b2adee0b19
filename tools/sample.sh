#!/usr/bin/env bash
# Builds digitrun and runs it in the sample directory, showing what it wrote.
#   DIGITRUN_JOBS   build jobs; default the processors here
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tools/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release -j"${DIGITRUN_JOBS:-$(nproc)}" >/dev/null

cd sample
status=0
"$root/build/release/digitrun" || status=$?
echo "sample/in.txt (cat -A):"
cat -A in.txt
echo "sample/out.txt:"
cat out.txt
echo
echo "exit status: $status"
exit "$status"
