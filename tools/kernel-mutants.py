#!/usr/bin/env python3
"""Breaks the vector kernels on purpose, one small change at a time, and tells
which suites notice: the named kernel cases, the other scan tests, the fuzz
seed replay and the end-to-end corpus. Each change is built in the release
build and undone afterwards, whatever happens; the build is left with the
last one, so build again before other work.

    tools/kernel-mutants.py            every mutant
    tools/kernel-mutants.py NAME...    the ones named

Exit status 1 when a mutant that changes results escapes the kernel cases.
"""
import os
import pathlib
import resource
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "release"

# name: (file, text, replacement, whether results change). The four that do
# not change results move a block from one loop to another that measures it
# alike.
MUTANTS = {
    "block-pair-inner-run-below-32": ("src/scan/open_line.h",
        "if (longest < 63 && EitherHasLongerRun(~lowGaps", "if (longest < 32 && EitherHasLongerRun(~lowGaps", True),
    "block-inner-run-below-32": ("src/scan/open_line.h",
        "if (longest < 63 && EitherHasLongerRun(digits, 0", "if (longest < 32 && EitherHasLongerRun(digits, 0", True),
    "short-plain-exit-stays": ("src/scan/vector_scan.h",
        "      if (plainBlocks == kLongLineBlocks) {\n        position += 64;\n",
        "      if (plainBlocks == kLongLineBlocks) {\n", True),
    "joined-block-line-always-open": ("src/scan/vector_scan.h",
        "  state.lineOpen = bytes[63] != kLf;\n  return true;",
        "  state.lineOpen = true;\n  return true;", True),
    "nested-plain-exit-stays": ("src/scan/nested_runs.h",
        "          } else {\n            position += 64;\n", "          } else {\n", True),
    "nested-long-line-block-taken-twice": ("src/scan/nested_runs.h",
        "ScanOpenLine<Isa::PlainPair, Isa::Plain>(data, position + 64, size, line);",
        "ScanOpenLine<Isa::PlainPair, Isa::Plain>(data, position, size, line);", True),
    "edge-cr-before-a-digit-ends-its-run": ("src/scan/joining_crs.h",
        "const bool joins = static_cast<std::uint8_t>(next - '0') < 10 || next == 0x0D || next == 0x1A;",
        "const bool joins = next == 0x0D || next == 0x1A;", True),
    "plain-test-forgets-cr": ("src/scan/block_type.h",
        "return isa.Or(isa.Or(Either(isa, Equal(isa, bytes, isa.lf)), Either(isa, Equal(isa, bytes, isa.cr))),",
        "return isa.Or(Either(isa, Equal(isa, bytes, isa.lf)),", True),
    "short-cr-before-lf-two-on": ("src/scan/joining_crs.h",
        "return (crs & ~(ends >> 1)) == 0 ||", "return (crs & ~(ends >> 2)) == 0 ||", True),
    "avx512-long-result-off-by-one": ("src/scan/scan_avx512.cpp",
        "  return PutResult(out, result);", "  return PutResult(out, result + 1);", True),
    "avx512-no-run-past-32": ("src/scan/scan_avx512.cpp",
        "      if (above32 != 0) {", "      if (above32 != 0 && false) {", True),
    "avx512-digit-block-short": ("src/scan/scan_avx512.cpp", "      trailing += 64;", "      trailing += 63;", True),
    "nested-long-runs-not-raised": ("src/scan/nested_runs.h",
        "planes.plane[b] ^= RotateRight(changes, b) & lines;", "planes.plane[b] ^= RotateRight(changes, b) & lines & 0;",
        True),
    "nested-long-run-raised-from-0": ("src/scan/nested_runs.h",
        "sameLine ? before.length : kMostNested;", "sameLine ? before.length : 0;", True),
    "nested-open-line-long-run-lost": ("src/scan/nested_runs.h",
        "    openLong = Larger(openLong, run.lf == 0 ? run.length : 0);\n", "", True),
    "nested-same-line-long-runs-unmerged": ("src/scan/nested_runs.h",
        "? Larger(run.length, before.length) : run.length;", "? run.length : run.length;", True),
    "nested-long-first-not-apart": ("src/scan/nested_runs.h",
        "    out = PutResult(out, first);\n", "", True),
    "avx2-eight-lines-past-the-last-kept": ("src/scan/scan_avx2.cpp",
        "const unsigned count = lines - line < 8 ? lines - line : 8;", "const unsigned count = lines - line < 1 ? lines - line : 8;", True),
    "tiny-takes-carried-run-of-9": ("src/scan/vector_scan.h",
        "(current > kMostTinyCarried)) return position;", "(current > kMostCarried)) return position;", True),
    "tiny-last-block-line-open": ("src/scan/vector_scan.h",
        "  if (position != first) state.lineOpen = data[position - 1] != kLf;\n  out = at;",
        "  if (position != first) state.lineOpen = true;\n  out = at;", True),
    "joining-cr-no-edge": ("src/scan/joining_crs.h",
        "const std::uint64_t after = (joining >> 1) | (std::uint64_t{1} << (count - 1));",
        "const std::uint64_t after = joining >> 1;\n  (void)count;", True),
    "trailing-run-drops-before": ("src/scan/nested_runs.h",
        "(padded == ~std::uint64_t{0} ? before : 0);", "0 * before;", True),
    "avx512-tiny-writer-least-dropped": ("src/scan/scan_avx512.cpp",
        "  digits = _mm512_mask_max_epu8(digits, 1, digits, _mm512_set1_epi8(static_cast<char>('0' + least)));\n",
        "  (void)least;\n", True),
    "each-line-first-not-raised": ("src/scan/result_text.h",
        "  put(first >= least ? first : least);", "  put(least > 99 ? least : first);", True),
    "open-line-single-block-not-advanced": ("src/scan/open_line.h",
        "    AddBlock(line, digits);\n    position += 64;\n  }\n  state = line;",
        "    AddBlock(line, digits);\n  }\n  state = line;", True),
    "padded-stop-count-off": ("src/scan/vector_scan.h",
        "    count = LowestSetBit(masks.stops & valid);", "    count = LowestSetBit(masks.stops & valid) + 1;", True),
    "avx2-deposit-rounds-past-40": ("src/scan/scan_avx2.cpp",
        "    if (count > kDepositMiddleLines) {", "    if (count > kDepositMiddleLines + 8) {", True),
    "avx2-write-few-second-dropped": ("src/scan/scan_avx2.cpp",
        "-static_cast<unsigned>(lines >= 2);", "-static_cast<unsigned>(lines >= 3);", True),
    "avx2-tiny-first-not-raised": ("src/scan/scan_avx2.cpp",
        "static_cast<unsigned>(__builtin_popcountll(ends)), out);\n    RaiseFirstDigit(out, least);",
        "static_cast<unsigned>(__builtin_popcountll(ends)), out);\n    (void)least;", True),
    "avx2-spread-group-count": ("src/scan/scan_avx2.cpp",
        "    out += __builtin_popcount(mask);\n  }\n  RaiseFirstDigit(first, least);",
        "    out += __builtin_popcount(mask & 0x7FU);\n  }\n  RaiseFirstDigit(first, least);", True),
    "avx512-tiny-again-with-long-run": ("src/scan/scan_avx512.cpp",
        "_mm512_mask_test_epi64_mask(0x08, runs, runs) == 0 && longest <= kMostCarried;",
        "_mm512_mask_test_epi64_mask(0x08, runs, runs) == 0 && longest >= 0;", False),
    "avx512-tiny-again-on-runs-of-3": ("src/scan/scan_avx512.cpp",
        "const bool again = _mm512_mask_test_epi64_mask(0x08, runs, runs) == 0",
        "const bool again = _mm512_mask_test_epi64_mask(0x04, runs, runs) == 0", False),
    "nested-short-again-never": ("src/scan/nested_runs.h",
        "  bool Again() const { return shortRuns; }", "  bool Again() const { return false; }", False),
}


def limited():
    # A mutant that stops a loop from moving on fills memory with results.
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))


def caught(command, env=None):
    try:
        result = subprocess.run(command, cwd=ROOT, capture_output=True, env=env, timeout=120, preexec_fn=limited)
    except subprocess.TimeoutExpired:
        return True
    return result.returncode != 0


def main():
    names = sys.argv[1:] or list(MUTANTS)
    scan = str(BUILD / "tests/scan/digitrun_scan_tests")
    suites = {
        "kernel cases": [scan, "--gtest_filter=KernelPaths/*"],
        "other scan tests": [scan, "--gtest_filter=-KernelPaths/*:KernelFeaturesTest.*"],
        "fuzz seeds": [str(BUILD / "tests/fuzz/digitrun_fuzz_replay_tests")],
        "e2e corpus": [str(BUILD / "tests/e2e/digitrun_e2e_tests"), "--gtest_filter=*Corpus*:RunTest.*"],
    }
    env = dict(os.environ, DIGITRUN_PROGRAM=str(BUILD / "digitrun"))
    escaped = []
    for name in names:
        path, text, replacement, changes = MUTANTS[name]
        source = ROOT / path
        original = source.read_text()
        if original.count(text) != 1:
            sys.exit(f"{name}: the text to change is not in {path} exactly once")
        source.write_text(original.replace(text, replacement))
        try:
            build = subprocess.run(["cmake", "--build", "--preset", "release", "-j6", "--target", "digitrun",
                                    "digitrun_scan_tests", "digitrun_fuzz_replay_tests", "digitrun_e2e_tests"],
                                   cwd=ROOT, capture_output=True, text=True)
            if build.returncode != 0:
                sys.exit(f"{name}: does not build\n{build.stdout[-2000:]}{build.stderr[-2000:]}")
            seen = {suite: caught(command, env) for suite, command in suites.items()}
        finally:
            source.write_text(original)
        print(f"{name}{'' if changes else ' (results unchanged)'}: " +
              ", ".join(f"{suite} {'caught' if hit else 'missed'}" for suite, hit in seen.items()), flush=True)
        if changes and not seen["kernel cases"]:
            escaped.append(name)
    if escaped:
        print("escaped the kernel cases: " + ", ".join(escaped))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
