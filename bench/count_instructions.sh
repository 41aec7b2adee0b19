#!/usr/bin/env bash
# Instructions per 64-byte block that a kernel executes, counted rather than
# timed: the NEON kernel's under qemu-aarch64, one instruction per translated
# block (-singlestep) with every execution logged, the AVX2 kernel's under
# valgrind's callgrind on this machine. Only instructions inside the kernel's
# own functions count for NEON; for AVX2, callgrind's inclusive count of the
# kernel's entry point.
#   bench/count_instructions.sh [SHAPES] [KIB]    default "abcdefghi" and 256
#   bench/count_instructions.sh CELLS [KIB]       cells of the grid benchmark
# CELLS: prefixes of the grid's cell names, comma-separated ("lf-F30-,lf-N");
# then the last lines give the median and the most instructions per block
# over those cells, NEON's and AVX2's.
# Uses the cross toolchain, qemu and valgrind that tools/install-deps.sh test
# installs.
set -euo pipefail
cd "$(dirname "$0")/.."

shapes=${1:-abcdefghi}
kib=${2:-256}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --preset release >/dev/null
cmake --build --preset release --target digitrun_bench_generate digitrun_bench_grid_generate \
  digitrun_kernel_ratios >/dev/null
inputs=()
if [[ $shapes == *-* ]]; then
  IFS=, read -r -a prefixes <<<"$shapes"
  while IFS=$'\t' read -r name _; do
    for prefix in "${prefixes[@]}"; do
      if [[ $name == "$prefix"* ]]; then inputs+=("$name"); break; fi
    done
  done < <(build/release/bench/digitrun_bench_grid_generate --cells)
else
  mapfile -t inputs < <(echo "$shapes" | grep -o .)
fi
cmake --preset linux-arm64 >/dev/null
cmake --build --preset linux-arm64 --target digitrun_kernel_ratios >/dev/null
native=build/release/bench/digitrun_kernel_ratios
arm64=build/linux-arm64/bench/digitrun_kernel_ratios
qemu=$(sed -n 's/^DIGITRUN_QEMU_AARCH64:FILEPATH=//p' build/linux-arm64/CMakeCache.txt)

echo "| input | bytes | NEON instructions / block | AVX2 instructions / block |"
echo "|---|---|---|---|"
: >"$scratch/neon.counts"
: >"$scratch/avx2.counts"
for shape in "${inputs[@]}"; do
  input=$scratch/$shape.txt
  if [ ${#shape} -gt 1 ]; then
    build/release/bench/digitrun_bench_grid_generate "$shape" $((kib * 1024)) "$scratch/whole.txt"
  else
    build/release/bench/digitrun_bench_generate "$shape" $((kib * 1024)) "$scratch/whole.txt"
  fi
  head -c $((kib * 1024)) "$scratch/whole.txt" >"$input"
  bytes=$(stat -c %s "$input")

  # qemu loads a position-independent program at 0x5500000000, without
  # randomising; the exec log names each executed instruction's address.
  "$qemu" -L /usr/aarch64-linux-gnu -singlestep -d exec,nochain -D "$scratch/exec.log" \
    "$arm64" --only neon 1 "$input"
  # The entry point, the kernel file's own code in its namespace, and the
  # decimal formatting that it calls.
  aarch64-linux-gnu-nm -C -S --defined-only "$arm64" | grep -E 'Neon|scan::neon::|FormatDecimal' >"$scratch/neon.sym"
  neon=$(python3 - "$scratch/neon.sym" "$scratch/exec.log" "$bytes" <<'PY'
import re, sys
base = 0x5500000000
ranges = []
for line in open(sys.argv[1]):
    fields = line.split(None, 3)
    if len(fields) == 4 and fields[2] in "tT":
        start = base + int(fields[0], 16)
        ranges.append((start, start + int(fields[1], 16)))
count = 0
pattern = re.compile(r"\[[0-9a-f]+/([0-9a-f]+)/")
for line in open(sys.argv[2]):
    match = pattern.search(line)
    if match:
        pc = int(match.group(1), 16)
        count += any(low <= pc < high for low, high in ranges)
if count == 0:
    sys.exit("no executed instruction lies in the NEON kernel's functions")
print(f"{count / (int(sys.argv[3]) / 64):.1f}")
PY
)

  valgrind --tool=callgrind --callgrind-out-file="$scratch/callgrind.out" "$native" --only avx2 1 "$input" 2>/dev/null
  # Every function listed: by default only those that make up 99 % of the
  # count are, and a kernel that takes a long line in a few instructions a
  # block falls below that. All of the listing is read, as a reader that
  # stopped early would end the script with a broken pipe.
  avx2=$(callgrind_annotate --inclusive=yes --threshold=100 "$scratch/callgrind.out" 2>/dev/null |
    awk -v bytes="$bytes" '/ScanLinesAvx2\(/ && !done { gsub(",", "", $1); printf "%.1f", $1 / (bytes / 64); done = 1 }')
  echo "| $shape | $bytes | $neon | ${avx2:-?} |"
  echo "$neon" >>"$scratch/neon.counts"
  echo "${avx2:-}" >>"$scratch/avx2.counts"
  rm -f "$scratch/exec.log" "$scratch/callgrind.out" "$input"
done
python3 - "$scratch/neon.counts" "$scratch/avx2.counts" <<'PY'
import statistics, sys
print()
for kernel, path in (("NEON", sys.argv[1]), ("AVX2", sys.argv[2])):
    counts = [float(line) for line in open(path) if line.strip()]
    if not counts:
        continue
    median = statistics.median(counts)
    print(f"{kernel} instructions per block over {len(counts)} inputs: median {median:.1f}, most {max(counts):.1f}"
          f" ({max(counts) / median:.2f} times the median)")
PY
