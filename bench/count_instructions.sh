#!/usr/bin/env bash
# Instructions a kernel executes per 64-byte block, counted rather than timed:
# the NEON kernel's under qemu-aarch64 (every executed instruction logged),
# the x86-64 kernels' under valgrind's callgrind with its branch model, on
# this machine. Both count what runs inside one call of the scan
# (bench/scan_files.cpp), so the reading of the file is left out.
#   bench/count_instructions.sh [--kernels K,...] [--kib N] INPUTS
#   bench/count_instructions.sh --lines [--kernels K] [--kib N] [--least N] INPUTS
# INPUTS: shape letters (abcdefghi) or prefixes of grid cells, comma-separated
# (lf-F30-,lf-N); --kernels: neon and any x86-64 kernel but avx512, which
# valgrind does not run (neon,avx2; with --lines, avx2); --kib: bytes taken from each input (256).
# The table gives per input the instructions per block and, for x86-64,
# mispredicted branches per block in valgrind's model (it compares builds, not
# processors); the last lines give each kernel's median and most over the
# inputs. --lines: for one x86-64 kernel, every line of src/scan/ and of the
# compiler's intrinsics that executed at least --least (2) instructions a
# block, under cachegrind, in a build with line tables (build/lines).
# Uses the cross toolchain, qemu and valgrind of tools/install-deps.sh test.
set -euo pipefail
cd "$(dirname "$0")/.."

kernels='' kib=256 least=2 lines=0
while [ $# -gt 1 ]; do
  case $1 in
    --kernels) kernels=$2; shift 2 ;;
    --kib) kib=$2; shift 2 ;;
    --least) least=$2; shift 2 ;;
    --lines) lines=1; shift ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: bench/count_instructions.sh [--lines] [--kernels K,...] [--kib N] [--least N] INPUTS" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

native=build/release flags=()
if [ $lines = 1 ]; then native=build/lines flags=(-DDIGITRUN_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS=-g); fi
cmake --preset release -B "$native" "${flags[@]}" >/dev/null
cmake --build "$native" -j4 --target digitrun_bench_generate digitrun_bench_scan_files >/dev/null
[ -n "$kernels" ] || kernels=$([ $lines = 1 ] && echo avx2 || echo neon,avx2)
IFS=, read -r -a wanted <<<"$kernels"
if [ $lines = 1 ] && [ "${wanted[0]}" = neon ]; then echo "--lines counts an x86-64 kernel under valgrind" >&2; exit 2; fi
if [[ " ${wanted[*]} " == *" neon "* ]]; then
  cmake --preset linux-arm64 >/dev/null
  cmake --build --preset linux-arm64 -j4 --target digitrun_bench_scan_files >/dev/null
fi
arm64=build/linux-arm64/bench/digitrun_bench_scan_files

inputs=()
if [[ $1 == *-* ]]; then
  IFS=, read -r -a prefixes <<<"$1"
  while IFS=$'\t' read -r name _; do
    for prefix in "${prefixes[@]}"; do
      if [[ $name == "$prefix"* ]]; then inputs+=("$name"); break; fi
    done
  done < <("$native/bench/digitrun_bench_generate" --cells)
else
  mapfile -t inputs < <(echo "$1" | grep -o .)
fi

# Per input and kernel, a line "kernel input instructions mispredictions" in counts.
count() {
  local kernel=$1 input=$2 bytes=$3
  if [ "$kernel" = neon ]; then
    local qemu
    qemu=$(sed -n 's/^DIGITRUN_QEMU_AARCH64:FILEPATH=//p' build/linux-arm64/CMakeCache.txt)
    "$qemu" -L /usr/aarch64-linux-gnu -singlestep -d exec,nochain -D "$scratch/exec.log" "$arm64" neon "$input"
    aarch64-linux-gnu-nm -C -S --defined-only "$arm64" | grep 'ScanWhole(' >"$scratch/entry.sym"
    # qemu loads a position-independent program at 0x5500000000; everything
    # from the first instruction of ScanWhole to its last counts.
    python3 - "$scratch/entry.sym" "$scratch/exec.log" "$bytes" <<'PY'
import re, sys
start, size = (int(field, 16) for field in open(sys.argv[1]).read().split()[:2])
low, high = 0x5500000000 + start, 0x5500000000 + start + size
pcs = [int(m.group(1), 16) for m in map(re.compile(r"\[[0-9a-f]+/([0-9a-f]+)/").search, open(sys.argv[2])) if m]
inside = [i for i, pc in enumerate(pcs) if low <= pc < high]
if not inside:
    sys.exit("ScanWhole never ran")
print(f"{(inside[-1] - inside[0] + 1) / (int(sys.argv[3]) / 64):.1f} -")
PY
  else
    valgrind --tool=callgrind --branch-sim=yes --toggle-collect='*ScanWhole*' \
      --callgrind-out-file="$scratch/callgrind.out" "$native/bench/digitrun_bench_scan_files" "$kernel" "$input" 2>/dev/null
    # The totals: Ir Bc Bcm Bi Bim.
    callgrind_annotate "$scratch/callgrind.out" 2>/dev/null | awk -v blocks="$((bytes / 64))" '
      /PROGRAM TOTALS/ { gsub(",", ""); gsub(/\([^)]*\)/, ""); printf "%.1f %.2f\n", $1 / blocks, ($3 + $5) / blocks; exit }'
  fi
  rm -f "$scratch/exec.log" "$scratch/callgrind.out"
}

# Per source line: one x86-64 kernel, cachegrind, a build with line tables.
per_line() {
  local kernel=$1 input=$2 bytes=$3 name=$4
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file="$scratch/cachegrind.out" \
    "$native/bench/digitrun_bench_scan_files" "$kernel" "$input" >/dev/null 2>&1
  cg_annotate --auto=yes --show-percs=no --context=0 "$scratch/cachegrind.out" >"$scratch/lines.txt"
  python3 - "$scratch/lines.txt" "$bytes" "$least" "$name" "$kernel" <<'PY'
import re, sys
path, blocks, least = sys.argv[1], int(sys.argv[2]) / 64, float(sys.argv[3])
source, rows, total = None, [], 0.0
for line in open(path):
    header = re.match(r"-- Auto-annotated source: (\S+)", line)
    if header:
        name = header.group(1)
        source = name if "/src/scan/" in name or name.endswith("intrin.h") else None
        continue
    count = re.match(r"\s*([\d,]+)\s+(.*)", line)
    if source and count and count.group(2).strip() != "events annotated":
        per_block = int(count.group(1).replace(",", "")) / blocks
        total += per_block
        if per_block >= least:
            label = source.split("/src/", 1)[1] if "/src/scan/" in source else source.rsplit("/", 1)[1]
            rows.append((per_block, label, count.group(2).strip()))
print(f"\n{sys.argv[5]} on {sys.argv[4]}: {total:.1f} instructions a block on lines of src/scan/ and of the intrinsics\n")
print("| instructions / block | file | source line |\n|---:|---|---|")
for per_block, label, text in sorted(rows, reverse=True):
    print(f"| {per_block:.1f} | {label} | `{text[:90]}` |")
PY
}

[ $lines = 1 ] || { printf '| input | bytes |'; for k in "${wanted[@]}"; do printf ' %s instructions / block |' "$k"; [ "$k" = neon ] || printf ' %s mispredicted / block |' "$k"; done; echo; }
[ $lines = 1 ] || { printf '|---|---:|'; for k in "${wanted[@]}"; do printf -- '---:|'; [ "$k" = neon ] || printf -- '---:|'; done; echo; }
: >"$scratch/counts"
for name in "${inputs[@]}"; do
  "$native/bench/digitrun_bench_generate" "$name" $((kib * 1024)) "$scratch/whole.txt"
  head -c $((kib * 1024)) "$scratch/whole.txt" >"$scratch/input.txt"
  bytes=$(stat -c %s "$scratch/input.txt")
  if [ $lines = 1 ]; then per_line "${wanted[0]}" "$scratch/input.txt" "$bytes" "$name"; continue; fi
  row="| $name | $bytes |"
  for kernel in "${wanted[@]}"; do
    # A command substitution, which waits for count to remove its files before the next one starts.
    read -r instructions mispredicted <<<"$(count "$kernel" "$scratch/input.txt" "$bytes")"
    echo "$kernel $instructions" >>"$scratch/counts"
    row+=" $instructions |"
    [ "$kernel" = neon ] || row+=" $mispredicted |"
  done
  echo "$row"
done
[ $lines = 1 ] || python3 - "$scratch/counts" <<'PY'
import collections, statistics, sys
counts = collections.defaultdict(list)
for line in open(sys.argv[1]):
    kernel, value = line.split()
    counts[kernel].append(float(value))
print()
for kernel, values in counts.items():
    median = statistics.median(values)
    print(f"{kernel} instructions per block over {len(values)} inputs: median {median:.1f}, most {max(values):.1f}"
          f" ({max(values) / median:.2f} times the median)")
PY
