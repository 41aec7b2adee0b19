#!/usr/bin/env bash
# One scan kernel as two commits have it, side by side in one process on the
# same buffers (bench/kernel_side_by_side.cpp): the median over alternating
# rounds of the new kernel's CPU time over the old one's, per input.
#   bench/kernel_side_by_side.sh OLD_COMMIT NEW_COMMIT [KERNEL] [MIB] [ROUNDS]
# KERNEL is avx512 (the default), avx2, avx2-spread, sse2 or scalar; MIB the
# bytes taken from the start of each input (32); ROUNDS the rounds (15).
# Both kernels are built from their own commit's sources with the same
# compiler and flags (-O3 and the kernel file's instruction sets, or
# DIGITRUN_PAIR_FLAGS), the project's namespace renamed in each, so that no
# inline function of one stands in for the other's.
# Settings by environment:
#   DIGITRUN_BENCH_DIR     the inputs of bench/run.sh, <shape>/in.txt (/tmp/digitrun-bench)
#   DIGITRUN_BENCH_SHAPES  which shapes (abcdefhi)
#   DIGITRUN_PAIR_FLAGS    the kernel file's flags, instead of those below
#   DIGITRUN_PAIR_FILES    the inputs as paths, one a line, instead of the shapes
#                          (bench/grid_side_by_side.sh gives the grid's cells)
set -euo pipefail
cd "$(dirname "$0")/.."

old=${1:?usage: bench/kernel_side_by_side.sh OLD_COMMIT NEW_COMMIT [KERNEL] [MIB] [ROUNDS]}
new=${2:?usage: bench/kernel_side_by_side.sh OLD_COMMIT NEW_COMMIT [KERNEL] [MIB] [ROUNDS]}
kernel=${3:-avx512}
mib=${4:-32}
rounds=${5:-15}
inputs=${DIGITRUN_BENCH_DIR:-/tmp/digitrun-bench}
shapes=${DIGITRUN_BENCH_SHAPES:-abcdefhi}

avx2_flags="-mavx2 -mbmi -mbmi2 -mlzcnt -mpopcnt"
case $kernel in
  avx512) file=scan_avx512.cpp entry=ScanLinesAvx512
    flags="-mavx512f -mavx512bw -mavx512vl -mavx512vbmi -mavx512vbmi2 -mavx512bitalg -mgfni $avx2_flags" ;;
  avx2) file=scan_avx2.cpp entry=ScanLinesAvx2 flags=$avx2_flags ;;
  avx2-spread) file=scan_avx2.cpp entry=ScanLinesAvx2Spread flags=$avx2_flags ;;
  sse2) file=scan_sse2.cpp entry=ScanLinesSse2 flags= ;;
  scalar) file=scan_scalar.cpp entry=ScanLinesScalar flags= ;;
  *) echo "unknown kernel $kernel" >&2; exit 2 ;;
esac
flags=${DIGITRUN_PAIR_FLAGS:-$flags}
compile=(g++ -std=c++20 -O3 -DNDEBUG)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
objects=()
for side in old new; do
  commit=${!side}
  tree=$scratch/$side
  mkdir -p "$tree"
  git archive "$commit" src | tar -x -C "$tree"
  # The kernel's entry point under a C name, with the sizes of its types;
  # the namespace digitrun_<side> stands for the project's own.
  cat >"$tree/pair.cpp" <<EOF
#include "scan/kernels.h"
struct PairKernel { digitrun::scan::ScanKernel kernel; std::size_t stateSize; std::size_t outcomeSize; };
extern "C" PairKernel digitrun_pair_$side() {
  return {&digitrun::scan::$entry, sizeof(digitrun::scan::LineScanState), sizeof(digitrun::scan::ScanOutcome)};
}
EOF
  renamed=(-Ddigitrun="digitrun_$side" -I "$tree/src")
  # shellcheck disable=SC2086  # the flags are words
  "${compile[@]}" "${renamed[@]}" $flags -c "$tree/src/scan/$file" -o "$tree/kernel.o"
  "${compile[@]}" "${renamed[@]}" -c "$tree/src/format_decimal.cpp" -o "$tree/format_decimal.o"
  "${compile[@]}" "${renamed[@]}" -c "$tree/pair.cpp" -o "$tree/pair.o"
  objects+=("$tree/kernel.o" "$tree/format_decimal.o" "$tree/pair.o")
done
"${compile[@]}" -I src bench/kernel_side_by_side.cpp "${objects[@]}" -o "$scratch/kernel_side_by_side"

files=()
if [ -n "${DIGITRUN_PAIR_FILES:-}" ]; then
  mapfile -t files < "$DIGITRUN_PAIR_FILES"
else
  for shape in $(echo "$shapes" | grep -o .); do
    [ -f "$inputs/$shape/in.txt" ] || { echo "no $inputs/$shape/in.txt: run bench/run.sh first, or set DIGITRUN_BENCH_DIR" >&2; exit 2; }
    files+=("$inputs/$shape/in.txt")
  done
fi
echo "$kernel kernel, old $(git rev-parse --short "$old"), new $(git rev-parse --short "$new"): $mib MiB of each input, $rounds rounds"
echo
"$scratch/kernel_side_by_side" "$mib" "$rounds" "${files[@]}"
