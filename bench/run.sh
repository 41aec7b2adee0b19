#!/usr/bin/env bash
# The whole benchmark in one command:
#   bench/run.sh [SIZE_MIB]        default 1024 (shape g is twice that)
# Installs what it needs, builds the release program, generates the seven
# input shapes (once; kept for later runs), times digitrun against wc -l, cat,
# a getline loop, mawk and python, renders docs/performance.svg, times a
# 10-line input against cat, and runs the kernel micro-benchmarks.
# Settings by environment:
#   DIGITRUN_BENCH_DIR      scratch directory for the inputs (/tmp/digitrun-bench)
#   DIGITRUN_BENCH_ROUNDS   rounds of the fast tools (7); mawk and python run
#   DIGITRUN_BENCH_SLOW_ROUNDS  rounds (1), as they take minutes per shape
#   DIGITRUN_BENCH_SHAPES   which shapes (abcdefg)
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-1024}
inputs=${DIGITRUN_BENCH_DIR:-/tmp/digitrun-bench}
shapes=${DIGITRUN_BENCH_SHAPES:-abcdefg}
build=build/bench
results=$build/results

tools/install-deps.sh bench
cmake --preset release -B "$build" -DDIGITRUN_BUILD_TESTS=OFF -DDIGITRUN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target digitrun digitrun_bench_generate digitrun_bench_getline digitrun_kernel_bench
mkdir -p "$inputs" "$results"

# Inputs, outputs of four tools: about eleven times the size must be free.
need_mib=$((size_mib * 11))
free_mib=$(df --output=avail -BM "$inputs" | tail -1 | tr -dc 0-9)
if [ "$free_mib" -lt "$need_mib" ]; then
  echo "bench: $inputs has ${free_mib} MiB free, ${need_mib} MiB needed; give a smaller size" >&2
  exit 1
fi

bytes=$((size_mib * 1024 * 1024))
generator_stamp=$(sha256sum bench/generate_inputs.cpp | cut -c1-16)
for shape in $(echo "$shapes" | grep -o .); do
  mkdir -p "$inputs/$shape"
  stamp="$inputs/$shape/stamp"
  if [ ! -f "$inputs/$shape/in.txt" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$bytes $generator_stamp" ]; then
    echo "generating shape $shape ($size_mib MiB)" >&2
    "$build/bench/digitrun_bench_generate" "$shape" "$bytes" "$inputs/$shape/in.txt"
    echo "$bytes $generator_stamp" >"$stamp"
  fi
done

/usr/bin/python3 bench/compare.py --inputs "$inputs" --shapes "$shapes" \
  --digitrun "$PWD/$build/digitrun" --getline "$PWD/$build/bench/digitrun_bench_getline" \
  --rounds "${DIGITRUN_BENCH_ROUNDS:-7}" --slow-rounds "${DIGITRUN_BENCH_SLOW_ROUNDS:-1}" \
  --csv "$results/throughput.csv" --markdown "$results/throughput.md"
/usr/bin/python3 bench/chart.py "$results/throughput.csv" docs/performance.svg

bench/small_input.sh "$PWD/$build/digitrun" "$PWD/$results/small_input.md"

"$build/bench/digitrun_kernel_bench" --benchmark_min_time=0.3 | tee "$results/kernels.txt"
echo "tables in $results; chart in docs/performance.svg" >&2
