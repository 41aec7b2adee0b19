#!/usr/bin/env python3
"""Times digitrun against its competitors on the benchmark inputs.

For every shape it warms the page cache, then runs the tools in turn, round
after round, each round in a rotated order, and takes for each tool the
median wall time, the median CPU time (user + system) and the peak resident
memory, all from the runner digitrun_bench_measure (wait4 of a child it
forks). A tool's output from its last run is removed before the next. Every
tool's output is compared byte for byte with digitrun's.

Beside them runs the I/O floor (digitrun_bench_io_floor): the file operations
of a digitrun run alone, reading in.txt and writing as many bytes as
digitrun's out.txt holds, with nothing measured. It runs right after digitrun
in every round, its output is not compared, and its output file is removed
once the shape's rounds are done.

Writes a CSV of every tool, a markdown table of every tool, and a summary of
digitrun per shape: its CPU time as a multiple of that of `wc -l` on the same
page-cached file, against the ratio the shape should stay within, with the
I/O floor's multiple beside it.
"""
import argparse
import csv
import filecmp
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SHAPES = {
    "a": "text lines of 40-50 bytes, LF",
    "b": "text lines of 40-50 bytes, CR LF",
    "c": "lines of 0-3 bytes",
    "d": "lines of about 1 MiB, scattered numbers",
    "e": "digit-heavy lines, runs up to 800 digits",
    "f": "random bytes but 26",
    "g": "one line of twice the size, no line end",
    "h": "log lines: timestamps, addresses, ids, versions",
    "i": "CSV of numbers: ids, dates, signed decimals",
}
# The CPU time of digitrun, as a multiple of that of wc -l, that each shape
# should stay within; and the peak memory every shape should stay within.
CPU_RATIO_BARS = {"a": 1.8, "b": 1.8, "h": 1.8, "i": 1.8, "c": 2.0, "e": 1.6, "f": 1.6, "d": 1.0, "g": 1.0}
PEAK_RSS_BAR_MIB = 16
IO_FLOOR = "I/O floor"


def tools(args):
    """name -> (argv, stdout file name or None, output file name, slow)"""
    return {
        "digitrun": ([args.digitrun], None, "out.txt", False),
        # Needs digitrun's out.txt of the shape, for the count of bytes to write.
        IO_FLOOR: ([args.io_floor, "out.txt", "out.floor.txt"], None, "out.floor.txt", False),
        "wc -l": (["wc", "-l", "in.txt"], None, None, False),
        "cat": (["cat", "in.txt"], None, None, False),
        "getline": ([args.getline, "in.txt", "out.getline.txt"], None, "out.getline.txt", False),
        "mawk": (["mawk", "-f", os.path.join(HERE, "longest_run.awk"), "in.txt"], "out.mawk.txt", "out.mawk.txt", True),
        "python": ([args.python, os.path.join(HERE, "longest_run.py"), "in.txt", "out.python.txt"], None,
                   "out.python.txt", True),
    }


def remove_if_present(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def run_once(args, argv, directory, stdout_name, limit=None):
    """(wall s, CPU s, user s, system s, peak KiB) of one run, or None if it failed.

    A slow tool may never finish (mawk on a line of gigabytes): the runner
    kills it after the limit."""
    env = dict(os.environ, LC_ALL="C")
    command = [args.measure, directory, stdout_name or "-", str(limit or 0), *argv]
    report = subprocess.run(command, env=env, stdout=subprocess.PIPE, text=True, check=True).stdout.split()
    status, wall, user, system = int(report[0]), float(report[1]), float(report[2]), float(report[3])
    if status != 0:
        stopped = limit and wall >= limit
        why = f"was stopped after {limit} s" if stopped else f"failed with status {status}"
        print(f"{argv[0]} {why} in {directory}", file=sys.stderr, flush=True)
        return None
    return wall, user + system, user, system, int(report[4])


def measure_shape(args, shape):
    """Rows of every tool on one shape."""
    directory = os.path.join(args.inputs, shape)
    size = os.path.getsize(os.path.join(directory, "in.txt"))
    for _ in range(2):  # into the page cache
        run_once(args, ["cat", "in.txt"], directory, None)
    remove_if_present(os.path.join(directory, "out.txt"))
    run_once(args, [args.digitrun], directory, None)
    names = list(tools(args))
    runs = {name: [] for name in names}
    checked = {}
    # The others rotate; the floor follows digitrun, whose out.txt it sizes.
    rotated = [name for name in names if name != IO_FLOOR]
    for round_index in range(args.rounds):
        order = rotated[round_index % len(rotated):] + rotated[:round_index % len(rotated)]
        order.insert(order.index("digitrun") + 1, IO_FLOOR)
        for name in order:
            argv, stdout_name, output, slow = tools(args)[name]
            if slow and round_index >= args.slow_rounds:
                continue
            if output:
                # Each run starts as a fresh one does, without the output of
                # the last: emptying that first would charge this run with
                # the last one's writeback to the disk.
                remove_if_present(os.path.join(directory, output))
            measured = run_once(args, argv, directory, stdout_name, args.slow_limit if slow else None)
            if measured is None:
                continue
            runs[name].append(measured)
            if output and name not in ("digitrun", IO_FLOOR) and name not in checked:
                checked[name] = filecmp.cmp(os.path.join(directory, "out.txt"),
                                            os.path.join(directory, output), shallow=False)
        print(f"shape {shape}: round {round_index + 1} of {args.rounds} done", file=sys.stderr, flush=True)
    remove_if_present(os.path.join(directory, tools(args)[IO_FLOOR][2]))

    def median(name, field):
        return statistics.median(run[field] for run in runs[name])

    floor_wall, floor_cpu = median("wc -l", 0), median("wc -l", 1)
    rows = []
    for name in names:
        row = {"shape": shape, "tool": name, "bytes": size, "runs": len(runs[name])}
        if not runs[name]:
            skipped = tools(args)[name][3] and args.slow_rounds == 0
            row.update({"wall_s": "not run" if skipped else "failed", "cpu_s": "-", "user_s": "-", "system_s": "-",
                        "wall_ratio_to_wc": "-", "cpu_ratio_to_wc": "-", "gb_per_s": "0", "peak_rss_mib": "-",
                        "same_output": "-"})
            rows.append(row)
            continue
        wall, cpu = median(name, 0), median(name, 1)
        row.update({
            "wall_s": f"{wall:.4f}", "cpu_s": f"{cpu:.4f}", "user_s": f"{median(name, 2):.4f}",
            "system_s": f"{median(name, 3):.4f}", "wall_ratio_to_wc": f"{wall / floor_wall:.2f}",
            "cpu_ratio_to_wc": f"{cpu / floor_cpu:.2f}" if floor_cpu > 0 else "-",
            "gb_per_s": f"{size / wall / 1e9:.2f}",
            "peak_rss_mib": f"{max(run[4] for run in runs[name]) / 1024:.1f}",
            "same_output": "reference" if name == "digitrun" else
            ("-" if name not in checked else ("yes" if checked[name] else "NO")),
        })
        rows.append(row)
    return rows


def summary_row(rows, slow_limit):
    """digitrun on one shape, against its bars, beside the I/O floor, wc -l and mawk."""
    by_tool = {row["tool"]: row for row in rows}
    ours, wc, mawk = by_tool["digitrun"], by_tool["wc -l"], by_tool["mawk"]
    shape = ours["shape"]
    bar = CPU_RATIO_BARS.get(shape)
    floor = by_tool[IO_FLOOR]
    floor_ratio = floor["cpu_ratio_to_wc"] if floor["runs"] else "failed"
    if ours["runs"] == 0:
        return {"shape": shape, "cpu_s": "failed", "wall_s": "-", "wc_cpu_s": wc["cpu_s"], "cpu_ratio": "-",
                "floor_ratio": floor_ratio, "bar": bar or "-", "met": "NO", "wall_ratio": "-", "mawk_ratio": "-",
                "peak_rss_mib": "-"}
    if mawk["wall_s"] == "failed":
        mawk_ratio = f"mawk did not finish in {slow_limit} s"
    elif mawk["runs"] == 0:
        mawk_ratio = "-"
    else:
        mawk_ratio = f"{float(mawk['wall_s']) / float(ours['wall_s']):.1f}"
    cpu_ratio = ours["cpu_ratio_to_wc"]
    within = cpu_ratio != "-" and (bar is None or float(cpu_ratio) <= bar) and \
        float(ours["peak_rss_mib"]) <= PEAK_RSS_BAR_MIB
    return {"shape": shape, "cpu_s": ours["cpu_s"], "wall_s": ours["wall_s"], "wc_cpu_s": wc["cpu_s"],
            "cpu_ratio": cpu_ratio, "floor_ratio": floor_ratio, "bar": bar or "-", "met": "yes" if within else "NO",
            "wall_ratio": ours["wall_ratio_to_wc"], "mawk_ratio": mawk_ratio, "peak_rss_mib": ours["peak_rss_mib"]}


def write_tables(args, rows, summary):
    with open(args.csv, "w", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=list(rows[0]))
        writer.writeheader()
        writer.writerows(rows)
    with open(args.markdown, "w") as out:
        out.write("| shape | tool | CPU s | user s | system s | wall s | CPU × wc -l | wall × wc -l | GB/s | "
                  "peak RSS MiB | runs | same output |\n")
        out.write("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n")
        for row in rows:
            out.write(f"| {row['shape']}: {SHAPES[row['shape']]} | {row['tool']} | {row['cpu_s']} | {row['user_s']} | "
                      f"{row['system_s']} | {row['wall_s']} | {row['cpu_ratio_to_wc']} | {row['wall_ratio_to_wc']} | "
                      f"{row['gb_per_s']} | {row['peak_rss_mib']} | {row['runs']} | {row['same_output']} |\n")
    with open(args.summary, "w") as out:
        out.write(summary_markdown(summary))


def summary_markdown(summary):
    lines = ["| shape | digitrun CPU s | wall s | CPU × wc -l | I/O floor × wc -l | bar | within | wall × wc -l | "
             "× faster than mawk | peak RSS MiB |",
             "|---|---:|---:|---:|---:|---:|---|---:|---:|---:|"]
    for row in summary:
        lines.append(f"| {row['shape']}: {SHAPES[row['shape']]} | {row['cpu_s']} | {row['wall_s']} | {row['cpu_ratio']} | "
                     f"{row['floor_ratio']} | {row['bar']} | {row['met']} | {row['wall_ratio']} | {row['mawk_ratio']} | "
                     f"{row['peak_rss_mib']} |")
    lines.append("")
    lines.append(f"CPU time is user + system, medians; within: CPU × wc -l at or below the bar and peak RSS at or "
                 f"below {PEAK_RSS_BAR_MIB} MiB. I/O floor: the CPU time, as a multiple of wc -l's, of a program "
                 f"that makes only the file operations of a digitrun run (opens, reads of in.txt, writes of as many "
                 f"bytes as out.txt), in the same rounds.")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--inputs", required=True, help="directory with one subdirectory per shape")
    parser.add_argument("--digitrun", required=True)
    parser.add_argument("--getline", required=True)
    parser.add_argument("--io-floor", required=True, help="digitrun_bench_io_floor")
    parser.add_argument("--measure", required=True, help="the runner, digitrun_bench_measure")
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("--shapes", default="abcdefghi")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--slow-rounds", type=int, default=1, help="rounds that include mawk and python")
    parser.add_argument("--slow-limit", type=int, default=600, help="seconds after which mawk or python is stopped")
    parser.add_argument("--csv", required=True)
    parser.add_argument("--markdown", required=True)
    parser.add_argument("--summary", required=True)
    args = parser.parse_args()

    rows, summary = [], []
    for shape in args.shapes:
        shape_rows = measure_shape(args, shape)
        rows += shape_rows
        summary.append(summary_row(shape_rows, args.slow_limit))
        for row in shape_rows:
            print(f"{row['shape']}  {row['tool']:9} CPU {row['cpu_s']:>9} s  wall {row['wall_s']:>9} s  "
                  f"CPU x{row['cpu_ratio_to_wc']:>7}  wall x{row['wall_ratio_to_wc']:>7} of wc -l  "
                  f"{row['peak_rss_mib']:>7} MiB  output {row['same_output']}", flush=True)
    write_tables(args, rows, summary)
    print()
    print(summary_markdown(summary), end="", flush=True)
    if any(row["same_output"] == "NO" for row in rows):
        raise SystemExit("some tool's output differs from digitrun's")


if __name__ == "__main__":
    main()
