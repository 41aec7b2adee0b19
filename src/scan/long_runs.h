#pragma once

// The runs longer than the nested measure counts (kMostNested) that lie
// wholly inside a block: at most three fit in 64 bytes. The nested measure
// gives each line the count of k up to kMostNested for which it holds a run
// of k; a line with a longer run takes that run's length instead, found here
// in a bounded step (the AVX-512 kernel counts runs of up to 32 with further
// lanes, and measures here only the one of 33 or more that a block can
// hold). A run that begins at the
// block's first byte goes on from the block before, and one that ends at its
// last byte goes on into the next: the open line's carried runs count those.
// Internal linkage, as in block_measure.h.

#include <cstdint>

#include "longest_digit_run.h"
#include "scan/isa_namespace.h"
#include "scan/mask_bits.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// The longest run that the nested measure counts; a longer one is measured
// here.
inline constexpr RunLength kMostNested = 16;

// Where a run of more than kMostNested digits ends inside a block of count
// bytes (1 to 64), given its digits: only runs that begin after the block's
// first non-digit and end before its last byte.
inline std::uint64_t LongRunEnds(std::uint64_t digits, unsigned count) {
  static_assert(kMostNested == 16, "one more digit than a run of 16");
  const std::uint64_t runs17 = RunEnds<16>(digits) & (digits << 16);
  const std::uint64_t others = ~digits;
  // Up to and with the first non-digit: the run carried in ends there.
  const std::uint64_t leading = others ^ (others - 1);
  return runs17 & ~(digits >> 1) & ~leading & LowBits(count - 1);
}

// The most runs that LongRunEnds marks in a block: each takes 17 bytes and
// a non-digit before it.
inline constexpr unsigned kMostLongRuns = 3;

struct LongRun {
  RunLength length;  // 0 for no run
  // The bit of the LF that ends its line, which names the line; 0 for the
  // open line's, or no run.
  std::uint64_t lf;
};

// The first run that runEnds marks, which it then leaves out; length 0 where
// none is left. Without a branch, so that a fixed number of steps takes every
// run of a block.
[[gnu::always_inline]] inline LongRun NextLongRun(std::uint64_t& runEnds, std::uint64_t digits, std::uint64_t ends) {
  const unsigned end = TrailingZerosOrWidth(runEnds) & 63U;
  const std::uint64_t before = LowBits(end);
  // Some non-digit lies before the run, as LongRunEnds makes sure; the
  // extra bit stands in for it where no run is left.
  const auto length = static_cast<RunLength>(end - HighestSetBit((~digits & before) | 1U));
  const std::uint64_t later = ends & ~before;
  const bool some = runEnds != 0;
  const LongRun run{some ? length : 0, some ? later & (0 - later) : 0};
  runEnds &= runEnds - 1;
  return run;
}

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
