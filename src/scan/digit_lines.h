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

// Whether the whole block is lines of digits: every byte a digit, an LF, or
// a CR right before an LF or in the last byte. Gives where each line's
// digits stop: at the CR of its CR LF, else at its LF; a CR in the last byte
// is the last stop, whatever the next block shows it to be (DigitLinesFirst).
// One test for the common answer, as a file is mostly of one kind or the
// other.
[[gnu::always_inline]] inline bool AreDigitLines(const BlockMasks& masks, std::uint64_t& stops) {
  // Marked so, the path of such blocks stays off the straight path of text.
  if (__builtin_expect(static_cast<int>((masks.digits | masks.ends | masks.crs) != ~std::uint64_t{0}), 1) != 0) {
    return false;
  }
  if ((masks.crs & ~((masks.ends >> 1) | (std::uint64_t{1} << 63))) != 0) return false;
  stops = masks.crs | (masks.ends & ~(masks.crs << 1));
  return true;
}

// The lowest set bit of x; for none, a place in the block that is never
// kept. Without the instruction that counts trailing zeros, one instruction,
// where the count of 64 for none takes three more.
inline unsigned LowestOrAnyPlace(std::uint64_t x) {
#ifdef __BMI__
  return static_cast<unsigned>(_tzcnt_u64(x));
#else
  return LowestSetBit(x | (std::uint64_t{1} << 63));
#endif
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
    const unsigned stop = LowestOrAnyPlace(WithCrs ? stops : rest);
    // Past the last line, a length that the table holds and no result.
    const unsigned length = (stop - start) & 63U;
    std::memcpy(out, kSmallNumbers.text[length], 2);
    out += kSmallNumbers.length[length] & -static_cast<unsigned>(rest != 0);
    start = LowestOrAnyPlace(rest) + 1;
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
// After the last LF the open line holds digits, and perhaps a CR in the
// last byte, which is left out of its run as the nested measures leave it:
// the run goes on past that CR if the next block begins with digits, which
// it joins, and ends there if with an LF or any other byte. So no byte past
// the block is read.
[[gnu::always_inline]] inline RunLength DigitLinesFirst(const BlockMasks& masks, std::uint64_t stops,
                                                        RunLength& longest, RunLength& trailing) {
  const RunLength first = Larger(longest, trailing + TrailingZerosOrWidth(stops));
  const RunLength after = LeadingZerosOrWidth(masks.ends) - static_cast<RunLength>(masks.crs >> 63);
  if (masks.ends == 0) {
    longest = first;
    trailing += after;
    return first;
  }
  longest = after;
  trailing = after;
  return first;
}

// A block of lines of digits taken whole, each result written at out:
// returns false, and does nothing, for any other block. Needs kScanRoom
// bytes of room at out. Its block and the data's end are not needed.
[[gnu::always_inline]] inline bool TakeDigitLines(const std::uint8_t*, const std::uint8_t*, const BlockMasks& masks,
                                                  RunLength& longest, RunLength& trailing, std::uint8_t*& out) {
  std::uint64_t stops = 0;
  if (!AreDigitLines(masks, stops)) return false;
  const RunLength first = DigitLinesFirst(masks, stops, longest, trailing);
  if (masks.ends == 0) return true;
  out = PutResult(out, first);
  out = masks.crs == 0 ? WriteDigitLines<false>(masks.ends, stops, out) : WriteDigitLines<true>(masks.ends, stops, out);
  return true;
}

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
