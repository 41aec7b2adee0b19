#!/usr/bin/env bash
# Two revisions side by side in one run:
#   bench/side_by_side.sh REV_A REV_B VIEW [OPTION VALUE]...
# VIEW is one of
#   memory  their kernels in memory on the grid's cells, in one process
#           (bench/grid_kernels.cpp): per kernel both list, each side's GB/s
#           and B's speed over A's per cell, and the median and slowest cells;
#   grid    their programs end to end on a file per grid cell, with wc -l
#           (bench/end_to_end.py): CPU time over wc -l's, and B's over A's;
#   shapes  their programs end to end on the shapes a to i, the same way.
# Options:
#   --cells PREFIX,...   cells (memory: lf-,crlf-, every cell; grid: lf-F30-,lf-N)
#   --kernels NAME,...   memory: only these kernels (every one)
#   --shapes LETTERS     shapes (abcdefghi)
#   --kib N              memory: KiB a cell (1024)
#   --mib N              end to end: MiB an input (grid 64, shapes 256)
#   --rounds N           rounds (memory 7 a pass, end to end 7)
#   --passes N           memory: passes over the cells (3)
# Each revision is checked out in its own git worktree, build/side/<commit>,
# and built there with its own CMake files: the program for the end-to-end
# views; for memory, its core library with the project's namespace renamed
# (digitrun_a, digitrun_b), so that the two kernels share no inline function
# in one program. The inputs, the reference model and the drivers are this
# checkout's. Scratch files go to $DIGITRUN_BENCH_DIR/side (/tmp/digitrun-bench).
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: bench/side_by_side.sh REV_A REV_B memory|grid|shapes [--cells|--kernels|--shapes|--kib|--mib|--rounds|--passes VALUE]..."
[ $# -ge 3 ] || { echo "$usage" >&2; exit 2; }
revs=("$(git rev-parse --verify "$1^{commit}")" "$(git rev-parse --verify "$2^{commit}")")
view=$3
shift 3
cells='' kernels='' shapes=abcdefghi kib=1024 mib='' rounds=7 passes=3
while [ $# -ge 2 ]; do
  case $1 in
    --cells) cells=$2 ;;
    --kernels) kernels=$2 ;;
    --shapes) shapes=$2 ;;
    --kib) kib=$2 ;;
    --mib) mib=$2 ;;
    --rounds) rounds=$2 ;;
    --passes) passes=$2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift 2
done
[ $# -eq 0 ] || { echo "$usage" >&2; exit 2; }
case $view in memory | grid | shapes) ;; *) echo "$usage" >&2; exit 2 ;; esac
scratch=${DIGITRUN_BENCH_DIR:-/tmp/digitrun-bench}/side
mkdir -p build/side "$scratch"

# This checkout's generator, runner and check.
here=build/bench
cmake --preset release -B "$here" -DDIGITRUN_BUILD_TESTS=OFF -DDIGITRUN_BUILD_BENCH=ON >/dev/null
cmake --build "$here" -j4 --target digitrun_bench_generate digitrun_bench_measure digitrun_bench_grid_check >/dev/null

# The worktree of a revision, made once.
tree() {
  local tree=build/side/$1
  if [ ! -d "$tree" ]; then git worktree add --detach "$tree" "$1" >/dev/null; fi
  echo "$tree"
}

# build TREE DIR [CMAKE OPTION]... TARGET: a release build of TARGET in TREE/DIR.
build() {
  local tree=$1 dir=$1/$2
  shift 2
  local target=${*: -1}
  cmake -S "$tree" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DDIGITRUN_BUILD_TESTS=OFF -DDIGITRUN_BUILD_BENCH=OFF \
    "${@:1:$#-1}" >/dev/null
  cmake --build "$dir" -j4 --target "$target" >/dev/null
}

labels=("$(git rev-parse --short "${revs[0]}")" "$(git rev-parse --short "${revs[1]}")")
if [ "${labels[0]}" = "${labels[1]}" ]; then labels=("${labels[0]}-a" "${labels[1]}-b"); fi
echo "A: ${labels[0]}, B: ${labels[1]}, view $view" >&2

if [ "$view" = memory ]; then
  compile=(g++ -std=c++20 -O3 -DNDEBUG)
  objects=()
  for side in a b; do
    index=$([ $side = a ] && echo 0 || echo 1)
    t=$(tree "${revs[$index]}")
    build "$t" "build/renamed-$side" "-DCMAKE_CXX_FLAGS=-Ddigitrun=digitrun_$side" digitrun_core
    "${compile[@]}" "-Ddigitrun=digitrun_$side" "-DDIGITRUN_SIDE_ENTRY=digitrun_side_$side" -I "$t/src" -I bench \
      -c bench/kernel_side.cpp -o "$t/build/renamed-$side/kernel_side.o"
    objects+=("$t/build/renamed-$side/kernel_side.o" "$t/build/renamed-$side/libdigitrun_core.a")
  done
  "${compile[@]}" -DDIGITRUN_SIDE_B -I bench -I tests bench/grid_kernels.cpp "${objects[@]}" -o build/side/grid_kernels
  build/side/grid_kernels --cells "${cells:-lf-,crlf-}" ${kernels:+--kernels "$kernels"} --kib "$kib" \
    --rounds "$rounds" --passes "$passes" --sides "${labels[0]},${labels[1]}"
  exit
fi

programs=()
for index in 0 1; do
  t=$(tree "${revs[$index]}")
  build "$t" build/release digitrun
  programs+=(--program "${labels[$index]}=$t/build/release/digitrun")
done
if [ "$view" = grid ]; then
  inputs=(--inputs "cells:${cells:-lf-F30-,lf-N}" --mib "${mib:-64}" --check "$here/bench/digitrun_bench_grid_check")
else
  inputs=(--inputs "shapes:$shapes" --mib "${mib:-256}")
fi
/usr/bin/python3 bench/end_to_end.py "${programs[@]}" "${inputs[@]}" --rounds "$rounds" --dir "$scratch/$view" \
  --generate "$here/bench/digitrun_bench_generate" --measure "$here/bench/digitrun_bench_measure"
