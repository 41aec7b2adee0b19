#!/usr/bin/env python3
"""Renders the grid benchmark as SVG heat maps, with no third-party package.
usage: grid_chart.py e2e GRID_END_TO_END_CSV OUT_SVG
       grid_chart.py memory GRID_KERNELS_CSV OUT_DIR   one grid-memory-KERNEL.svg per kernel
End to end, each cell is digitrun's CPU time over that of wc -l, green at or
below 1.3, red from 2.0, outlined when over its bar. In memory, each cell is
a kernel's GB/s, coloured by its share of the kernel's median cell: red at
0.4 or less, green from 1."""
import csv
import math
import os
import statistics
import sys
from xml.sax.saxutils import escape

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from end_to_end import CELL_BAR, SHORT_LINE_BAR  # noqa: E402

CELL_W, CELL_H, LABEL_W, GAP, WIDTH = 46, 22, 52, 28, 1320
RED, YELLOW, GREEN, DARK_GREEN = (214, 39, 40), (250, 210, 80), (120, 200, 110), (30, 130, 60)
# End to end, the ratio up to which a cell is green: a colour scale, no bar.
GREEN_UP_TO = 1.3


def blend(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return "#%02x%02x%02x" % tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def ratio_colour(ratio):
    """End to end: green up to GREEN_UP_TO, yellow to orange up to the cell bar, red beyond."""
    if ratio <= GREEN_UP_TO:
        return blend(DARK_GREEN, GREEN, (ratio - 0.8) / (GREEN_UP_TO - 0.8))
    if ratio <= CELL_BAR:
        return blend(YELLOW, (240, 140, 60), (ratio - GREEN_UP_TO) / (CELL_BAR - GREEN_UP_TO))
    return blend((240, 110, 60), RED, (ratio - CELL_BAR) / 2.0)


def share_colour(share):
    """In memory: red at 0.4 of the median and below, yellow at 0.7, green from 1, darker to 4."""
    if share <= 0.4:
        return blend(RED, RED, 0)
    if share <= 0.7:
        return blend(RED, YELLOW, (share - 0.4) / 0.3)
    if share <= 1.0:
        return blend(YELLOW, GREEN, (share - 0.7) / 0.3)
    return blend(GREEN, DARK_GREEN, math.log(share) / math.log(4))


def panels(rows):
    """(table, row names, columns, {(row, column): csv row}) per table, in the CSV's order."""
    out = []
    for table in dict.fromkeys(row["table"] for row in rows):
        cells = [row for row in rows if row["table"] == table]
        out.append((table, list(dict.fromkeys(r["row"] for r in cells)), list(dict.fromkeys(r["column"] for r in cells)),
                    {(r["row"], r["column"]): r for r in cells}))
    return out


def render(title, subtitle, rows, value, colour, label, outlined):
    """An SVG of one heat map per table: the text grids side by side, each numbers row on a line of its own.
    The subtitle is a list of lines."""
    body, x, y, line_height, right = [], 0, 60 + 16 * len(subtitle), 0, 0
    for table, row_names, columns, cell in panels(rows):
        numbers = "number" in table
        width = LABEL_W + CELL_W * len(columns)
        height = 34 + CELL_H * len(row_names)
        if x > 0 and (numbers or x + width > WIDTH):
            x, y, line_height = 0, y + line_height + GAP, 0
        corner = "digits" if numbers else "L \\ R"
        body.append(f'<text x="{x + LABEL_W}" y="{y + 10}" font-weight="bold">{escape(table)}</text>')
        body.append(f'<text x="{x + LABEL_W - 6}" y="{y + 28}" text-anchor="end" fill="#555">{escape(corner)}</text>')
        for j, column in enumerate(columns):
            body.append(f'<text x="{x + LABEL_W + CELL_W * j + CELL_W / 2}" y="{y + 28}" text-anchor="middle">'
                        f'{escape(column)}</text>')
        for i, row_name in enumerate(row_names):
            cy = y + 34 + CELL_H * i
            body.append(f'<text x="{x + LABEL_W - 6}" y="{cy + 15}" text-anchor="end">'
                        f'{escape("" if numbers else row_name)}</text>')
            for j, column in enumerate(columns):
                row = cell.get((row_name, column))
                if row is None:
                    continue
                cx = x + LABEL_W + CELL_W * j
                stroke = ' stroke="black" stroke-width="2"' if outlined(row) else ' stroke="white"'
                body.append(f'<rect x="{cx}" y="{cy}" width="{CELL_W}" height="{CELL_H}" fill="{colour(row)}"{stroke}/>')
                body.append(f'<text x="{cx + CELL_W / 2}" y="{cy + 15}" text-anchor="middle">{label(value(row))}</text>')
        right = max(right, x + width)
        x += width + GAP
        line_height = max(line_height, height)
        if numbers:
            x, y, line_height = 0, y + line_height + GAP, 0
    total_h = y + line_height + 20
    head = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{max(right, 760) + 40}" height="{total_h}" '
            f'font-family="sans-serif" font-size="11">', '<rect width="100%" height="100%" fill="white"/>',
            f'<g transform="translate(20,0)"><text x="0" y="24" font-size="15" font-weight="bold">{escape(title)}</text>']
    head += [f'<text x="0" y="{44 + 16 * i}" fill="#555">{escape(line)}</text>' for i, line in enumerate(subtitle)]
    return "\n".join(head + body + ["</g></svg>"]) + "\n"


def end_to_end(source, target):
    rows = [dict(row, cpu_ratio=row["digitrun cpu_ratio"]) for row in csv.DictReader(open(source))]
    mib = min(int(row["bytes"]) for row in rows) / (1 << 20)
    median = statistics.median(float(row["cpu_ratio"]) for row in rows)
    subtitle = [f"{mib:.0f} MiB a cell, page-cached, medians of rounds side by side. L: bytes a line (L/2 to 3L/2), "
                f"R: digits a run (R/2+1 to 3R/2),",
                f"~N: digits a number (N/2+1 to 3N/2). Outlined: over the bar ({CELL_BAR:g}; lines of 2 bytes "
                f"{SHORT_LINE_BAR:g}). Median cell {median:.2f}."]
    svg = render("digitrun CPU time (user + system) over wc -l's, per cell", subtitle, rows,
                 lambda row: float(row["cpu_ratio"]), lambda row: ratio_colour(float(row["cpu_ratio"])),
                 lambda v: f"{v:.2f}", lambda row: float(row["cpu_ratio"]) > (SHORT_LINE_BAR if row["row"] == "2" else CELL_BAR))
    open(target, "w").write(svg)


def in_memory(source, directory):
    rows = list(csv.DictReader(open(source)))
    for kernel in dict.fromkeys(row["kernel"] for row in rows):
        mine = [row for row in rows if row["kernel"] == kernel]
        speeds = [float(row["gb_per_s"]) for row in mine]
        median = statistics.median(speeds)
        slowest = min(mine, key=lambda row: float(row["gb_per_s"]))
        kib = int(mine[0]["bytes"]) // 1024
        subtitle = [f"{kib} KiB a cell in memory, in slices of the reader's buffer, GB/s from CPU time; median cell "
                    f"{median:.2f} GB/s, slowest {float(slowest['gb_per_s']):.2f} ({slowest['cell']}, "
                    f"{float(slowest['gb_per_s']) / median:.2f} of the median).",
                    "Colour: the cell's share of the median cell, red at 0.4 or less (and outlined), yellow at 0.7, "
                    "green from 1. L: bytes a line, R: digits a run, ~N: digits a number."]
        svg = render(f"{kernel} kernel, GB/s per cell", subtitle, mine, lambda row: float(row["gb_per_s"]),
                     lambda row: share_colour(float(row["gb_per_s"]) / median), lambda v: f"{v:.3g}",
                     lambda row: float(row["gb_per_s"]) <= 0.4 * median)
        open(os.path.join(directory, f"grid-memory-{kernel}.svg"), "w").write(svg)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("e2e", "memory"):
        raise SystemExit(__doc__)
    (end_to_end if sys.argv[1] == "e2e" else in_memory)(sys.argv[2], sys.argv[3])
