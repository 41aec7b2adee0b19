#!/usr/bin/env bash
# A 10-line in.txt: digitrun's process time against that of cat in.txt.
#   bench/small_input.sh DIGITRUN MARKDOWN_OUT
set -euo pipefail
digitrun=$1
out=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for i in $(seq 10); do printf 'line %d has 12%d34 and x9\n' "$i" "$i"; done >"$scratch/in.txt"
cd "$scratch"
hyperfine -N --warmup 300 --runs 3000 --export-json times.json "$digitrun" "cat in.txt" >/dev/null
/usr/bin/python3 - "$out" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open("times.json"))["results"]}
(digitrun, dr), (cat, cr) = [(k, v) for k, v in results.items() if k != "cat in.txt"][0], ("cat in.txt", results["cat in.txt"])
lines = ["| 10-line in.txt | mean ms | median ms | user ms | system ms |", "|---|---:|---:|---:|---:|"]
for name, r in (("digitrun", dr), ("cat in.txt", cr)):
    lines.append(f"| {name} | {r['mean'] * 1e3:.3f} | {r['median'] * 1e3:.3f} | {r['user'] * 1e3:.3f} | {r['system'] * 1e3:.3f} |")
lines.append(f"\ndigitrun / cat: {dr['mean'] / cr['mean']:.2f} (mean), {dr['median'] / cr['median']:.2f} (median), "
             f"{(dr['user'] + dr['system']) / (cr['user'] + cr['system']):.2f} (user + system)")
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
print("\n".join(lines))
PY
