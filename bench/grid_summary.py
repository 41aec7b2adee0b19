#!/usr/bin/env python3
"""Sums up a table of bench/grid_side_by_side_repeat.sh: each side's slowest
and median cell, how many cells run under 3 and under 4 GB/s, and the cells
whose new / old CPU time is lowest and highest.

    bench/grid_summary.py TABLE [CELLS]

TABLE is the script's output saved to a file; CELLS (12) how many cells to
list at each end. The speeds are the medians of the script's runs, so the two
sides' figures were taken in the same rounds.
"""
import statistics
import sys


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    listed = int(sys.argv[2]) if len(sys.argv) == 3 else 12
    rows = []
    with open(sys.argv[1], encoding="utf-8") as table:
        for line in table:
            if not line.startswith(("| lf-", "| crlf-")):
                continue
            cell, ratio, _, old, new = [field.strip() for field in line.strip().strip("|").split("|")]
            rows.append((cell, float(ratio), float(old), float(new)))
    if not rows:
        sys.exit("no cells in " + sys.argv[1])
    print(f"{len(rows)} cells, new / old CPU time: median {statistics.median(r[1] for r in rows):.3f}")
    print("| side | slowest cell | its GB/s | median GB/s | cells under 3 GB/s | under 4 GB/s |")
    print("|---|---|---:|---:|---:|---:|")
    for side, index in (("old", 2), ("new", 3)):
        slowest = min(rows, key=lambda row: row[index])
        median = statistics.median(row[index] for row in rows)
        under3 = sum(row[index] < 3 for row in rows)
        under4 = sum(row[index] < 4 for row in rows)
        print(f"| {side} | {slowest[0]} | {slowest[index]:.2f} | {median:.2f} | {under3} | {under4} |")
    rows.sort(key=lambda row: row[1])
    for title, part in (("lowest", rows[:listed]), ("highest", rows[-listed:])):
        print(f"\n{title} new / old: " + ", ".join(f"{cell} {ratio:.3f}" for cell, ratio, _, _ in part))


if __name__ == "__main__":
    main()
