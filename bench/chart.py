#!/usr/bin/env python3
"""Renders the benchmark table as an SVG bar chart, with no third-party
package: throughput of every tool on every shape, on a log scale.
usage: chart.py THROUGHPUT_CSV OUT_SVG"""
import csv
import math
import sys
from xml.sax.saxutils import escape

COLOURS = {"digitrun": "#d62728", "wc -l": "#1f77b4", "cat": "#7f7f7f", "getline": "#2ca02c",
           "mawk": "#9467bd", "python": "#ff7f0e"}
LABELS = {"a": "a: lines 40-50 B", "b": "b: same, CR LF", "c": "c: lines 0-3 B", "d": "d: lines ~1 MiB",
          "e": "e: digit-heavy", "f": "f: random bytes", "g": "g: one 2 GiB line"}


def main(source, target):
    rows = list(csv.DictReader(open(source)))
    shapes = list(dict.fromkeys(row["shape"] for row in rows))
    tools = list(dict.fromkeys(row["tool"] for row in rows))
    finished = [row for row in rows if row["median_s"] != "failed"]
    unfinished = {(row["shape"], row["tool"]) for row in rows if row["median_s"] == "failed"}
    rate = {(row["shape"], row["tool"]): float(row["gb_per_s"]) for row in finished}
    ratio = {(row["shape"], row["tool"]): float(row["ratio_to_wc"]) for row in finished}
    rss = {(row["shape"], row["tool"]): float(row["peak_rss_mib"]) for row in finished}
    low, high = 0.001, 100.0
    left, top, bar, gap, width = 150, 60, 11, 16, 620

    def x(value):
        value = min(max(value, low), high)
        return left + width * (math.log10(value) - math.log10(low)) / (math.log10(high) - math.log10(low))

    group = bar * len(tools) + gap
    height = top + group * len(shapes) + 70
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + 230}" height="{height}" '
           f'font-family="sans-serif" font-size="11">',
           '<rect width="100%" height="100%" fill="white"/>',
           f'<text x="{left}" y="22" font-size="15" font-weight="bold">digitrun throughput on page-cached input '
           f'(GB/s, log scale)</text>',
           f'<text x="{left}" y="40" fill="#555">label: GB/s, time as a multiple of wc -l, peak RSS</text>']
    for decade in range(-3, 3):
        gx = x(10.0 ** decade)
        out.append(f'<line x1="{gx:.1f}" y1="{top - 6}" x2="{gx:.1f}" y2="{height - 60}" stroke="#ddd"/>')
        out.append(f'<text x="{gx:.1f}" y="{height - 46}" text-anchor="middle">{10.0 ** decade:g}</text>')
    for s_index, shape in enumerate(shapes):
        y0 = top + s_index * group
        out.append(f'<text x="{left - 8}" y="{y0 + bar * len(tools) / 2 + 4:.1f}" text-anchor="end" '
                   f'font-weight="bold">{escape(LABELS.get(shape, shape))}</text>')
        for t_index, tool in enumerate(tools):
            y = y0 + t_index * bar
            if (shape, tool) in unfinished:
                out.append(f'<text x="{left + 4}" y="{y + bar - 3}" font-size="9" fill="{COLOURS.get(tool, "#333")}">'
                           f'{escape(tool)}: did not finish</text>')
            if (shape, tool) not in rate:
                continue
            value = rate[(shape, tool)]
            out.append(f'<rect x="{left}" y="{y}" width="{x(value) - left:.1f}" height="{bar - 2}" '
                       f'fill="{COLOURS.get(tool, "#333")}"/>')
            out.append(f'<text x="{x(value) + 4:.1f}" y="{y + bar - 3}" font-size="9">{value:g} GB/s, '
                       f'×{ratio[(shape, tool)]:g}, {rss[(shape, tool)]:g} MiB</text>')
    legend_y = height - 24
    for index, tool in enumerate(tools):
        lx = left + index * 100
        out.append(f'<rect x="{lx}" y="{legend_y - 9}" width="10" height="10" fill="{COLOURS.get(tool, "#333")}"/>')
        out.append(f'<text x="{lx + 14}" y="{legend_y}">{escape(tool)}</text>')
    out.append("</svg>")
    open(target, "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
