#!/usr/bin/env python3
"""Two builds of digitrun side by side, with `wc -l`, on the benchmark inputs.

    bench/compare_programs.py OLD,NEW SHAPES INPUTS ROUNDS

OLD and NEW are two digitrun programs (the release build of two commits, say
build/release/digitrun of two worktrees). SHAPES names the shapes, one pass
each in that order: "ihi" measures i, then h, then i again, so that a pass
that met a busy host shows beside one that did not. INPUTS is the inputs
directory of bench/run.sh (DIGITRUN_BENCH_DIR), which holds <shape>/in.txt.

Each pass warms the page cache, then runs the three commands ROUNDS times,
each round in a rotated order, every run without the output of the last, all
through digitrun_bench_measure as bench/run.sh does. It prints per program
the median CPU time (user + system), user and system time, and the CPU-time
ratio to `wc -l` in the same rounds; and fails if the two programs' out.txt
differ. The figures "OLD -> NEW" in the commit messages of the kernels come
from this script (its first form was named cmp.py there).
"""
import argparse
import filecmp
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import remove_if_present, run_once  # noqa: E402  (the runner's call, shared)


def measure_pass(args, programs, shape):
    directory = os.path.join(args.inputs, shape)
    commands = {"old": [programs[0]], "new": [programs[1]], "wc -l": ["wc", "-l", "in.txt"]}
    for _ in range(2):
        run_once(args, ["cat", "in.txt"], directory, None)
    outputs = {}
    for name in ("old", "new"):
        remove_if_present(os.path.join(directory, "out.txt"))
        run_once(args, commands[name], directory, None)
        kept = os.path.join(directory, f"out.{name}.txt")
        os.replace(os.path.join(directory, "out.txt"), kept)
        outputs[name] = kept
    same = filecmp.cmp(outputs["old"], outputs["new"], shallow=False)
    for kept in outputs.values():
        os.remove(kept)
    if not same:
        raise SystemExit(f"shape {shape}: the two programs wrote different out.txt")

    names = list(commands)
    runs = {name: [] for name in names}
    for round_index in range(args.rounds):
        order = names[round_index % len(names):] + names[:round_index % len(names)]
        for name in order:
            remove_if_present(os.path.join(directory, "out.txt"))
            measured = run_once(args, commands[name], directory, None)
            if measured is None:
                raise SystemExit(f"shape {shape}: {name} failed")
            runs[name].append(measured)
    remove_if_present(os.path.join(directory, "out.txt"))
    median = {name: [statistics.median(run[i] for run in runs[name]) for i in (1, 2, 3)] for name in names}
    wc_cpu = median["wc -l"][0]
    print(f"| {shape} | {args.rounds} | " + " | ".join(
        f"{median[name][0]:.4f} | {median[name][1]:.4f} | {median[name][2]:.4f} | {median[name][0] / wc_cpu:.2f}"
        for name in ("old", "new")) + f" | {wc_cpu:.4f} |", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", help="OLD,NEW: the two digitrun programs")
    parser.add_argument("shapes", help="shape letters, one pass each")
    parser.add_argument("inputs", help="the inputs directory of bench/run.sh")
    parser.add_argument("rounds", type=int, help="rounds per pass")
    parser.add_argument("--measure", default="build/release/bench/digitrun_bench_measure",
                        help="the runner, digitrun_bench_measure")
    args = parser.parse_args()
    programs = [os.path.abspath(program) for program in args.programs.split(",")]
    if len(programs) != 2:
        raise SystemExit("give two programs, OLD,NEW")
    args.measure = os.path.abspath(args.measure)
    print(f"old: {programs[0]}\nnew: {programs[1]}\n")
    print("| shape | rounds | old CPU s | old user s | old system s | old CPU × wc -l "
          "| new CPU s | new user s | new system s | new CPU × wc -l | wc -l CPU s |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for shape in args.shapes:
        measure_pass(args, programs, shape)


if __name__ == "__main__":
    main()
