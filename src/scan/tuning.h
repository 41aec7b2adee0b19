#pragma once

// Every tuned constant of the vector kernels: where a loop hands its blocks
// over, and where a writer of results changes its way. Each comment names the
// inputs that set it: the grid's cells and the shapes a to i of tests/inputs.h
// (docs/performance.md); the figures are in git's history. The limits of the
// measures' arithmetic are not tuned, and stay with their measures.

#include <cstddef>

#include "scan/isa_namespace.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// Hand-overs of the loops: vector_scan.h, nested_runs.h.

// Blocks without LF or CR to a long line, and the tiny loop's stretch: random bytes (shape f), rows L400, L4096.
inline constexpr unsigned kLongLineBlocks = 16;
// Blocks without LF or CR from which the nested loop adds them to the line: shapes h, i; row L120 with R8 to R12.
inline constexpr unsigned kPlainBlocks = 2;
// Blocks after which the short loop and AVX-512's first nested one try tiny again: shape f against shapes a, b, h, i.
inline constexpr std::size_t kTinyAgainBlocks = 256;

// Cut-offs of the writers: scan_avx2.cpp, scan_neon.cpp.

// The most lines that the AVX2 nested writer forms without a branch (WriteFew): log lines and CSV (shapes h, i).
inline constexpr unsigned kFewLines = 2;
// Lines a block up to which the AVX2 deposit stores one round, then four, else eight: rows L2 and L12.
inline constexpr unsigned kDepositFirstLines = 8;
inline constexpr unsigned kDepositMiddleLines = 32;
// The fewest lines that the AVX2 spread writer spreads, fewer written one at a time: shapes a, b against row L12.
inline constexpr unsigned kSpreadLinesAvx2 = 4;
// The same for NEON's, both measures, in instructions counted under qemu: shapes a, b against rows L2 and L12.
inline constexpr unsigned kSpreadLinesNeon = 8;

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
