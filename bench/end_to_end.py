#!/usr/bin/env python3
"""Whole runs of one or two digitrun programs on page-cached files, against
`wc -l` and other tools, in rounds side by side.

    end_to_end.py --program NAME=PATH [--program NAME=PATH] --inputs shapes:abc|cells:PREFIX,...
                  --generate GEN --measure MEASURE --dir DIR --mib N --rounds N [--tools ...] ...

Every input (a shape a to i, or each grid cell whose name starts with a
prefix) is written by the generator into DIR/NAME/in.txt; shapes are kept
for the next run (DIR/NAME/stamp), cells removed once measured. The file is
read twice into the page cache; then every command runs once per round, the
order rotated from round to round, each run without the output of the last,
through the runner digitrun_bench_measure (wait4 of a child it forks). A
figure is the median over the rounds: CPU time (user + system) and wall time
as multiples of those of `wc -l`, and the peak RSS. Every output is compared
with the first program's; with --check, that one is checked against the
reference model too. With two programs each input also gets the second
one's CPU time over the first's. Writes a CSV and a Markdown page.

Tools beside the programs (--tools, comma-separated): floor, the run's file
operations alone (digitrun_bench_io_floor, right after the first program,
its output not compared); cat; getline (a C++ getline loop); mawk and python
(the slow ones, in the first --slow-rounds rounds only, stopped after
--slow-limit seconds).
"""
import argparse
import csv
import filecmp
import hashlib
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SHAPES = {
    "a": "text lines of 40-50 bytes, LF", "b": "text lines of 40-50 bytes, CR LF", "c": "lines of 0-3 bytes",
    "d": "lines of about 1 MiB, scattered numbers", "e": "digit-heavy lines, runs up to 800 digits",
    "f": "random bytes but 26", "g": "one line of twice the size, no line end",
    "h": "log lines: timestamps, addresses, ids, versions", "i": "CSV of numbers: ids, dates, signed decimals",
}
# CPU time over wc -l's that each shape should stay within, and the peak memory of any run.
CPU_RATIO_BARS = {"a": 1.8, "b": 1.8, "h": 1.8, "i": 1.8, "c": 2.0, "e": 1.6, "f": 1.6, "d": 1.0, "g": 1.0}
PEAK_RSS_BAR_MIB = 16
# The grid end to end: every cell, lines of 2 bytes (whose results are half the
# input) a looser one; side by side, the second program's median cell against
# the first's, timed in the same rounds.
CELL_BAR, SHORT_LINE_BAR, MEDIAN_OVER_FIRST_BAR = 3.0, 2.6, 1.03
WC, FLOOR = "wc -l", "I/O floor"


def cell_bar(row):
    return SHORT_LINE_BAR if row["row"] == "2" else CELL_BAR


def run_once(args, argv, directory, stdout_name=None, limit=0):
    """(wall s, CPU s, peak KiB) of one run, or None if it failed or was stopped."""
    command = [args.measure, directory, stdout_name or "-", str(limit), *argv]
    report = subprocess.run(command, env=dict(os.environ, LC_ALL="C"), stdout=subprocess.PIPE, text=True,
                            check=True).stdout.split()
    status, wall, user, system = int(report[0]), float(report[1]), float(report[2]), float(report[3])
    if status != 0:
        why = f"was stopped after {limit} s" if limit and wall >= limit else f"failed with status {status}"
        print(f"{argv[0]} {why} in {directory}", file=sys.stderr, flush=True)
        return None
    return wall, user + system, int(report[4])


def remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def commands(args):
    """name -> (argv, stdout file or None, output file or None, slow)."""
    table = {}
    for name, path in args.programs:
        table[name] = ([path], None, "out.txt", False)
    table[WC] = (["wc", "-l", "in.txt"], None, None, False)
    extra = {
        "floor": (FLOOR, [args.io_floor, "out.txt", "out.floor.txt"], None, "out.floor.txt", False),
        "cat": ("cat", ["cat", "in.txt"], None, None, False),
        "getline": ("getline", [args.getline, "in.txt", "out.getline.txt"], None, "out.getline.txt", False),
        "mawk": ("mawk", ["mawk", "-f", os.path.join(HERE, "longest_run.awk"), "in.txt"], "out.mawk.txt",
                 "out.mawk.txt", True),
        "python": ("python", ["/usr/bin/python3", os.path.join(HERE, "longest_run.py"), "in.txt", "out.python.txt"],
                   None, "out.python.txt", True),
    }
    for tool in filter(None, args.tools.split(",")):
        name, *rest = extra[tool]
        table[name] = tuple(rest)
    return table


def inputs(args):
    """(name, table, row, column, label) of every input."""
    kind, _, which = args.inputs.partition(":")
    if kind == "shapes":
        return [(shape, "shapes", shape, "", f"{shape}: {SHAPES[shape]}") for shape in which]
    listing = subprocess.run([args.generate, "--cells"], stdout=subprocess.PIPE, text=True, check=True).stdout
    cells = [line.split("\t") for line in listing.splitlines()]
    prefixes = which.split(",")
    return [(*cell, cell[0]) for cell in cells if any(cell[0].startswith(prefix) for prefix in prefixes)]


def make_input(args, name, directory):
    """Writes in.txt unless the same generator made it at this size; the stamp says which."""
    os.makedirs(directory, exist_ok=True)
    in_txt, stamp = os.path.join(directory, "in.txt"), os.path.join(directory, "stamp")
    with open(args.generate, "rb") as program:
        mark = f"{args.mib} {hashlib.sha256(program.read()).hexdigest()[:16]}"
    if os.path.exists(in_txt) and os.path.exists(stamp) and open(stamp).read() == mark:
        return
    print(f"generating {name} ({args.mib} MiB)", file=sys.stderr, flush=True)
    subprocess.run([args.generate, name, str(args.mib << 20), in_txt], check=True)
    open(stamp, "w").write(mark)


def measure_input(args, entry):
    name, table, row_name, column, label = entry
    directory = os.path.join(args.dir, name)
    make_input(args, name, directory)
    tools = commands(args)
    for _ in range(2):  # into the page cache
        run_once(args, ["cat", "in.txt"], directory)
    # Each program once, its out.txt kept aside: the others are compared with the first's.
    kept = [os.path.join(directory, f"out.{index}.txt") for index in range(len(args.programs))]
    for (program, _), path in zip(args.programs, kept):
        remove(os.path.join(directory, "out.txt"))
        run_once(args, tools[program][0], directory)
        os.replace(os.path.join(directory, "out.txt"), path)
    first = args.programs[0][0]
    checked = {first: "reference"}
    if args.check:
        good = subprocess.run([args.check, os.path.join(directory, "in.txt"), kept[0]]).returncode == 0
        checked[first] = "yes" if good else "NO"
    for (program, _), path in zip(args.programs[1:], kept[1:]):
        checked[program] = "yes" if filecmp.cmp(kept[0], path, shallow=False) else "NO"
    runs = {name_: [] for name_ in tools}
    rotated = [tool for tool in tools if tool != FLOOR]
    for round_index in range(args.rounds):
        order = rotated[round_index % len(rotated):] + rotated[:round_index % len(rotated)]
        if FLOOR in tools:
            order.insert(order.index(first) + 1, FLOOR)
        for tool in order:
            argv, stdout_name, output, slow = tools[tool]
            if slow and round_index >= args.slow_rounds:
                continue
            if output:
                # Each run starts as a fresh one does: emptying the last output
                # first would charge this run with its writeback.
                remove(os.path.join(directory, output))
            measured = run_once(args, argv, directory, stdout_name, args.slow_limit if slow else 0)
            if measured is None:
                if not slow:
                    raise SystemExit(f"{tool} failed on {name}")
                continue
            runs[tool].append(measured)
            if output and tool not in checked and tool != FLOOR:
                same = filecmp.cmp(kept[0], os.path.join(directory, output), shallow=False)
                checked[tool] = "yes" if same else "NO"
    for path in kept[1:] + [os.path.join(directory, tools[tool][2]) for tool in tools if tools[tool][2]]:
        remove(path)
    os.replace(kept[0], os.path.join(directory, "out.txt"))  # the first program's, kept with its input
    size = os.path.getsize(os.path.join(directory, "in.txt"))
    if args.inputs.startswith("cells"):  # 64 MiB a cell: one at a time on the disk
        for name_ in ("in.txt", "out.txt", "stamp"):
            remove(os.path.join(directory, name_))
        os.rmdir(directory)

    def median(tool, field):
        return statistics.median(run[field] for run in runs[tool])

    row = {"input": name, "label": label, "table": table, "row": row_name, "column": column, "bytes": size}
    for tool in tools:
        if not runs[tool]:
            row.update({f"{tool} cpu_s": "-", f"{tool} cpu_ratio": "-", f"{tool} wall_ratio": "-",
                        f"{tool} peak_mib": "-", f"{tool} same": checked.get(tool, "-")})
            continue
        row.update({f"{tool} cpu_s": f"{median(tool, 1):.4f}",
                    f"{tool} cpu_ratio": f"{median(tool, 1) / median(WC, 1):.2f}" if median(WC, 1) > 0 else "-",
                    f"{tool} wall_ratio": f"{median(tool, 0) / median(WC, 0):.2f}",
                    f"{tool} peak_mib": f"{max(run[2] for run in runs[tool]) / 1024:.1f}",
                    f"{tool} same": checked.get(tool, "-")})
    if len(args.programs) > 1:
        second = args.programs[1][0]
        row["second_over_first"] = f"{median(second, 1) / median(first, 1):.3f}"
    return row, list(tools)


def grid_lines(rows, field, heading):
    """One Markdown grid of the field per table of cells, in the cells' order."""
    lines = []
    for table in dict.fromkeys(row["table"] for row in rows):
        cells = [row for row in rows if row["table"] == table]
        columns = list(dict.fromkeys(row["column"] for row in cells))
        value = {(row["row"], row["column"]): row[field] for row in cells}
        corner = "digits" if "number" in table else "L \\ R"
        lines += ["", f"{heading}, {table}:", "", f"| {corner} | " +
                  " | ".join(columns) + " |", "|---|" + "---:|" * len(columns)]
        for row_name in dict.fromkeys(row["row"] for row in cells):
            lines.append(f"| {row_name} | " + " | ".join(value.get((row_name, c), "") for c in columns) + " |")
    return lines


def page(args, rows, tools):
    first = args.programs[0][0]
    programs = [program for program, _ in args.programs]
    two = len(programs) > 1
    lines = [f"End to end, {args.mib} MiB an input, page-cached, medians of {args.rounds} rounds side by side; "
             "CPU time is user + system.", "",
             "| input | " + " | ".join(f"{tool} CPU × wc -l" for tool in tools if tool != WC) + " | " +
             " | ".join(f"{program} wall × wc -l" for program in programs) + " | " +
             " | ".join(f"{program} peak MiB" for program in programs) + " | same output |" +
             (" second / first CPU |" if two else ""),
             "|---|" + "---:|" * (len(tools) - 1 + 2 * len(programs)) + "---|" + ("---:|" if two else "")]
    for row in rows:
        same = ", ".join(f"{tool} {row[f'{tool} same']}" for tool in tools if row[f"{tool} same"] not in ("-",))
        lines.append(f"| {row['label']} | " + " | ".join(row[f"{tool} cpu_ratio"] for tool in tools if tool != WC) +
                     " | " + " | ".join(row[f"{program} wall_ratio"] for program in programs) +
                     " | " + " | ".join(row[f"{program} peak_mib"] for program in programs) + f" | {same} |" +
                     (f" {row['second_over_first']} |" if two else ""))
    ratios = [float(row[f"{first} cpu_ratio"]) for row in rows if row[f"{first} cpu_ratio"] != "-"]
    lines.append("")
    for program in programs:
        cpu = [float(row[f"{program} cpu_ratio"]) for row in rows if row[f"{program} cpu_ratio"] != "-"]
        peak = max(float(row[f"{program} peak_mib"]) for row in rows if row[f"{program} peak_mib"] != "-")
        lines.append(f"{program}: median input {statistics.median(cpu):.2f} × wc -l's CPU time, peak RSS {peak:g} MiB "
                     f"(bar {PEAK_RSS_BAR_MIB}).")
    if args.inputs.startswith("shapes"):
        over = [row["input"] for row in rows if row[f"{first} cpu_ratio"] == "-" or
                float(row[f"{first} cpu_ratio"]) > CPU_RATIO_BARS[row["input"]]]
        lines.append("Shape bars (CPU × wc -l): " + ", ".join(f"{s} {b:g}" for s, b in CPU_RATIO_BARS.items()) +
                     f"; over: {', '.join(over) or 'none'}.")
    else:
        for program, _ in args.programs:
            lines += grid_lines(rows, f"{program} cpu_ratio", f"{program} CPU time over wc -l's")
        # The bars are the last program's: side by side, the newer one.
        last = programs[-1]
        over = [row["input"] for row in rows if float(row[f"{last} cpu_ratio"]) > cell_bar(row)]
        lines += ["", f"Grid bars for {last}: every cell at most {CELL_BAR:g} × wc -l's CPU time, lines of 2 bytes "
                  f"{SHORT_LINE_BAR:g}" + (f", the median cell at most {MEDIAN_OVER_FIRST_BAR:g} × {first}'s"
                                          if two else "") + f"; over: {', '.join(over) or 'none'}."]
    if len(args.programs) > 1:
        second = args.programs[1][0]
        seconds = [float(row[f"{second} cpu_ratio"]) for row in rows]
        lines.append(f"{second} over {first}, CPU time: median input {statistics.median(float(row['second_over_first']) for row in rows):.3f}; "
                     f"median × wc -l {statistics.median(ratios):.2f} → {statistics.median(seconds):.2f} "
                     f"({statistics.median(seconds) / statistics.median(ratios):.3f}), "
                     f"most × wc -l {max(ratios):.2f} → {max(seconds):.2f}.")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", action="append", required=True, help="NAME=PATH; one or two")
    parser.add_argument("--inputs", required=True, help="shapes:LETTERS or cells:PREFIX,...")
    parser.add_argument("--generate", required=True, help="digitrun_bench_generate")
    parser.add_argument("--measure", required=True, help="digitrun_bench_measure")
    parser.add_argument("--check", help="digitrun_bench_grid_check: the first program against the reference")
    parser.add_argument("--io-floor", help="digitrun_bench_io_floor")
    parser.add_argument("--getline", help="digitrun_bench_getline")
    parser.add_argument("--tools", default="", help="floor,cat,getline,mawk,python")
    parser.add_argument("--dir", required=True)
    parser.add_argument("--mib", type=int, required=True)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--slow-rounds", type=int, default=1)
    parser.add_argument("--slow-limit", type=int, default=600)
    parser.add_argument("--csv")
    parser.add_argument("--markdown")
    args = parser.parse_args()
    args.programs = [tuple(p.split("=", 1)) for p in args.program]
    args.programs = [(name, os.path.abspath(path)) for name, path in args.programs]
    for tool in ("measure", "generate", "check", "io_floor", "getline"):  # the runs start in the inputs' directories
        if getattr(args, tool):
            setattr(args, tool, os.path.abspath(getattr(args, tool)))
    rows, tools = [], []
    for entry in inputs(args):
        row, tools = measure_input(args, entry)
        rows.append(row)
        print(f"{row['input']:20} " + "  ".join(f"{tool} x{row[f'{tool} cpu_ratio']}" for tool in tools if tool != WC) +
              (f"  second/first {row['second_over_first']}" if "second_over_first" in row else ""), flush=True)
    if not rows:
        raise SystemExit("no input chosen")
    if args.csv:
        with open(args.csv, "w", newline="") as out:
            writer = csv.DictWriter(out, fieldnames=list(rows[0]))
            writer.writeheader()
            writer.writerows(rows)
    text = "\n".join(page(args, rows, tools)) + "\n"
    if args.markdown:
        open(args.markdown, "w").write(text)
    print(text, end="", flush=True)
    if any(row[f"{tool} same"] == "NO" for row in rows for tool in tools):
        raise SystemExit("an output differs from the first program's or from the reference")


if __name__ == "__main__":
    main()
