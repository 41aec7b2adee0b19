#!/usr/bin/env python3
"""The cells that got worse between two revisions, from the benches' own tables.

  bench/slower_cells.py SIDE_BY_SIDE_OUTPUT [LIMIT]
      the output of bench/side_by_side.sh ... memory: per kernel, the median
      and the least of B's speed over A's across the cells, and every cell
      whose ratio is below LIMIT (0.95)
  bench/slower_cells.py --counts BEFORE AFTER
      two tables of bench/count_instructions.sh: per kernel, the cells whose
      instructions a block rose, the most first, and the median change
"""
import re
import statistics
import sys


def ratios(path):
    """{kernel: {cell: ratio}} from the ratio tables of a side-by-side run."""
    found, kernel, columns = {}, None, None
    for line in open(path):
        header = re.match(r"^(\S+), \S+ speed over \S+, (\S+), (.*):$", line)
        if header:
            kernel, ends, kind = header.groups()
            kind = "N" if kind == "one number a line" else "F" + kind.split()[0]
            columns = None
        elif kernel and line.startswith("|") and not line.startswith("|---"):
            fields = [field.strip() for field in line.strip().strip("|").split("|")]
            if columns is None:
                columns = fields[1:]
                continue
            for column, value in zip(columns, fields[1:]):
                name = f"{ends}-{kind}" + ("" if kind == "N" else f"-L{fields[0]}") + f"-R{column}"
                found.setdefault(kernel, {})[name] = float(value)
        elif not line.strip():
            columns = None
    return found


def counts(path):
    """{kernel: {cell: instructions a block}} from a table of count_instructions.sh."""
    lines = [line for line in open(path) if line.startswith("|")]
    header = [field.strip() for field in lines[0].strip().strip("|").split("|")]
    columns = {index: field.split()[0] for index, field in enumerate(header) if field.endswith("instructions / block")}
    found = {kernel: {} for kernel in columns.values()}
    for line in lines[2:]:
        fields = [field.strip() for field in line.strip().strip("|").split("|")]
        for index, kernel in columns.items():
            found[kernel][fields[0]] = float(fields[index])
    return found


if len(sys.argv) == 4 and sys.argv[1] == "--counts":
    before, after = counts(sys.argv[2]), counts(sys.argv[3])
    for kernel, cells in after.items():
        changes = sorted(((value - before[kernel][cell], cell) for cell, value in cells.items()), reverse=True)
        print(f"{kernel}: {len(changes)} cells, median change {statistics.median(c for c, _ in changes):+.1f}"
              f" instructions a block, largest rise {changes[0][0]:+.1f} ({changes[0][1]}),"
              f" largest fall {changes[-1][0]:+.1f} ({changes[-1][1]})")
        print("  rose:", ", ".join(f"{cell} {change:+.1f}" for change, cell in changes if change > 0) or "none")
elif len(sys.argv) in (2, 3):
    limit = float(sys.argv[2]) if len(sys.argv) == 3 else 0.95
    for kernel, cells in ratios(sys.argv[1]).items():
        ordered = sorted(cells.items(), key=lambda item: item[1])
        print(f"{kernel}: {len(cells)} cells, median ratio {statistics.median(cells.values()):.3f},"
              f" least {ordered[0][1]:.2f} ({ordered[0][0]})")
        print(f"  below {limit}:", ", ".join(f"{cell} {ratio:.2f}" for cell, ratio in ordered if ratio < limit) or "none")
else:
    sys.exit(__doc__)
