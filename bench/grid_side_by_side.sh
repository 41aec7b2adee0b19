#!/usr/bin/env bash
# One scan kernel as two commits have it, side by side in one process
# (bench/kernel_side_by_side.sh), on the cells of the grid benchmark: per
# cell the median of the new kernel's CPU time over the old one's, and each
# side's GB/s, then each side's median and slowest cell.
#   bench/grid_side_by_side.sh OLD_COMMIT NEW_COMMIT [KERNEL] [CELLS] [KIB] [ROUNDS]
# CELLS: prefixes of the cells' names, comma-separated (lf-,crlf-: all);
# KIB: bytes per cell (1024); ROUNDS: rounds per cell (9).
# Settings by environment:
#   DIGITRUN_BENCH_DIR   scratch directory; the cells go in its grid-side/ (/tmp/digitrun-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

old=${1:?usage: bench/grid_side_by_side.sh OLD_COMMIT NEW_COMMIT [KERNEL] [CELLS] [KIB] [ROUNDS]}
new=${2:?usage: bench/grid_side_by_side.sh OLD_COMMIT NEW_COMMIT [KERNEL] [CELLS] [KIB] [ROUNDS]}
kernel=${3:-avx512}
cells=${4:-lf-,crlf-}
kib=${5:-1024}
rounds=${6:-9}
dir=${DIGITRUN_BENCH_DIR:-/tmp/digitrun-bench}/grid-side
build=build/bench

cmake --preset release -B "$build" -DDIGITRUN_BUILD_TESTS=OFF -DDIGITRUN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target digitrun_bench_grid_generate >/dev/null
mkdir -p "$dir"
list=$dir/files.txt
: >"$list"
IFS=, read -r -a prefixes <<<"$cells"
while IFS=$'\t' read -r name _; do
  for prefix in "${prefixes[@]}"; do
    if [[ $name == "$prefix"* ]]; then
      file=$dir/$name-$kib.txt
      [ -f "$file" ] || "$build/bench/digitrun_bench_grid_generate" "$name" $((kib * 1024)) "$file"
      echo "$file" >>"$list"
      break
    fi
  done
done < <("$build/bench/digitrun_bench_grid_generate" --cells)

table=$(DIGITRUN_PAIR_FILES=$list bench/kernel_side_by_side.sh "$old" "$new" "$kernel" $(((kib + 1023) / 1024)) "$rounds")
python3 - "$kib" <<PY
import re, statistics, sys
kib = int(sys.argv[1])
rows = []
for line in """$table""".splitlines():
    cells = [c.strip() for c in line.strip().strip('|').split('|')]
    if len(cells) != 6 or not cells[0].endswith('.txt'):
        continue
    name = re.sub(r'-\d+\.txt$', '', cells[0].rsplit('/', 1)[-1])
    mib = float(cells[1])
    old_gb = mib * 1048576 / (float(cells[3]) / 1e3) / 1e9
    new_gb = mib * 1048576 / (float(cells[4]) / 1e3) / 1e9
    rows.append((name, old_gb, new_gb, float(cells[5])))
print('| cell | old GB/s | new GB/s | new / old CPU time |')
print('|---|---:|---:|---:|')
for name, o, n, r in rows:
    print(f'| {name} | {o:.2f} | {n:.2f} | {r:.3f} |')
for side, index in (('old', 1), ('new', 2)):
    speeds = [row[index] for row in rows]
    slowest = min(rows, key=lambda row: row[index])
    print(f'{side}: median {statistics.median(speeds):.2f} GB/s, slowest {slowest[0]} {slowest[index]:.2f} GB/s '
          f'({slowest[index] / statistics.median(speeds):.2f} of the median)')
PY
