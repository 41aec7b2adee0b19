#pragma once

// Whole blocks measured at once, every line of them, where all their runs
// are short: the measure of short runs (below 8 in the block) and that of
// tiny runs (at most 3), both written with the kernel's Bits::WriteLines
// (result_text.h), of the planes that they count, three and two.

#include <cstdint>

#include "scan/isa_namespace.h"
#include "scan/joining_crs.h"
#include "scan/line_scan.h"
#include "scan/mask_bits.h"
#include "scan/result_text.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// A whole block of 64 bytes (no byte 26, no CR between digits) measured at
// once, every line of it, when the block holds no run of 8 digits and its
// open line none of 10: returns false, and does nothing, if it does. Text
// with numbers in it is mostly such blocks, and this has no branch that
// depends on where its lines end.
//
// A line's result is the number of k for which it holds a run of k digits.
// runsK marks where a run of at least k digits starts inside the block; one
// addition to the bytes that are not LF carries every such mark up to the
// LF of its line, and out of the block for the line still open at its end.
// The longest run that MeasureShortRuns takes from before a block.
inline constexpr RunLength kMostCarried = 9;

template <class Bits>
[[gnu::always_inline]] inline bool MeasureShortRuns(std::uint64_t digits, std::uint64_t ends, LineScanState& state,
                                                    std::uint8_t*& out) {
  const std::uint64_t runs2 = RunStarts<2>(digits);
  const std::uint64_t runs4 = RunStarts<4>(digits);
  // The line that goes on from the last block: its longest run before, and
  // the one across the edge. Up to 9, its result stays one digit.
  const RunLength first = Larger(state.longestRun, state.currentRun + TrailingZerosOrWidth(~digits));
  if ((RunStarts<8>(digits) != 0) | (first > kMostCarried)) return false;
  const std::uint64_t runs3 = runs2 & (digits >> 2);
  const std::uint64_t runs5 = runs4 & (digits >> 4);
  const std::uint64_t runs6 = runs4 & (runs2 >> 4);
  const std::uint64_t runs7 = runs4 & (runs3 >> 4);
  const std::uint64_t open = ~ends;
  unsigned last = 0;  // the longest run after the last LF: the marks carried out
  const auto marked = [&](std::uint64_t runs) {
    std::uint64_t sum = 0;
    last += __builtin_add_overflow(open, runs, &sum) ? 1U : 0U;
    return sum & ends;
  };
  const std::uint64_t with1 = marked(digits), with2 = marked(runs2), with3 = marked(runs3), with4 = marked(runs4);
  const std::uint64_t with5 = marked(runs5), with6 = marked(runs6), with7 = marked(runs7);
  // The sets are nested, so the count's bits are these alternating sums.
  const std::uint64_t ones = with1 ^ with2 ^ with3 ^ with4 ^ with5 ^ with6 ^ with7;
  const std::uint64_t twos = with2 ^ with4 ^ with6;
  if (ends != 0) {
    const std::uint64_t planes[3] = {ones, twos, with4};
    out = Bits::template WriteLines<3>(ends, planes, static_cast<unsigned>(first), out);
    state.longestRun = last;
  } else {
    state.longestRun = Larger(first, last);
  }
  state.currentRun = LeadingZerosOrWidth(~digits);
  state.lineOpen = (ends >> 63) == 0;
  return true;
}

// As MeasureShortRuns, for a block whose runs are at most 3 long and that
// holds no byte 26 and no CR between digits, as text of very short lines and
// random bytes are made of: returns false, and does nothing, for any other
// block. One branch a block, on all of that at once, and none on where its
// lines end, which in random bytes is a toss-up. Leaves the line's lineOpen
// to the loop.
//
// The open line's run from before stays short without a test: a block that
// it takes begins and ends with a run of at most 3, so with longest at most
// kMostCarried and current at most kMostTinyCarried, as the loop makes sure
// before its first block, the run across the edge is at most kMostCarried
// too, and so are longest and current after the block.
inline constexpr RunLength kMostTinyCarried = kMostCarried - 3;

template <class Bits>
[[gnu::always_inline]] inline bool MeasureTinyRuns(std::uint64_t digits, std::uint64_t ends, std::uint64_t crs,
                                                   std::uint64_t stops, RunLength& longest, RunLength& current,
                                                   std::uint8_t*& out) {
  const std::uint64_t runs2 = RunStarts<2>(digits);
  const std::uint64_t runs3 = runs2 & (digits >> 2);
  if ((stops | JoiningCrs(digits, crs, 64) | RunStarts<4>(digits)) != 0) return false;
  const RunLength first = Larger(longest, current + TrailingZerosOrWidth(~digits));
  const std::uint64_t open = ~ends;
  unsigned last = 0;  // the longest run after the last LF: the marks carried out
  const auto marked = [&](std::uint64_t runs) {
    std::uint64_t sum = 0;
    last += __builtin_add_overflow(open, runs, &sum) ? 1U : 0U;
    return sum;
  };
  const std::uint64_t with1 = marked(digits), with2 = marked(runs2), with3 = marked(runs3);
  const std::uint64_t planes[2] = {with1 ^ with2 ^ with3, with2};
  out = Bits::template WriteLines<2>(ends, planes, static_cast<unsigned>(first), out);
  // Without an LF the open line's runs are those before and those of the
  // block. A mask, as the compiler would make a branch of a choice.
  longest = Larger(last, first & (RunLength{0} - static_cast<RunLength>(ends == 0)));
  current = LeadingZerosOrWidth(~digits);
  return true;
}

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
