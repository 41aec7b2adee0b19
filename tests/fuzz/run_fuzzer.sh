#!/usr/bin/env bash
# Runs the differential fuzzer for a bounded time.
#   tests/fuzz/run_fuzzer.sh [seconds [fuzzer [work-dir]]]
# Without a fuzzer it builds the "fuzz" preset first. New inputs go to
# <work-dir>/corpus, a failing input to <work-dir>/artifacts: copy that one to
# tests/fuzz/regressions/ so that every build replays it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-60}
fuzzer=${2:-}
work=${3:-$here/../../build/fuzz/tests/fuzz/work}

if [ -z "$fuzzer" ]; then
  (cd "$here/../.." && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target digitrun_fuzzer >/dev/null)
  fuzzer=$here/../../build/fuzz/tests/fuzz/digitrun_fuzzer
fi

mkdir -p "$work/corpus" "$work/artifacts"
status=0
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/corpus" "$here/corpus" "$here/regressions" >"$work/last-run.log" 2>&1 || status=$?
grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::|==[0-9]+==|SUMMARY|differential)' "$work/last-run.log" || true
echo "corpus: $(find "$work/corpus" "$here/corpus" -type f | wc -l) inputs; log: $work/last-run.log"
[ "$status" -eq 0 ] || tail -n 40 "$work/last-run.log"
exit "$status"
