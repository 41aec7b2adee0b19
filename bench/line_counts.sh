#!/usr/bin/env bash
# Where an x86-64 kernel's instructions go on one grid cell, per source line:
# the kernels built with line tables into build/lines, run once on the
# cell under valgrind's cachegrind, and every line of src/scan/ that
# executed at least LEAST instructions per 64-byte block, with that count,
# beside the lines of the compiler's intrinsics that the kernel inlines. The
# counts are per line of source, so a line that several callers inline is
# summed over them. valgrind runs no AVX-512.
#   bench/line_counts.sh CELL [KERNEL] [KIB] [LEAST]    default avx2, 256 and 2
# e.g. bench/line_counts.sh lf-F30-L12-R40
set -euo pipefail
cd "$(dirname "$0")/.."

cell=${1:?usage: bench/line_counts.sh CELL [KERNEL] [KIB] [LEAST]}
kernel=${2:-avx2}
kib=${3:-256}
least=${4:-2}
build=build/lines
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --preset release -B "$build" -DDIGITRUN_BUILD_TESTS=OFF -DDIGITRUN_BUILD_BENCH=ON \
  -DCMAKE_CXX_FLAGS=-g >/dev/null
cmake --build "$build" -j4 --target digitrun_bench_grid_generate digitrun_kernel_ratios >/dev/null
"$build/bench/digitrun_bench_grid_generate" "$cell" $((kib * 1024)) "$scratch/whole.txt"
head -c $((kib * 1024)) "$scratch/whole.txt" >"$scratch/cell.txt"
bytes=$(stat -c %s "$scratch/cell.txt")
valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file="$scratch/cachegrind.out" \
  "$build/bench/digitrun_kernel_ratios" --only "$kernel" 1 "$scratch/cell.txt" >/dev/null 2>&1
cg_annotate --auto=yes --show-percs=no --context=0 "$scratch/cachegrind.out" >"$scratch/lines.txt"
python3 - "$scratch/lines.txt" "$bytes" "$least" "$cell" "$kernel" <<'PY'
import re, sys
path, blocks, least = sys.argv[1], int(sys.argv[2]) / 64, float(sys.argv[3])
source, rows, total = None, [], 0.0
for line in open(path):
    header = re.match(r"-- Auto-annotated source: (\S+)", line)
    if header:
        name = header.group(1)
        # The compiler's intrinsics are inlined into the kernel's lines.
        source = name if "/src/scan/" in name or name.endswith("intrin.h") else None
        continue
    count = re.match(r"\s*([\d,]+)\s+(.*)", line)
    if source and count and count.group(2).strip() != "events annotated":
        per_block = int(count.group(1).replace(",", "")) / blocks
        total += per_block
        if per_block >= least:
            label = source.split("/src/", 1)[1] if "/src/scan/" in source else source.rsplit("/", 1)[1]
            rows.append((per_block, label, count.group(2).strip()))
print(f"{sys.argv[5]} on {sys.argv[4]}: {total:.1f} instructions a block on lines of src/scan/ and of the intrinsics\n")
print("| instructions / block | file | source line |")
print("|---:|---|---|")
for per_block, label, text in sorted(rows, reverse=True):
    print(f"| {per_block:.1f} | {label} | `{text[:90]}` |")
PY
