#!/usr/bin/env bash
# The whole benchmark in one command:
#   bench/run.sh [SIZE_MIB]        default $DIGITRUN_BENCH_MIB, else 1024
#                                  (shape g is one line of twice that)
# Installs what it needs, builds the release program, generates the nine
# input shapes (once; kept for later runs), times digitrun against wc -l, cat,
# a getline loop, mawk and python, prints and writes the tables, renders
# docs/performance.svg, times a 10-line input against cat, and runs the
# kernel micro-benchmarks, then the grid benchmark (below).
# Every tool is timed by a runner that reports wall time and CPU time (user +
# system); digitrun's CPU time is compared with that of wc -l on the same
# page-cached file, in rounds that alternate the tools side by side. Beside
# digitrun, in the same rounds, runs the I/O floor: the run's file operations
# alone (digitrun_bench_io_floor), whose CPU ratio shows how much of digitrun's
# is the file operations and how much the scanning. Its output, out.floor.txt,
# is removed after each shape's rounds; the other tools' outputs are kept.
# Settings by environment:
#   DIGITRUN_BENCH_MIB      MiB per shape (1024, about 40 minutes; 128, about 7)
#   DIGITRUN_BENCH_SHAPES   which shapes (abcdefghi)
#   DIGITRUN_BENCH_DIR      scratch directory for the inputs (/tmp/digitrun-bench)
#   DIGITRUN_BENCH_ROUNDS   rounds of the fast tools (7); mawk and python run
#   DIGITRUN_BENCH_SLOW_ROUNDS  rounds (1; 0 leaves them out), as they take
#                           minutes per shape at the default size
#   DIGITRUN_BENCH_SLOW_LIMIT   seconds after which mawk or python is stopped (600)
#   DIGITRUN_BENCH_CHART    where the chart goes (docs/performance.svg)
#   DIGITRUN_BENCH_EXTRAS   0 leaves out the 10-line input and the kernels (1)
# The grid benchmark (lines of 2 bytes to none against digit runs of 1 to 200,
# and one number a line) runs after them:
#   DIGITRUN_BENCH_GRID     which of its views: m, every kernel in memory on
#                           every cell; e, digitrun end to end against wc -l
#                           (me; 0 leaves the grid out)
#   DIGITRUN_BENCH_GRID_MIB        MiB per cell end to end (64)
#   DIGITRUN_BENCH_GRID_ROUNDS     rounds end to end (5)
#   DIGITRUN_BENCH_GRID_CELLS      end-to-end cells, prefixes of their names
#                                  (lf-F30-,lf-N: 30 % digits and one number a line)
#   DIGITRUN_BENCH_GRID_KIB        KiB per cell in memory (4096)
#   DIGITRUN_BENCH_GRID_MEMORY_ROUNDS  rounds in memory in each pass (7)
#   DIGITRUN_BENCH_GRID_PASSES     passes over the whole grid in memory (3)
#   DIGITRUN_BENCH_GRID_CHARTS     where its heat maps go (docs)
# DIGITRUN_BENCH_SHAPES= (empty) with DIGITRUN_BENCH_EXTRAS=0 runs the grid alone.
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-${DIGITRUN_BENCH_MIB:-1024}}
inputs=${DIGITRUN_BENCH_DIR:-/tmp/digitrun-bench}
shapes=${DIGITRUN_BENCH_SHAPES-abcdefghi}
grid=${DIGITRUN_BENCH_GRID:-me}
grid_mib=${DIGITRUN_BENCH_GRID_MIB:-64}
grid_charts=${DIGITRUN_BENCH_GRID_CHARTS:-docs}
chart=${DIGITRUN_BENCH_CHART:-docs/performance.svg}
build=build/bench
results=$build/results

tools/install-deps.sh bench
cmake --preset release -B "$build" -DDIGITRUN_BUILD_TESTS=OFF -DDIGITRUN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target digitrun digitrun_bench_generate digitrun_bench_measure \
  digitrun_bench_getline digitrun_bench_io_floor digitrun_kernel_bench \
  digitrun_bench_grid_generate digitrun_bench_grid_kernels digitrun_bench_grid_check
mkdir -p "$inputs" "$results"

# Inputs (g is twice the size), outputs of four tools and the floor's while
# its shape runs: about fourteen times the size must be free.
# The grid's end-to-end cell, in.txt and out.txt, one at a time.
need_mib=$(( ${#shapes} > 0 ? size_mib * 14 : 0 ))
if [[ $grid == *e* ]] && [ "$need_mib" -lt $((grid_mib * 2)) ]; then need_mib=$((grid_mib * 2)); fi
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

if [ -n "$shapes" ]; then
/usr/bin/python3 bench/compare.py --inputs "$inputs" --shapes "$shapes" \
  --digitrun "$PWD/$build/digitrun" --getline "$PWD/$build/bench/digitrun_bench_getline" \
  --io-floor "$PWD/$build/bench/digitrun_bench_io_floor" \
  --measure "$PWD/$build/bench/digitrun_bench_measure" \
  --rounds "${DIGITRUN_BENCH_ROUNDS:-7}" --slow-rounds "${DIGITRUN_BENCH_SLOW_ROUNDS:-1}" \
  --slow-limit "${DIGITRUN_BENCH_SLOW_LIMIT:-600}" \
  --csv "$results/throughput.csv" --markdown "$results/throughput.md" --summary "$results/summary.md"
/usr/bin/python3 bench/chart.py "$results/throughput.csv" "$chart"
fi

if [ "${DIGITRUN_BENCH_EXTRAS:-1}" != 0 ]; then
  bench/small_input.sh "$PWD/$build/digitrun" "$PWD/$results/small_input.md"
  "$build/bench/digitrun_kernel_bench" --benchmark_min_time=0.3 | tee "$results/kernels.txt"
fi
if [[ $grid == *m* ]]; then
  "$build/bench/digitrun_bench_grid_kernels" --kib "${DIGITRUN_BENCH_GRID_KIB:-4096}" \
    --rounds "${DIGITRUN_BENCH_GRID_MEMORY_ROUNDS:-7}" --passes "${DIGITRUN_BENCH_GRID_PASSES:-3}" \
    --csv "$results/grid_kernels.csv" | tee "$results/grid_kernels.md"
  /usr/bin/python3 bench/grid_chart.py memory "$results/grid_kernels.csv" "$grid_charts"
fi
if [[ $grid == *e* ]]; then
  /usr/bin/python3 bench/grid_compare.py --generate "$build/bench/digitrun_bench_grid_generate" \
    --check "$build/bench/digitrun_bench_grid_check" --digitrun "$PWD/$build/digitrun" \
    --measure "$PWD/$build/bench/digitrun_bench_measure" --dir "$inputs/grid" --mib "$grid_mib" \
    --rounds "${DIGITRUN_BENCH_GRID_ROUNDS:-5}" --cells "${DIGITRUN_BENCH_GRID_CELLS:-lf-F30-,lf-N}" \
    --csv "$results/grid_end_to_end.csv" --markdown "$results/grid_end_to_end.md"
  /usr/bin/python3 bench/grid_chart.py e2e "$results/grid_end_to_end.csv" "$grid_charts/grid-end-to-end.svg"
fi
echo "tables in $results (summary.md: digitrun against the bars; throughput.md: every tool; grid_*.md: the grid);" \
  "charts in $chart and $grid_charts/grid-*.svg" >&2
