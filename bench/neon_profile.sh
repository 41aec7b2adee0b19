#!/usr/bin/env bash
# Where the NEON kernel's instructions go on one grid cell: qemu-aarch64's log
# of every executed instruction (as bench/count_instructions.sh takes it),
# counted per function and per address, each address with its instruction
# from the disassembly, per 64-byte block of the input.
#   bench/neon_profile.sh CELL [KIB] [LEAST]
# LEAST: the fewest executions per block that an address needs to be listed
# (0.5). Uses the builds and tools of bench/count_instructions.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
cell=${1:?usage: bench/neon_profile.sh CELL [KIB] [LEAST]}
kib=${2:-16}
least=${3:-0.5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --preset release >/dev/null
cmake --build --preset release --target digitrun_bench_grid_generate >/dev/null
cmake --preset linux-arm64 >/dev/null
cmake --build --preset linux-arm64 --target digitrun_kernel_ratios >/dev/null
arm64=build/linux-arm64/bench/digitrun_kernel_ratios
qemu=$(sed -n 's/^DIGITRUN_QEMU_AARCH64:FILEPATH=//p' build/linux-arm64/CMakeCache.txt)
build/release/bench/digitrun_bench_grid_generate "$cell" $((kib * 1024)) "$scratch/whole.txt"
head -c $((kib * 1024)) "$scratch/whole.txt" >"$scratch/in.txt"
"$qemu" -L /usr/aarch64-linux-gnu -singlestep -d exec,nochain -D "$scratch/exec.log" \
  "$arm64" --only neon 1 "$scratch/in.txt" >/dev/null
aarch64-linux-gnu-objdump -d --no-show-raw-insn -C "$arm64" >"$scratch/program.dis"
python3 - "$scratch/exec.log" "$scratch/program.dis" $((kib * 1024 / 64)) "$least" <<'PY'
import collections, re, sys
log, listing, blocks, least = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
# qemu loads a position-independent program at 0x5500000000, without randomising.
base = 0x5500000000
counts = collections.Counter()
pattern = re.compile(r"\[[0-9a-f]+/([0-9a-f]+)/")
for line in open(log):
    match = pattern.search(line)
    if match:
        counts[int(match.group(1), 16) - base] += 1
text, owner, function = {}, {}, None
for line in open(listing):
    match = re.match(r"^([0-9a-f]+) <(.*)>:", line)
    if match:
        function = match.group(2)[:100]
        continue
    match = re.match(r"^\s+([0-9a-f]+):\s+(.*)", line)
    if match:
        address = int(match.group(1), 16)
        text[address], owner[address] = match.group(2)[:70], function
per_function = collections.Counter()
for address, count in counts.items():
    if address in owner:
        per_function[owner[address]] += count
print("instructions per block, by function:")
for name, count in per_function.most_common(8):
    print(f"{count / blocks:9.1f}  {name}")
print(f"\naddresses executed at least {least} times a block:")
previous = None
for address in sorted(a for a in counts if a in text):
    if counts[address] / blocks < least:
        continue
    if previous is not None and address - previous > 4:
        print("----")
    previous = address
    print(f"{address:8x} {counts[address] / blocks:7.2f}  {text[address]}")
PY
