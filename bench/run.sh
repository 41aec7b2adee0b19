#!/usr/bin/env bash
# The whole benchmark in one command:
#   bench/run.sh [SIZE_MIB]        default $DIGITRUN_BENCH_MIB, else 1024
#                                  (shape g is one line of twice that)
# Installs what it needs, builds the release program into build/bench,
# generates the nine input shapes (once; kept for later runs), times digitrun
# against wc -l, cat, a getline loop, mawk and python and the I/O floor (the
# run's file operations alone), renders docs/performance.svg, times a
# 10-line input against cat, then runs the grid benchmark. Every tool is
# timed by a runner that reports wall and CPU time (user + system), in
# rounds that alternate the tools (bench/end_to_end.py).
# Settings by environment:
#   DIGITRUN_BENCH_MIB      MiB per shape (1024, about 40 minutes; 128, about 7)
#   DIGITRUN_BENCH_SHAPES   which shapes (abcdefghi; empty: none)
#   DIGITRUN_BENCH_DIR      scratch directory for the inputs (/tmp/digitrun-bench)
#   DIGITRUN_BENCH_ROUNDS   rounds of the fast tools (7)
#   DIGITRUN_BENCH_SLOW_ROUNDS  rounds with mawk and python (1; 0 leaves them out)
#   DIGITRUN_BENCH_SLOW_LIMIT   seconds after which mawk or python is stopped (600)
#   DIGITRUN_BENCH_CHART    where the chart goes (docs/performance.svg)
#   DIGITRUN_BENCH_EXTRAS   0 leaves out the 10-line input (1)
# The grid benchmark (lines of 2 bytes to none against digit runs of 1 to
# 200, and one number a line):
#   DIGITRUN_BENCH_GRID     which views: m, every kernel in memory on every
#                           cell; e, digitrun end to end against wc -l (me; 0: none)
#   DIGITRUN_BENCH_GRID_MIB        MiB per cell end to end (64)
#   DIGITRUN_BENCH_GRID_ROUNDS     rounds end to end (5)
#   DIGITRUN_BENCH_GRID_CELLS      end-to-end cells, prefixes of their names (lf-F30-,lf-N)
#   DIGITRUN_BENCH_GRID_KIB        KiB per cell in memory (4096)
#   DIGITRUN_BENCH_GRID_MEMORY_CELLS   cells in memory, prefixes (all)
#   DIGITRUN_BENCH_GRID_MEMORY_ROUNDS  rounds in memory in each pass (7)
#   DIGITRUN_BENCH_GRID_PASSES     passes over the grid in memory (3)
#   DIGITRUN_BENCH_GRID_CHARTS     where its heat maps go (docs)
# Tables land in build/bench/results.
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-${DIGITRUN_BENCH_MIB:-1024}}
inputs=${DIGITRUN_BENCH_DIR:-/tmp/digitrun-bench}
shapes=${DIGITRUN_BENCH_SHAPES-abcdefghi}
grid=${DIGITRUN_BENCH_GRID:-me}
grid_mib=${DIGITRUN_BENCH_GRID_MIB:-64}
grid_charts=${DIGITRUN_BENCH_GRID_CHARTS:-docs}
build=build/bench
tools=$build/bench
results=$build/results

tools/install-deps.sh bench
cmake --preset release -B "$build" -DDIGITRUN_BUILD_TESTS=OFF -DDIGITRUN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target digitrun digitrun_bench_generate digitrun_bench_measure \
  digitrun_bench_getline digitrun_bench_io_floor digitrun_bench_grid_kernels digitrun_bench_grid_check
mkdir -p "$inputs" "$results"

# Inputs (g is twice the size), outputs of four tools and the floor's while
# its shape runs: about fourteen times the size must be free; the grid's
# end-to-end cell, in.txt and out.txt, one at a time.
need_mib=$(( ${#shapes} > 0 ? size_mib * 14 : 0 ))
if [[ $grid == *e* ]] && [ "$need_mib" -lt $((grid_mib * 2)) ]; then need_mib=$((grid_mib * 2)); fi
free_mib=$(df --output=avail -BM "$inputs" | tail -1 | tr -dc 0-9)
if [ "$free_mib" -lt "$need_mib" ]; then
  echo "bench: $inputs has ${free_mib} MiB free, ${need_mib} MiB needed; give a smaller size" >&2
  exit 1
fi

run_end_to_end() {
  /usr/bin/python3 bench/end_to_end.py --program digitrun="$build/digitrun" --generate "$tools/digitrun_bench_generate" \
    --measure "$tools/digitrun_bench_measure" "$@"
}
if [ -n "$shapes" ]; then
  run_end_to_end --inputs "shapes:$shapes" --dir "$inputs" --mib "$size_mib" \
    --tools floor,cat,getline,mawk,python --io-floor "$tools/digitrun_bench_io_floor" \
    --getline "$tools/digitrun_bench_getline" --rounds "${DIGITRUN_BENCH_ROUNDS:-7}" \
    --slow-rounds "${DIGITRUN_BENCH_SLOW_ROUNDS:-1}" --slow-limit "${DIGITRUN_BENCH_SLOW_LIMIT:-600}" \
    --csv "$results/shapes.csv" --markdown "$results/shapes.md"
  /usr/bin/python3 bench/chart.py "$results/shapes.csv" "${DIGITRUN_BENCH_CHART:-docs/performance.svg}"
fi
if [ "${DIGITRUN_BENCH_EXTRAS:-1}" != 0 ]; then
  bench/small_input.sh "$PWD/$build/digitrun" "$PWD/$results/small_input.md"
fi
if [[ $grid == *m* ]]; then
  "$tools/digitrun_bench_grid_kernels" --kib "${DIGITRUN_BENCH_GRID_KIB:-4096}" \
    --cells "${DIGITRUN_BENCH_GRID_MEMORY_CELLS:-lf-,crlf-}" \
    --rounds "${DIGITRUN_BENCH_GRID_MEMORY_ROUNDS:-7}" --passes "${DIGITRUN_BENCH_GRID_PASSES:-3}" \
    --csv "$results/grid_kernels.csv" | tee "$results/grid_kernels.md"
  /usr/bin/python3 bench/grid_chart.py memory "$results/grid_kernels.csv" "$grid_charts"
fi
if [[ $grid == *e* ]]; then
  run_end_to_end --inputs "cells:${DIGITRUN_BENCH_GRID_CELLS:-lf-F30-,lf-N}" --dir "$inputs/grid" \
    --mib "$grid_mib" --rounds "${DIGITRUN_BENCH_GRID_ROUNDS:-5}" --check "$tools/digitrun_bench_grid_check" \
    --csv "$results/grid_end_to_end.csv" --markdown "$results/grid_end_to_end.md"
  /usr/bin/python3 bench/grid_chart.py e2e "$results/grid_end_to_end.csv" "$grid_charts/grid-end-to-end.svg"
fi
echo "tables in $results; charts in docs" >&2
