#!/usr/bin/env python3
"""Renders the benchmark table as an SVG bar chart, with no third-party
package: for every shape, digitrun's CPU time (user + system) as a multiple
of that of wc -l on the same file, with the ratio the shape should stay
within marked, and cat's ratio beside it as the floor of reading the file.
usage: chart.py THROUGHPUT_CSV OUT_SVG"""
import csv
import os
import sys
from xml.sax.saxutils import escape

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from end_to_end import CPU_RATIO_BARS, PEAK_RSS_BAR_MIB  # noqa: E402

LABELS = {"a": "a: lines 40-50 B", "b": "b: same, CR LF", "c": "c: lines 0-3 B", "d": "d: lines ~1 MiB",
          "e": "e: digit-heavy", "f": "f: random bytes", "g": "g: one line, 2× size", "h": "h: log lines",
          "i": "i: CSV of numbers"}
OURS, FLOOR, BAR_MARK, MISSED = "#d62728", "#b0b0b0", "#000000", "#8b0000"


def main(source, target):
    rows = list(csv.DictReader(open(source)))
    shapes = [row["input"] for row in rows]
    by_shape = {row["input"]: row for row in rows}

    def ratio(shape, tool, field="cpu_ratio"):
        value = by_shape[shape].get(f"{tool} {field}")
        return float(value) if value not in (None, "-", "") else None

    size_mib = min(int(row["bytes"]) for row in rows) / (1 << 20)
    largest = max([2.5] + [CPU_RATIO_BARS.get(s, 0) for s in shapes] +
                  [ratio(s, "digitrun") or 0 for s in shapes])
    high = int(largest * 2 + 1) / 2  # up to the next half
    left, top, width, row_height = 150, 64, 520, 34
    height = top + row_height * len(shapes) + 64

    def x(value):
        return left + width * min(value, high) / high

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + 330}" height="{height}" '
           f'font-family="sans-serif" font-size="11">',
           '<rect width="100%" height="100%" fill="white"/>',
           f'<text x="{left}" y="22" font-size="15" font-weight="bold">digitrun CPU time (user + system) as a '
           f'multiple of wc -l, page-cached input</text>',
           f'<text x="{left}" y="40" fill="#555">{size_mib:g} MiB per shape. red: digitrun; grey: cat; black mark: '
           f'the bar; label: CPU ×, wall ×, peak RSS (bar {PEAK_RSS_BAR_MIB} MiB)</text>']
    step = 0.5 if high <= 5 else 1.0
    tick = 0.0
    while tick <= high + 1e-9:
        gx = x(tick)
        colour = "#888" if tick == 1.0 else "#ddd"
        out.append(f'<line x1="{gx:.1f}" y1="{top - 8}" x2="{gx:.1f}" y2="{height - 52}" stroke="{colour}"/>')
        out.append(f'<text x="{gx:.1f}" y="{height - 38}" text-anchor="middle">{tick:g}</text>')
        tick += step
    out.append(f'<text x="{x(1.0):.1f}" y="{height - 24}" text-anchor="middle" fill="#555">wc -l</text>')
    for index, shape in enumerate(shapes):
        y = top + index * row_height
        out.append(f'<text x="{left - 8}" y="{y + 14}" text-anchor="end" font-weight="bold">'
                   f'{escape(LABELS.get(shape, shape))}</text>')
        floor = ratio(shape, "cat")
        if floor is not None:
            out.append(f'<rect x="{left}" y="{y + 19}" width="{x(floor) - left:.1f}" height="5" fill="{FLOOR}"/>')
        ours = ratio(shape, "digitrun")
        bar = CPU_RATIO_BARS.get(shape)
        if ours is None:
            out.append(f'<text x="{left + 4}" y="{y + 14}" fill="{MISSED}">digitrun did not finish</text>')
        else:
            peak = ratio(shape, "digitrun", "peak_mib")
            over = (bar is not None and ours > bar) or peak > PEAK_RSS_BAR_MIB
            out.append(f'<rect x="{left}" y="{y + 4}" width="{x(ours) - left:.1f}" height="14" '
                       f'fill="{MISSED if over else OURS}"/>')
            label = f'CPU ×{ours:g}, wall ×{ratio(shape, "digitrun", "wall_ratio"):g}, {peak:g} MiB'
            if bar is not None:
                label += f' (bar {bar:g}{", over" if over else ""})'
            out.append(f'<text x="{max(x(ours), x(bar or 0)) + 6:.1f}" y="{y + 15}" font-size="10">'
                       f'{escape(label)}</text>')
        if bar is not None:
            out.append(f'<line x1="{x(bar):.1f}" y1="{y + 1}" x2="{x(bar):.1f}" y2="{y + 27}" '
                       f'stroke="{BAR_MARK}" stroke-width="2"/>')
    out.append("</svg>")
    open(target, "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
