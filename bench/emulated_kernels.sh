#!/usr/bin/env bash
# The NEON kernel against the scalar one, both run under qemu-aarch64 on the
# same buffers: a relative figure of emulated instructions, not a speed of
# any ARM processor.
#   bench/emulated_kernels.sh [SIZE_MIB]     default 16 (shape g is twice that)
# Uses the cross toolchain and qemu that tools/install-deps.sh test installs.
# Settings by environment:
#   DIGITRUN_BENCH_DIR      scratch directory for the inputs (/tmp/digitrun-bench-emulated)
#   DIGITRUN_BENCH_ROUNDS   measured scans per kernel and shape (5)
#   DIGITRUN_BENCH_SHAPES   which shapes (abcdefghi)
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-16}
inputs=${DIGITRUN_BENCH_DIR:-/tmp/digitrun-bench-emulated}
shapes=${DIGITRUN_BENCH_SHAPES:-abcdefghi}
results=build/linux-arm64/bench/emulated_kernels.md

# The inputs come from the generator built for this machine.
cmake --preset release >/dev/null
cmake --build --preset release --target digitrun_bench_generate >/dev/null
cmake --preset linux-arm64 >/dev/null
cmake --build --preset linux-arm64 --target digitrun_kernel_ratios >/dev/null

mkdir -p "$inputs"
files=()
for shape in $(echo "$shapes" | grep -o .); do
  file=$inputs/$shape.txt
  [ -f "$file" ] && [ "$(cat "$file.size" 2>/dev/null)" = "$size_mib" ] ||
    { build/release/bench/digitrun_bench_generate "$shape" $((size_mib << 20)) "$file" && echo "$size_mib" >"$file.size"; }
  files+=("$file")
done

# The emulator and sysroot of the toolchain file.
emulator=("$(sed -n 's/^DIGITRUN_QEMU_AARCH64:FILEPATH=//p' build/linux-arm64/CMakeCache.txt)" -L /usr/aarch64-linux-gnu)
"${emulator[@]}" build/linux-arm64/bench/digitrun_kernel_ratios "emulated under ${emulator[0]##*/}" \
  "${DIGITRUN_BENCH_ROUNDS:-5}" "${files[@]}" | tee "$results"
echo "table in $results" >&2
