#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) and cppcheck (.cppcheck-suppressions) over
# src/ and tests/ with the compile database of a debug build, shellcheck over
# every shell script, and nm over each vector kernel's object, and fails on
# any finding of any of them.
#   tools/static-analysis.sh [build-dir]     default build/analysis
#   DIGITRUN_JOBS   build jobs and the tools' jobs; default the processors here
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/analysis}
jobs=${DIGITRUN_JOBS:-$(nproc)}

cmake --preset debug -B "$build" -DDIGITRUN_BUILD_BENCH=OFF -DDIGITRUN_EMULATE_KERNELS=ON >/dev/null
# Generated sources and headers must exist before either tool looks.
cmake --build "$build" -j"$jobs" >/dev/null

status=0
echo "clang-tidy: $(clang-tidy --version | grep -o 'version [0-9.]*')"
if ! run-clang-tidy -p "$build" -j "$jobs" -quiet "$root/(src|tests)/" >"$build/clang-tidy.log" 2>&1 ||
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
     --error-exitcode=1 -q -j "$jobs" --template='{file}:{line}: {severity} [{id}] {message}' \
     >"$build/cppcheck.log" 2>&1; then
  sort -u "$build/cppcheck.log"
  echo "cppcheck: findings above"
  status=1
else
  echo "cppcheck: no findings"
fi

# Every shell script: those named *.sh, and any other whose first line starts
# a shell. Sourced files are followed from the scripts that source them.
mapfile -t scripts < <({
  git ls-files --cached --others --exclude-standard '*.sh'
  git ls-files -z --cached --others --exclude-standard |
    xargs -0 awk 'FNR == 1 && /^#!.*[\/ ](ba|da|k)?sh([ \t]|$)/ { print FILENAME } { nextfile }'
} | sort -u | while IFS= read -r script; do [ ! -f "$script" ] || echo "$script"; done)
echo "shellcheck: $(shellcheck --version | sed -n 's/^version: //p')"
if ! shellcheck -x -S warning -f gcc "${scripts[@]}" >"$build/shellcheck.log" 2>&1; then
  cat "$build/shellcheck.log"
  echo "shellcheck: findings above, in $(cut -d: -f1 "$build/shellcheck.log" | sort -u | wc -l) of ${#scripts[@]} scripts"
  status=1
else
  echo "shellcheck: no findings in ${#scripts[@]} scripts"
fi

# Each vector kernel's object defines no global symbol but its entry points
# (src/scan/kernels.h). Anything else, such as an inline function or a
# template instance emitted as a weak symbol, the linker may merge with
# another kernel's copy, built for another instruction set. The compiler's
# hidden pointer to the exception personality routine, the same data in
# every object, is exempt.
declare -A entry_points=(
  [sse2]="ScanLinesSse2"
  [avx2]="ScanLinesAvx2 ScanLinesAvx2Spread"
  [avx512]="ScanLinesAvx512"
  [neon]="ScanLinesNeon"
)
# Checks the named kernels' objects in a build tree; each must be there.
check_kernel_symbols() {
  local tree=$1 isa object name expected found
  shift
  for isa in "$@"; do
    object=$tree/CMakeFiles/digitrun_core.dir/src/scan/scan_$isa.cpp.o
    if [ ! -f "$object" ]; then
      echo "kernel symbols: no $object"
      status=1
      continue
    fi
    expected=$(for name in ${entry_points[$isa]}; do echo "T digitrun::scan::$name"; done | sort)
    found=$(nm -g --defined-only -C "$object" | sed -E 's/^[0-9a-f]+ //; s/\(.*//' |
      { grep -vx 'V DW.ref.__gxx_personality_v0' || true; } | sort)
    if [ "$found" = "$expected" ]; then
      echo "kernel symbols: $object defines only ${entry_points[$isa]// / and }"
    else
      echo "kernel symbols: $object defines, besides its entry points:"
      comm -13 <(echo "$expected") <(echo "$found") | sed 's/^/  /'
      comm -23 <(echo "$expected") <(echo "$found") | sed 's/^/  and lacks: /'
      status=1
    fi
  done
}
case $(uname -m) in
  x86_64 | amd64) host_kernels=(sse2 avx2 avx512) ;;
  aarch64 | arm64) host_kernels=(neon) ;;
  *) host_kernels=() ;;
esac
# The debug build, where every inline function that is used is emitted, and
# the release build that ships; the arm64 cross build too where its compiler
# is installed.
check_kernel_symbols "$build" "${host_kernels[@]}"
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs" --target digitrun_core >/dev/null
check_kernel_symbols build/release "${host_kernels[@]}"
if [ "$(uname -m)" != aarch64 ] && command -v aarch64-linux-gnu-g++ >/dev/null; then
  cmake --preset linux-arm64 >/dev/null
  cmake --build --preset linux-arm64 -j"$jobs" --target digitrun_core >/dev/null
  check_kernel_symbols build/linux-arm64 neon
fi
exit "$status"
