#!/usr/bin/env python3
"""Two builds of the kernel micro-benchmarks in alternating rounds.

    bench/compare_kernel_bench.py FILTER ROUNDS OLD NEW

OLD and NEW are two digitrun_kernel_bench programs (bench/kernel_bench.cpp,
built in the release build of two commits). FILTER picks benchmarks by
Google Benchmark's --benchmark_filter, such as 'scan/[hi]/avx2$'. Each round
runs both, OLD first in odd rounds and NEW first in even ones, so that both
meet the machine in the same states; the figure kept per benchmark is the
best of the rounds (the most GB/s), as a shared machine only ever slows a
run down. Prints a table of the best old and new GB/s and their ratio. The
"Kernel bench, best of N alternating rounds" figures in the commit messages
of the kernels come from this script (its first form was named kb.sh there).
"""
import argparse
import json
import subprocess


def one_run(program, pattern, min_time):
    """benchmark name -> GB/s of one run of program."""
    report = subprocess.run([program, f"--benchmark_filter={pattern}", f"--benchmark_min_time={min_time}",
                             "--benchmark_format=json"], stdout=subprocess.PIPE, check=True, text=True).stdout
    return {entry["name"]: entry["bytes_per_second"] / 1e9 for entry in json.loads(report)["benchmarks"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("filter", help="--benchmark_filter pattern")
    parser.add_argument("rounds", type=int)
    parser.add_argument("old", help="the old digitrun_kernel_bench")
    parser.add_argument("new", help="the new digitrun_kernel_bench")
    parser.add_argument("--min-time", default="0.2", help="--benchmark_min_time of each run, in seconds")
    args = parser.parse_args()

    best = {"old": {}, "new": {}}
    for round_index in range(args.rounds):
        order = ("old", "new") if round_index % 2 == 0 else ("new", "old")
        for side in order:
            for name, speed in one_run(getattr(args, side), args.filter, args.min_time).items():
                best[side][name] = max(speed, best[side].get(name, 0.0))
    names = [name for name in best["old"] if name in best["new"]]
    if not names:
        raise SystemExit(f"no benchmark matches {args.filter!r} in both programs")
    print(f"best of {args.rounds} alternating rounds, GB/s\n")
    print("| benchmark | old | new | new / old |")
    print("|---|---:|---:|---:|")
    for name in names:
        print(f"| {name} | {best['old'][name]:.2f} | {best['new'][name]:.2f} | {best['new'][name] / best['old'][name]:.3f} |")


if __name__ == "__main__":
    main()
