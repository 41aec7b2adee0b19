#!/usr/bin/env bash
# The reader's or the writer's buffer size, measured: the release program of
# HEAD is built once with the size it has and once with each size given, and
# each of those runs side by side with the first (bench/compare_programs.py:
# medians of CPU time and their ratio to wc -l, in alternating rounds).
#   bench/buffer_sizes.sh reader|writer SHAPES ROUNDS KIB...
# e.g. bench/buffer_sizes.sh reader adfh 7 64 128 512 1024, or
#      bench/buffer_sizes.sh writer cc 13 256
# reader is LineReader::kDefaultBufferSize (src/line_reader.h), also the size
# of every read; writer is ResultWriter::kDefaultBufferSize
# (src/result_writer.h). The inputs are those of bench/run.sh, in
# DIGITRUN_BENCH_DIR (/tmp/digitrun-bench), <shape>/in.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

which=${1:?usage: bench/buffer_sizes.sh reader|writer SHAPES ROUNDS KIB...}
shapes=${2:?give the shapes}
rounds=${3:?give the rounds}
shift 3
case $which in
  reader) header=src/line_reader.h ;;
  writer) header=src/result_writer.h ;;
  *) echo "reader or writer, not $which" >&2; exit 2 ;;
esac
[ $# -gt 0 ] || { echo "give at least one size in KiB" >&2; exit 2; }
inputs=${DIGITRUN_BENCH_DIR:-/tmp/digitrun-bench}

cmake --preset release >/dev/null
cmake --build --preset release --target digitrun_bench_measure >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The program of HEAD with the buffer of header set to $1 KiB ("" keeps it).
build() {
  local tree=$scratch/tree-${1:-default}
  mkdir -p "$tree"
  git archive HEAD | tar -x -C "$tree"
  if [ -n "$1" ]; then
    sed -i -E "s/(kDefaultBufferSize = ).*;/\1std::size_t{$1} << 10;/" "$tree/$header"
    grep -q "kDefaultBufferSize = std::size_t{$1} << 10;" "$tree/$header" ||
      { echo "could not set the size in $header" >&2; exit 1; }
  fi
  cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release -DDIGITRUN_BUILD_TESTS=OFF \
    -DDIGITRUN_BUILD_BENCH=OFF >/dev/null
  cmake --build "$tree/build" -j4 --target digitrun >/dev/null
  echo "$tree/build/digitrun"
}

default=$(build "")
echo "$which buffer: HEAD's size ($(grep -o 'kDefaultBufferSize = [^;]*' "$header")) against each size given"
for kib in "$@"; do
  echo
  echo "$kib KiB (new) against HEAD's size (old):"
  bench/compare_programs.py "$default,$(build "$kib")" "$shapes" "$inputs" "$rounds" \
    --measure build/release/bench/digitrun_bench_measure | tail -n +4
done
