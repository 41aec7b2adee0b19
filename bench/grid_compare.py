#!/usr/bin/env python3
"""The grid benchmark end to end: the shipped program on a file per cell.

For every cell it writes in.txt with the grid's generator, reads it twice
into the page cache, runs digitrun once and checks its out.txt against the
reference measure (digitrun_bench_grid_check), then times digitrun and
`wc -l` side by side for a number of rounds, the two taking turns at going
first, with the runner digitrun_bench_measure (wait4 of a child it forks).
Each digitrun run starts without the last one's out.txt. A cell's figure is
digitrun's median CPU time (user + system) over that of `wc -l`, with wall
time beside it. The cell's files are removed before the next cell's are made.

Writes a CSV of every cell and a Markdown page: the grids of CPU and wall
ratios, and digitrun against the bars.
"""
import argparse
import csv
import os
import statistics
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import remove_if_present, run_once  # noqa: E402

# CPU time over wc -l's that every cell should stay within, lines of 2 bytes
# (whose results are half the size of the input) a looser one, and the
# median cell a tighter one.
CELL_BAR, SHORT_LINE_BAR, MEDIAN_BAR = 2.0, 2.4, 1.3


def cell_bar(row):
    return SHORT_LINE_BAR if row["row"] == "2" else CELL_BAR


def grid_cells(generator, prefixes):
    """(name, table, row, column) of each cell the generator knows whose name starts with a prefix."""
    listing = subprocess.run([generator, "--cells"], stdout=subprocess.PIPE, text=True, check=True).stdout
    cells = [line.split("\t") for line in listing.splitlines()]
    return [cell for cell in cells if any(cell[0].startswith(prefix) for prefix in prefixes)]


def measure_cell(args, cell):
    name, table, row, column = cell
    directory = args.dir
    in_txt, out_txt = os.path.join(directory, "in.txt"), os.path.join(directory, "out.txt")
    subprocess.run([args.generate, name, str(args.mib << 20), in_txt], check=True)
    for _ in range(2):  # into the page cache
        run_once(args, ["cat", "in.txt"], directory, None)
    remove_if_present(out_txt)
    run_once(args, [args.digitrun], directory, None)
    same = subprocess.run([args.check, in_txt, out_txt]).returncode == 0
    runs = {"digitrun": [], "wc -l": []}
    for round_index in range(args.rounds):
        order = ["digitrun", "wc -l"] if round_index % 2 == 0 else ["wc -l", "digitrun"]
        for tool in order:
            if tool == "digitrun":
                remove_if_present(out_txt)
                measured = run_once(args, [args.digitrun], directory, None)
            else:
                measured = run_once(args, ["wc", "-l", "in.txt"], directory, None)
            if measured is None:
                raise SystemExit(f"{tool} failed on cell {name}")
            runs[tool].append(measured)
    size = os.path.getsize(in_txt)
    remove_if_present(in_txt)
    remove_if_present(out_txt)

    def median(tool, field):
        return statistics.median(run[field] for run in runs[tool])

    ours_cpu, ours_wall, wc_cpu, wc_wall = median("digitrun", 1), median("digitrun", 0), median("wc -l", 1), median("wc -l", 0)
    return {"cell": name, "table": table, "row": row, "column": column, "bytes": size,
            "digitrun_cpu_s": f"{ours_cpu:.4f}", "digitrun_wall_s": f"{ours_wall:.4f}",
            "wc_cpu_s": f"{wc_cpu:.4f}", "wc_wall_s": f"{wc_wall:.4f}",
            "cpu_ratio": f"{ours_cpu / wc_cpu:.2f}" if wc_cpu > 0 else "-",
            "wall_ratio": f"{ours_wall / wc_wall:.2f}" if wc_wall > 0 else "-",
            "peak_rss_mib": f"{max(run[4] for run in runs['digitrun']) / 1024:.1f}",
            "same_output": "yes" if same else "NO"}


def grid_markdown(rows, field, heading):
    """One Markdown grid of the field per table, rows and columns in the cells' order."""
    lines = []
    for table in dict.fromkeys(row["table"] for row in rows):
        cells = [row for row in rows if row["table"] == table]
        row_names = list(dict.fromkeys(row["row"] for row in cells))
        columns = list(dict.fromkeys(row["column"] for row in cells))
        value = {(row["row"], row["column"]): row[field] for row in cells}
        corner = "digits" if "number" in table else "L \\ R"
        lines += ["", f"{heading}, {table}:", "", f"| {corner} | " + " | ".join(columns) + " |",
                  "|---|" + "---:|" * len(columns)]
        for row_name in row_names:
            lines.append(f"| {row_name} | " + " | ".join(value.get((row_name, c), "") for c in columns) + " |")
    return lines


def bars_markdown(rows):
    ratios = [float(row["cpu_ratio"]) for row in rows]
    worst = max(rows, key=lambda row: float(row["cpu_ratio"]) / cell_bar(row))
    over = [row["cell"] for row in rows if float(row["cpu_ratio"]) > cell_bar(row)]
    median = statistics.median(ratios)
    return ["", "| cells | slowest cell | its CPU × wc -l | its bar | cells over their bar | median cell | bar |",
            "|---:|---|---:|---:|---|---:|---:|",
            f"| {len(rows)} | {worst['cell']} | {worst['cpu_ratio']} | {cell_bar(worst):g} | "
            f"{', '.join(over) or 'none'} | {median:.2f} | {MEDIAN_BAR:g} |", "",
            f"Bars: every cell at most {CELL_BAR:g} × wc -l's CPU time, lines of 2 bytes at most {SHORT_LINE_BAR:g} ×, "
            f"the median cell at most {MEDIAN_BAR:g} ×. Peak RSS of any run: "
            f"{max(float(row['peak_rss_mib']) for row in rows):g} MiB."]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--generate", required=True, help="digitrun_bench_grid_generate")
    parser.add_argument("--check", required=True, help="digitrun_bench_grid_check")
    parser.add_argument("--digitrun", required=True)
    parser.add_argument("--measure", required=True, help="the runner, digitrun_bench_measure")
    parser.add_argument("--dir", required=True, help="scratch directory for one cell's in.txt and out.txt")
    parser.add_argument("--mib", type=int, default=64, help="MiB per cell")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cells", default="lf-F30-,lf-N", help="prefixes of the cells' names, comma-separated")
    parser.add_argument("--csv", required=True)
    parser.add_argument("--markdown", required=True)
    args = parser.parse_args()

    os.makedirs(args.dir, exist_ok=True)
    rows = []
    for cell in grid_cells(args.generate, args.cells.split(",")):
        row = measure_cell(args, cell)
        rows.append(row)
        print(f"{row['cell']:18} CPU x{row['cpu_ratio']:>6}  wall x{row['wall_ratio']:>6} of wc -l  "
              f"{row['peak_rss_mib']:>5} MiB  output {row['same_output']}", flush=True)
    with open(args.csv, "w", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=list(rows[0]))
        writer.writeheader()
        writer.writerows(rows)
    page = [f"End to end, {args.mib} MiB per cell, page-cached, median of {args.rounds} rounds side by side with wc -l."]
    page += grid_markdown(rows, "cpu_ratio", "digitrun CPU time (user + system) over wc -l's")
    page += grid_markdown(rows, "wall_ratio", "digitrun wall time over wc -l's")
    page += bars_markdown(rows)
    with open(args.markdown, "w") as out:
        out.write("\n".join(page) + "\n")
    print("\n".join(page), flush=True)
    if any(row["same_output"] == "NO" for row in rows):
        raise SystemExit("digitrun's out.txt differs from the reference measure")


if __name__ == "__main__":
    main()
