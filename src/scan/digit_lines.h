#pragma once

// Lines that are one number each: a block whose bytes are all digits and
// line ends needs no marks. Each line's run is its length, the gap between
// its line end and the one before; the first line's adds to the run that
// its line carries in, and the digits after the last LF are the open line's
// run in progress. Internal linkage, as in block_measure.h.

#include <cstdint>
#include <cstring>

#include "scan/block_masks.h"
#include "scan/isa_namespace.h"
#include "scan/line_scan.h"
#include "scan/mask_bits.h"
#include "scan/result_text.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

// Whether the whole block at block (the data ends at end) is lines of
// digits: every byte a digit, an LF, or a CR right before an LF (the next
// block's first byte, for a CR in the last). Gives where each line's digits
// stop: at the CR of its CR LF, else at its LF; a CR in the last byte is
// the last stop, with its LF in the next block. One test for the common
// answer, as a file is mostly of one kind or the other.
[[gnu::always_inline]] inline bool AreDigitLines(const std::uint8_t* block, const std::uint8_t* end,
                                                 const BlockMasks& masks, std::uint64_t& stops) {
  // Marked so, the path of such blocks stays off the straight path of text.
  if (__builtin_expect(static_cast<int>((masks.digits | masks.ends | masks.crs) != ~std::uint64_t{0}), 1) != 0) {
    return false;
  }
  std::uint64_t beforeLf = masks.ends >> 1;
  if ((masks.crs >> 63) != 0 && block + 64 != end && block[64] == kLf) beforeLf |= std::uint64_t{1} << 63;
  if ((masks.crs & ~beforeLf) != 0) return false;
  stops = masks.crs | (masks.ends & ~(masks.crs << 1));
  return true;
}

// The results of the lines after the first that end in the block: line
// i + 1 begins after LF i and its digits stop at stop i + 1, each shorter
// than 64. Two lines a step, the second's result kept only if it is there:
// numbers of 13 digits or so give a block 3 or 4 more lines, whose loop of
// one line a step was mispredicted at its end.
template <bool WithCrs>
[[gnu::always_inline]] inline std::uint8_t* WriteDigitLines(std::uint64_t ends, std::uint64_t stops,
                                                            std::uint8_t* out) {
  unsigned start = LowestSetBit(ends) + 1;
  ends &= ends - 1;
  if constexpr (WithCrs) stops &= stops - 1;
  const auto line = [&](std::uint64_t& rest) {
    const unsigned stop = static_cast<unsigned>(TrailingZerosOrWidth(WithCrs ? stops : rest));
    // Past the last line, a length that the table holds and no result.
    const unsigned length = (stop - start) & 63U;
    std::memcpy(out, kSmallNumbers.text[length], 2);
    out += kSmallNumbers.length[length] & -static_cast<unsigned>(rest != 0);
    start = static_cast<unsigned>(TrailingZerosOrWidth(rest)) + 1;
    rest &= rest - 1;
    if constexpr (WithCrs) stops &= stops - 1;
  };
  while (ends != 0) {
    line(ends);
    line(ends);
  }
  return out;
}

// Measures a block of lines of digits (AreDigitLines) from its masks and
// stops, every line of it: returns the first line's result, its run from
// before (longest, trailing as in MeasureNestedRuns) and in the block, and
// leaves the open line's runs after the block in longest and trailing.
[[gnu::always_inline]] inline RunLength DigitLinesFirst(const BlockMasks& masks, std::uint64_t stops,
                                                        RunLength& longest, RunLength& trailing) {
  const RunLength first = Larger(longest, trailing + TrailingZerosOrWidth(stops));
  if (masks.ends == 0) {
    // Digits to the end, or to a CR before the next block's LF.
    longest = first;
    trailing = masks.crs == 0 ? trailing + 64 : 0;
    return first;
  }
  // After the last LF: digits, and perhaps a CR in the last byte.
  longest = LeadingZerosOrWidth(masks.ends) - static_cast<RunLength>(masks.crs >> 63);
  trailing = LeadingZerosOrWidth(~masks.digits);
  return first;
}

// A block of lines of digits taken whole, each result written at out:
// returns false, and does nothing, for any other block. Needs kScanRoom
// bytes of room at out.
[[gnu::always_inline]] inline bool TakeDigitLines(const std::uint8_t* block, const std::uint8_t* end,
                                                  const BlockMasks& masks, RunLength& longest, RunLength& trailing,
                                                  std::uint8_t*& out) {
  std::uint64_t stops = 0;
  if (!AreDigitLines(block, end, masks, stops)) return false;
  const RunLength first = DigitLinesFirst(masks, stops, longest, trailing);
  if (masks.ends == 0) return true;
  out = PutResult(out, first);
  out = masks.crs == 0 ? WriteDigitLines<false>(masks.ends, stops, out) : WriteDigitLines<true>(masks.ends, stops, out);
  return true;
}

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
