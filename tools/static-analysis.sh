#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) and cppcheck (.cppcheck-suppressions) over
# src/ and tests/ with the compile database of a debug build, and fails on
# any finding of either.
#   tools/static-analysis.sh [build-dir]     default build/analysis
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/analysis}

cmake --preset debug -B "$build" -DDIGITRUN_BUILD_BENCH=OFF >/dev/null
# Generated sources and headers must exist before either tool looks.
cmake --build "$build" -j4 >/dev/null

status=0
echo "clang-tidy: $(clang-tidy --version | grep -o 'version [0-9.]*')"
if ! run-clang-tidy -p "$build" -j 4 -quiet "$root/(src|tests)/" >"$build/clang-tidy.log" 2>&1 ||
   grep -qE '(warning|error): ' "$build/clang-tidy.log"; then
  grep -E '(warning|error): ' "$build/clang-tidy.log" | sort -u || tail -n 30 "$build/clang-tidy.log"
  echo "clang-tidy: findings above (whole log: $build/clang-tidy.log)"
  status=1
else
  echo "clang-tidy: no findings"
fi

echo "cppcheck: $(cppcheck --version)"
if ! cppcheck --project="$build/compile_commands.json" --std=c++20 --library=googletest --library=posix \
     --enable=warning,style,performance,portability --inline-suppr \
     --suppressions-list=.cppcheck-suppressions --suppress='*:/usr/*' \
     --error-exitcode=1 -q -j 4 --template='{file}:{line}: {severity} [{id}] {message}' \
     >"$build/cppcheck.log" 2>&1; then
  sort -u "$build/cppcheck.log"
  echo "cppcheck: findings above"
  status=1
else
  echo "cppcheck: no findings"
fi
exit "$status"
