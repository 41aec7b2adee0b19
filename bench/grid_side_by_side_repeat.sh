#!/usr/bin/env bash
# bench/grid_side_by_side.sh run REPEATS times, for a change whose effect is
# near the host's noise: per cell the median, over the runs, of the new
# kernel's CPU time over the old one's (each run's own figure a median of
# ROUNDS alternating rounds), each run's figure beside it, and the median of
# the cells' medians.
#   bench/grid_side_by_side_repeat.sh OLD_COMMIT NEW_COMMIT KERNEL CELLS REPEATS [KIB] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
old=${1:?usage: bench/grid_side_by_side_repeat.sh OLD NEW KERNEL CELLS REPEATS [KIB] [ROUNDS]}
new=${2:?}
kernel=${3:?}
cells=${4:?}
repeats=${5:?}
kib=${6:-4096}
rounds=${7:-7}
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
for _ in $(seq "$repeats"); do
  bench/grid_side_by_side.sh "$old" "$new" "$kernel" "$cells" "$kib" "$rounds" | grep -E '^\| (lf|crlf)-' >>"$rows"
done
python3 - "$rows" <<'PY'
import collections, statistics, sys
ratios = collections.defaultdict(list)
speeds = collections.defaultdict(list)
for line in open(sys.argv[1]):
    cell, old, new, ratio = [field.strip() for field in line.strip().strip("|").split("|")]
    ratios[cell].append(float(ratio))
    speeds[cell].append((float(old), float(new)))
print("| cell | new / old CPU time, median | each run | old GB/s | new GB/s |")
print("|---|---:|---|---:|---:|")
for cell, values in ratios.items():
    old = statistics.median(s[0] for s in speeds[cell])
    new = statistics.median(s[1] for s in speeds[cell])
    runs = " ".join(f"{v:.3f}" for v in values)
    print(f"| {cell} | {statistics.median(values):.3f} | {runs} | {old:.2f} | {new:.2f} |")
print(f"\nmedian of the cells' medians: {statistics.median(statistics.median(v) for v in ratios.values()):.3f}")
PY
