#!/usr/bin/env python3
"""Times digitrun against its competitors on the benchmark inputs.

For every shape it warms the page cache, then runs the tools in turn, round
after round, each round in a rotated order, and takes the median wall time of
each tool and its peak resident memory (getrusage, through GNU time). A tool's
output from its last run is removed before the next. Every tool's output is
compared byte for byte with digitrun's. Writes a CSV and a markdown table.
"""
import argparse
import csv
import filecmp
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SHAPES = {
    "a": "text lines of 40-50 bytes, LF",
    "b": "text lines of 40-50 bytes, CR LF",
    "c": "lines of 0-3 bytes",
    "d": "lines of about 1 MiB, scattered numbers",
    "e": "digit-heavy lines, runs up to 800 digits",
    "f": "random bytes but 26",
    "g": "one line of twice the size, no line end",
}


def tools(args):
    """name -> (argv, stdout file name or None, output file name, slow)"""
    return {
        "digitrun": ([args.digitrun], None, "out.txt", False),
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


def run_once(argv, directory, stdout_name, limit=None):
    """Wall seconds and peak resident KiB of one run, or None if it failed.

    The peak comes from GNU time: its child is forked from that small program,
    whereas a child of this interpreter, even one made by posix_spawn, would
    have the interpreter's own memory counted in its peak. env -C sets the
    directory and then becomes the tool itself."""
    peak_file = os.path.join(directory, ".peak_rss")
    actions = [(os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0)]
    if stdout_name:
        actions.append((os.POSIX_SPAWN_OPEN, 1, os.path.join(directory, stdout_name),
                        os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644))
    else:
        actions.append((os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0))
    env = dict(os.environ, LC_ALL="C")
    # A slow tool may never finish (mawk on the 2 GiB line): timeout stops it.
    stopper = ["timeout", "-s", "KILL", str(limit)] if limit else []
    command = ["time", "-f", "%M", "-o", peak_file, *stopper, "env", "-C", directory, *argv]
    start = time.perf_counter()
    pid = os.posix_spawn("/usr/bin/time", command, env, file_actions=actions)
    _, status, _ = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        stopped = limit and seconds >= limit
        why = f"was stopped after {limit} s" if stopped else f"failed with status {os.waitstatus_to_exitcode(status)}"
        print(f"{argv[0]} {why} in {directory}", file=sys.stderr, flush=True)
        return None
    with open(peak_file) as peak:
        return seconds, int(peak.read().split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--inputs", required=True, help="directory with one subdirectory per shape")
    parser.add_argument("--digitrun", required=True)
    parser.add_argument("--getline", required=True)
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("--shapes", default="abcdefg")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--slow-rounds", type=int, default=1, help="rounds that include mawk and python")
    parser.add_argument("--slow-limit", type=int, default=600, help="seconds after which mawk or python is stopped")
    parser.add_argument("--csv", required=True)
    parser.add_argument("--markdown", required=True)
    args = parser.parse_args()

    rows = []
    for shape in args.shapes:
        directory = os.path.join(args.inputs, shape)
        size = os.path.getsize(os.path.join(directory, "in.txt"))
        for _ in range(2):  # into the page cache
            run_once(["cat", "in.txt"], directory, None)
        run_once([args.digitrun], directory, None)
        names = list(tools(args))
        times = {name: [] for name in names}
        peaks = {name: 0 for name in names}
        checked = {}
        failed = set()
        for round_index in range(args.rounds):
            order = names[round_index % len(names):] + names[:round_index % len(names)]
            for name in order:
                argv, stdout_name, output, slow = tools(args)[name]
                if slow and round_index >= args.slow_rounds:
                    continue
                if output:
                    # Each run starts as a fresh one does, without the output
                    # of the last: emptying that first would charge this run
                    # with the last one's writeback to the disk.
                    remove_if_present(os.path.join(directory, output))
                measured = run_once(argv, directory, stdout_name, args.slow_limit if slow else None)
                if measured is None:
                    failed.add(name)
                    continue
                seconds, peak = measured
                times[name].append(seconds)
                peaks[name] = max(peaks[name], peak)
                if output and name != "digitrun" and name not in checked:
                    checked[name] = filecmp.cmp(os.path.join(directory, "out.txt"),
                                                os.path.join(directory, output), shallow=False)
            print(f"shape {shape}: round {round_index + 1} of {args.rounds} done", file=sys.stderr, flush=True)
        floor = statistics.median(times["wc -l"])
        for name in names:
            if not times[name]:
                rows.append({"shape": shape, "tool": name, "bytes": size, "runs": 0, "median_s": "failed",
                             "ratio_to_wc": "-", "gb_per_s": "0", "peak_rss_mib": "-", "same_output": "-"})
                continue
            median = statistics.median(times[name])
            same = "reference" if name == "digitrun" else ("-" if name not in checked else
                                                          ("yes" if checked[name] else "NO"))
            rows.append({
                "shape": shape, "tool": name, "bytes": size, "runs": len(times[name]),
                "median_s": f"{median:.4f}", "ratio_to_wc": f"{median / floor:.2f}",
                "gb_per_s": f"{size / median / 1e9:.2f}", "peak_rss_mib": f"{peaks[name] / 1024:.1f}",
                "same_output": same,
            })
        for row in rows[-len(names):]:
            print(f"{row['shape']}  {row['tool']:9} {row['median_s']:>9} s  x{row['ratio_to_wc']:>7} of wc -l  "
                  f"{row['gb_per_s']:>6} GB/s  {row['peak_rss_mib']:>8} MiB  output {row['same_output']}", flush=True)

    with open(args.csv, "w", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=list(rows[0]))
        writer.writeheader()
        writer.writerows(rows)
    with open(args.markdown, "w") as out:
        out.write("| shape | tool | median s | × wc -l | GB/s | peak RSS MiB | runs | same output |\n")
        out.write("|---|---|---:|---:|---:|---:|---:|---|\n")
        for row in rows:
            out.write(f"| {row['shape']}: {SHAPES[row['shape']]} | {row['tool']} | {row['median_s']} | "
                      f"{row['ratio_to_wc']} | {row['gb_per_s']} | {row['peak_rss_mib']} | {row['runs']} | "
                      f"{row['same_output']} |\n")
    if any(row["same_output"] == "NO" for row in rows):
        raise SystemExit("some tool's output differs from digitrun's")


if __name__ == "__main__":
    main()
