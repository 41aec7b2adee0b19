#!/usr/bin/env bash
# Instructions and mispredicted branches of one kernel on the first MIB MiB of
# each input, counted by valgrind's callgrind with its branch simulation
# (inclusive counts of the kernel's entry point, so the file's reading is left
# out): the "First 32 MiB, instructions (mispredictions)" figures of the
# kernels' commit messages, made where the processor's own counters cannot be
# read, as in a virtual machine. The predictor is valgrind's model, not the
# processor's, so its counts compare two builds, not two machines.
#   bench/kernel_counts.sh [KERNEL] [MIB]    default avx2 and 32
# KERNEL is avx2, avx2-spread, sse2 or scalar: valgrind runs no AVX-512.
# Settings by environment:
#   DIGITRUN_BENCH_DIR     the inputs of bench/run.sh, <shape>/in.txt (/tmp/digitrun-bench)
#   DIGITRUN_BENCH_SHAPES  which shapes (abcdefghi)
#   DIGITRUN_BUILD         the build whose kernels count (build/release)
set -euo pipefail
cd "$(dirname "$0")/.."

kernel=${1:-avx2}
mib=${2:-32}
inputs=${DIGITRUN_BENCH_DIR:-/tmp/digitrun-bench}
shapes=${DIGITRUN_BENCH_SHAPES:-abcdefghi}
build=${DIGITRUN_BUILD:-build/release}
case $kernel in
  avx2) entry=ScanLinesAvx2 ;;
  avx2-spread) entry=ScanLinesAvx2Spread ;;
  sse2) entry=ScanLinesSse2 ;;
  scalar) entry=ScanLinesScalar ;;
  *) echo "valgrind counts avx2, avx2-spread, sse2 or scalar, not $kernel" >&2; exit 2 ;;
esac

if [ "$build" = build/release ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target digitrun_kernel_ratios >/dev/null
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "$kernel kernel of $build, first $mib MiB of each input"
echo
echo "| shape | instructions | mispredicted branches (conditional + indirect) |"
echo "|---|---:|---:|"
for shape in $(echo "$shapes" | grep -o .); do
  [ -f "$inputs/$shape/in.txt" ] || { echo "no $inputs/$shape/in.txt: run bench/run.sh first, or set DIGITRUN_BENCH_DIR" >&2; exit 2; }
  head -c $((mib << 20)) "$inputs/$shape/in.txt" >"$scratch/in.txt"
  valgrind --tool=callgrind --branch-sim=yes --callgrind-out-file="$scratch/callgrind.out" \
    "$build/bench/digitrun_kernel_ratios" --only "$kernel" 1 "$scratch/in.txt" 2>/dev/null
  # The columns: Ir Bc Bcm Bi Bim, with a share in brackets after each.
  callgrind_annotate --inclusive=yes "$scratch/callgrind.out" 2>/dev/null |
    awk -v shape="$shape" -v entry="$entry(" '
      index($0, entry) {
        gsub(/\([^)]*%\)/, ""); gsub(",", "")
        printf "| %s | %d | %d |\n", shape, $1, $3 + $5; found = 1; exit
      }
      END { if (!found) printf "| %s | ? | ? |\n", shape }'
done
