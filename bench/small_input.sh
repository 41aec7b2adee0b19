#!/usr/bin/env bash
# A 10-line in.txt: digitrun's process time against that of cat in.txt.
#   bench/small_input.sh DIGITRUN MARKDOWN_OUT
# digitrun is timed twice: in a directory without out.txt, as every run of
# the large benchmark starts, and over its previous out.txt, which it must
# empty first (on ext4 the close then starts the new output's writeback).
set -euo pipefail
digitrun=$1
out=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for i in $(seq 10); do printf 'line %d has 12%d34 and x9\n' "$i" "$i"; done >"$scratch/in.txt"
cd "$scratch"
hyperfine -N --warmup 300 --runs 3000 --prepare "rm -f out.txt" --export-json fresh.json \
  "$digitrun" "cat in.txt" >/dev/null
hyperfine -N --warmup 300 --runs 3000 --export-json again.json "$digitrun" >/dev/null
/usr/bin/python3 - "$out" "$digitrun" <<'PY'
import json, sys
out, digitrun = sys.argv[1], sys.argv[2]
fresh = {r["command"]: r for r in json.load(open("fresh.json"))["results"]}
again = json.load(open("again.json"))["results"][0]
rows = (("digitrun, no out.txt", fresh[digitrun]), ("digitrun, over its out.txt", again),
        ("cat in.txt", fresh["cat in.txt"]))
cat = fresh["cat in.txt"]
lines = ["| 10-line in.txt | mean ms | median ms | user ms | system ms |", "|---|---:|---:|---:|---:|"]
for name, r in rows:
    lines.append(f"| {name} | {r['mean'] * 1e3:.3f} | {r['median'] * 1e3:.3f} | {r['user'] * 1e3:.3f} | {r['system'] * 1e3:.3f} |")
lines.append("")
for name, r in rows[:2]:
    lines.append(f"{name} / cat: {r['mean'] / cat['mean']:.2f} (mean), {r['median'] / cat['median']:.2f} (median), "
                 f"{(r['user'] + r['system']) / (cat['user'] + cat['system']):.2f} (user + system)  ")
open(out, "w").write("\n".join(lines) + "\n")
print("\n".join(lines))
PY
